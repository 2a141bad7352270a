// The TRACK EXCLUSIVE editor: edits the system-exclusive message of a track
// exclusive event (kind 0x98) as a hex dump, 16 bytes a row, and turns the
// event it was opened on into such an event when the user confirms.
//
// Attached bytes of a track exclusive: gate, velocity, then the message up
// to and including its end byte F7; the placeholders 0x80-0x84 (gt, ve, ch,
// cs, ss) stand for values the MIDI file writer fills in.
//
// Keys: hexadecimal digits edit the byte under the cursor, F1-F5 put the
// placeholders, F10 fills the rest of the row with F7, Insert and Delete
// shift the bytes after the cursor, the arrows move within the message;
// Enter stores, Escape leaves without storing.
#pragma once

#include "tonepad/editor/form.h"
#include "tonepad/model/seqevent.h"

namespace tonepad {

// The edit buffer: 572 bytes, of which a message takes at most 570; the
// bytes after them always stay F7, so that a stored message always ends and
// can be opened again.
inline constexpr int kExclusiveBufferSize = 572;
inline constexpr int kExclusiveMessageMax = 570;

// Returns 13 when the message was stored (the event became a track exclusive
// with step 0: gate, velocity and the message with its end byte), 27 when the
// user left without storing or the message cannot be edited here (one longer
// than the buffer is refused with "Off Limit" and left as it was).
int TrackExclusiveEditor(RcpEditor& editor, SeqEvent& event);

} // namespace tonepad
