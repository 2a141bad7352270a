// The rhythm-track editor: a track whose rhythm flag is set is edited as a
// drum grid, one row per instrument of the song's rhythm-name table and one
// column per time position (edit/rhythmcolumns.h), each cell showing the
// velocity class of that instrument's hit there.
//
// Screen (80 x 30): a window from row 3 over the full width titled
// " RHYTHM NAME"; row 3 right of column 17 is the ruler with the measure
// numbers; rows 4 .. ScreenRows - 6 the instruments (names at column 2, a
// bar at column 16, cells at columns 18, 20, .. 78: up to 31 columns);
// row ScreenRows - 5 the note symbol of each column's length; the last two
// rows of the window each column's value (length, repeated measure, repeat
// count) alternately, and at their left the cursor instrument's gate and
// velocity and the cursor's tick in its measure and to its end. A vertical
// line right of the cursor's cell marks the cursor column.
//
// Keys (RhythmTrackEditor): digits (Space as 0) set the row's instrument's
// hit in the cursor column with the velocity of that class (0 removes it),
// staying on the column; F1-F10, Shift+F1-F10 set the column's length;
// Left/Right ("," "." by ten) move by columns (Right past the last column
// adds a free one), Up/Down by instruments (scrolling through all 128,
// wrapping); Insert adds a silent column, Delete removes the cursor's
// column; Tab cycles the fields ST, GT, VEL of the value rows; A redraws;
// "?"/End the help. The track commands (Escape, N, "[", "]", backslash,
// "*", K, R, S, V, X, Y, L, U, the quick track keys, Home, Shift+Home, the
// measure moves) are returned to the track editor's loop.
#pragma once

#include <cstdint>

#include "tonepad/model/model.h"
#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;

// Edits until a key comes that the track loop handles; returns it. In RANGE
// mode only Enter (the range end moved to the last event of its column),
// Escape and Space come back.
screen::KeyCode RhythmTrackEditor(EditorScreens& s, TrackRecord* track);
// The grid of the current track: 0x100 the frame; 0x200 the grid; 0x400
// (with 0x200) everything again. Sets the cursor's measure, step and tick.
void DrawRhythmGrid(EditorScreens& s, int flags);

// The glyph of the note symbol under a column `steps480` long (at time base
// 480); 0 for none.
int ColumnSymbolGlyph(int32_t steps480);

} // namespace tonepad
