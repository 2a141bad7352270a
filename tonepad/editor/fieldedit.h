// The field editor of the track editor's event lines: the five columns NOTE
// (0), K# (1), ST (2), GT (3) and VEL (4) of the cursor's line, each edited
// in place. The editor reads one key on the field the loop stands on and
// either returns it to the loop (moves and commands) or hands it to the
// field's own editor as its first key:
//
//   NOTE  note-name entry: a letter A-G, then "#"/"+" (sharp) or
//         "-"/"B"/"b" (flat), then an octave digit; Enter or Right applies
//         it (the letter typed, with the accidental and octave typed or
//         shown on the line). A digit or a page key switches to K#.
//   K#    the note number: Page Up/Down by 1, with Shift by 12, or typed.
//   ST    the step (a same-measure event: the measure it repeats; a music
//         key: the key); GT the gate or first value (MIDI CH.: port and
//         channel); VEL the velocity or second value (PITCH: the bend).
//
// Values are held to their field's range: note numbers, velocities and
// command values 0-127, steps and gates 0-9999, the measure a same-measure
// event repeats 1-9999, bends -8192..8191. A free event that is given a note
// first becomes the default note.
#pragma once

#include "tonepad/model/model.h"
#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;

// NormaliseField's answer for an event with no field.
inline constexpr int kNoField = 0x7FFF;

// The field of the event nearest the one asked for (direction < 0 prefers
// the one to the left): notes and free events have 0-4 (a free event
// always 0), comments 0, most commands 2-4, PITCH 2 and 4, KEY IN, MIDI CH.,
// AFTER C. and PROGRAM 2-3, music key, loop end and same measure 2; the
// other marks none.
int NormaliseField(const SeqEvent& e, int field, int direction);
// The screen column of a field's last character: 10, 16, 21, 26, 30.
int FieldColumn(int field);

// Reads one key on field `field` of the cursor's line and applies it (see
// above); returns the key for the loop (Enter as Down on the fields past
// NOTE, Space as Right). In RANGE mode it only returns Enter, Escape, Space,
// ",", ".", Up and Down.
screen::KeyCode EditEventField(EditorScreens& s, TrackRecord* track, int field);

// Waits for a key with the cell at (column, row) shown reversed, the
// function-key bar showing the Shift labels while Shift is held; the plain
// labels come back afterwards.
screen::KeyCode WaitKeyWithShiftLabels(EditorScreens& s, int column, int row);
// The idle callback of that wait: redraws the bar when the Shift state
// changed (labels 100-109 while held, 60-69 otherwise).
int ShiftLabelWatch(EditorScreens& s);

} // namespace tonepad
