// The track editor's command loop: it reloads the track `CurrentTrack` at a
// measure and step and reads one key at a time, on a normal track through
// the field editor of the cursor's line (fieldedit.h), on a rhythm track
// through the grid (rhythmgrid.h), and runs the commands:
//
//   Up, Down         one event ("," and "." ten); Down past the last event
//                    adds a free event and enters INSERT mode, Up leaves it
//   Left, Right      the field of the line
//   Ctrl+B/Shift+Up  first event of the previous measure (BACK MEAS)
//   Ctrl+N/Shift+Dn  first event of the next measure (NEXT MEAS)
//   Ctrl+T           first event of the cursor's measure (TOP MEAS)
//   Ctrl+C           next controller or other command
//   Home, Shift+Home set a tag, jump to a tag
//   I, Insert        INSERT mode: a free event at the cursor
//   * \ [ ] ^ > @ |  measure end, same measure, loop start and end, music
//                    key, KEY IN, memo, track exclusive at the cursor
//   :                last data copy;  F1-F10, Shift+F1-F10  note lengths
//   Tab              one-touch chord;  R COPY;  Y, L PASTE;  Ctrl+Y MERGE
//   O                write out a same-measure reference
//   N                rhythm grid on/off;  =  input mode;  U  UNDO
//   ?, End           help;  "/", W  the screen drawn again
//   Shift/Alt+digit  quick track change
//   Escape           the MEAS/STEP prompt: a position moves the cursor
//                    there, Escape leaves the editor
//
// Range commands: H (after the ERASE filter), K/Delete, Ctrl+K (at once),
// Q, S, T, V, X+letter and Z+letter mark a range from the cursor; the
// cursor keys extend it, Space asks for the measure to extend it to and
// runs it, Enter runs it, Escape cancels. Letters count in either case.
#pragma once

#include <cstdint>

#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;
struct TrackRecord;

// Runs the editor on the current track from (measure, step); returns 0 when
// the user leaves it.
int TrackEditLoop(EditorScreens& s, int32_t measure, int32_t step);

// Ends INSERT mode: a free event at the cursor is removed and the cursor
// goes back one event.
void LeaveInsert(EditorScreens& s, TrackRecord* track);

// Moves the cursor `n` events up or down as Up and Down do; returns the
// refresh flags to apply.
int MoveCursorUp(EditorScreens& s, TrackRecord* track, int n);
int MoveCursorDown(EditorScreens& s, TrackRecord* track, int n);

} // namespace tonepad
