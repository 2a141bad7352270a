// The track editor's command loop: it reloads the track `CurrentTrack` at a
// measure and step, reads one key at a time on the cursor's line and moves
// through the track:
//
//   Up, Down         one event ("," and "." ten); Down past the last event
//                    adds a free event and enters INSERT mode, Up leaves it
//   Ctrl+B/Shift+Up  first event of the previous measure (BACK MEAS)
//   Ctrl+N/Shift+Dn  first event of the next measure (NEXT MEAS)
//   Ctrl+T           first event of the cursor's measure (TOP MEAS)
//   Ctrl+C           next controller or other command
//   Home, Shift+Home set a tag, jump to a tag
//   "/", "W"         draw the screen again
//   Escape           the MEAS/STEP prompt: a position moves the cursor
//                    there, Escape leaves the editor
//
// The edit commands (range commands, field editing, note entry) hook into
// the same loop.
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
