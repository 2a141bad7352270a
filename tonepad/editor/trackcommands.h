// The commands of the track editor's loop (trackedit.h) that change the
// track: inserting structure events at the cursor, note lengths from the
// function keys, the last data copy, the memo, COPY and PASTE, opening a
// same-measure reference, the quick track change, and the range commands
// once their range is marked. Each works on the current track at its edit
// cursor and leaves the refresh to the loop (it returns the refresh flags of
// trackscreen.h to apply, 0 for none).
//
// Two rules hold for every change made here:
//   - Same-measure references: an edit that adds or removes measures keeps
//     the references behind it pointing at the measures they named (the
//     measure number behind the edit is recorded before it, and the links
//     are fixed after it, see edit/samemeasure.h); a reference to a measure
//     that went is parked, never pointed at another one.
//   - Undo: the edit session's undo puts a saved span back by index and by
//     time; an edit made here that moves or changes events of that track
//     before its last event makes the undo forget the span (TrackEdited),
//     so that an undo never puts a span back over a track it no longer fits.
#pragma once

#include <cstdint>
#include <functional>

#include "tonepad/editor/editcommands.h"
#include "tonepad/model/model.h"
#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;

// The loop changed events of the track from `index` on outside the edit
// session (see above).
void TrackEdited(EditorScreens& s, TrackRecord* track, int32_t index);

// The cursor's event when it is free, else a free event inserted at the
// cursor; null when none can be inserted ("Off Limit" past the limit).
SeqEvent* InsertAtCursor(EditorScreens& s, TrackRecord* track);
// Takes the cursor's event out when it is free (the slot INSERT mode keeps
// there) and recalculates the track; any other event stays.
void DropFreeAtCursor(EditorScreens& s, TrackRecord* track);
// The cursor's event becomes the default note: the nearest note before the
// cursor (number, step, gate, velocity), or note 60 with the F7 length and
// velocity 64.
void FillFromLastNote(EditorScreens& s, TrackRecord* track);

// Same-measure upkeep around an edit that may add or remove measures: the
// measure number at `index` (the event behind the edit) and the track's
// measure count, recorded before the edit; after it, KeepSameMeasureLinks
// with the index where that event now is. An edit at the end of the track
// (nothing behind it) parks the references to the measures it removed.
struct MeasureUpkeep {
    int32_t before = 0;
    int32_t measures = 0;
};
MeasureUpkeep RecordMeasureBefore(const Model& m, const TrackRecord* track, int32_t index);
void KeepSameMeasureLinks(Model& m, TrackRecord* track, const MeasureUpkeep& upkeep, int32_t index);

// "*" measure end, backslash same measure (repeating measure 1), "[" loop
// start, "]" loop end (twice), "^" music key (C major), ">" KEY IN.
int InsertStructure(EditorScreens& s, TrackRecord* track, screen::KeyCode key);
// ":": the cursor's note or free event takes the default note's velocity,
// and by the field it stands on its gate (field 3 or less), step (2 or
// less) and note number (1 or less); the cursor moves on.
int LastDataCopy(EditorScreens& s, TrackRecord* track);
// "@": makes the cursor's event a comment (20 blanks) unless it is one, and
// edits its first 20 bytes in place (a longer comment keeps the rest).
int MemoCommand(EditorScreens& s, TrackRecord* track);
// "|": the track exclusive editor on the cursor's event.
int TrackExclusiveCommand(EditorScreens& s, TrackRecord* track);

// The step and gate of a note-length key at the song's time base: F1-F10
// the presets; Shift+F1-F10 the same made double-dotted (F2, F4, F6, F8:
// x 7 / 6) or triplets (the others: x 2 / 3), or, with the setup's
// Shift-rest switch on, rests (gate 0) of the plain lengths. False for any
// other key.
bool NoteLengthPreset(const Model& m, screen::KeyCode key, int32_t& step, int32_t& gate);
// F1-F10, Shift+F1-F10 on a note or free event (a silent one first becomes
// the default note): the notes from the cursor get the gate, the first event
// with a step the step; the cursor moves on (in INSERT mode onto a new free
// event). Returns the refresh flags, or -1 when INSERT mode found the track
// full (the editor then ends).
int NoteLengthInput(EditorScreens& s, TrackRecord* track, screen::KeyCode key);

// The hooks the edit commands (value set, chord) get from the track editor:
// its refresh, and M showing the staff view until a key is pressed.
EditScreenHooks TrackEditHooks(EditorScreens& s);

// Shift+1-Shift+9, Shift+0, Alt+1-Alt+9, Alt+0 of the digit row (by the
// keys' place, screen::ShiftDigitKey), whatever the layout prints on them.
bool IsQuickTrackKey(screen::KeyCode key);

// The command character a stand-in key is taken for, else `key` itself. A
// US keyboard has "@", "^" and "*" on its digit row only, where Shift
// chooses a track: "`" stands in for "@" (MEMO, and the wide view of the
// play screen), "~" for "^" (KEY SET) and "_" for "*" (MEAS END). Each of
// them is typed without the digit row on a US and a Japanese keyboard (on
// the Japanese one with Shift on the key of the character it stands for),
// and has no command of its own in the track editor.
screen::KeyCode StandInCommand(screen::KeyCode key);

// Shift+1-Shift+9, Shift+0, Alt+1-Alt+0: the track number chosen (a second
// digit is asked for when the song has 10 times as many tracks), limited to
// the track count; 0 for any other key or when cancelled. `waiting` (when
// given) is told true before the second digit is waited for and false after.
int QuickTrackChange(EditorScreens& s, screen::KeyCode key, const std::function<void(bool)>& waiting = {});

// R: COPY from a track's measures (the COPY prompt), TIMES times at the
// cursor; "Off Limit" and nothing inserted when they would not fit.
int CopyCommand(EditorScreens& s, TrackRecord* track);
// Y (and L): pastes the copy buffer `times` times at the cursor.
int PasteCommand(EditorScreens& s, TrackRecord* track, int times);
// O: writes out the measure a same-measure event repeats in its place (the
// reference is followed through references to the measure that holds
// events). Nothing for a parked reference or one that leads nowhere.
int OpenSameMeasure(EditorScreens& s, TrackRecord* track, int32_t index);

// X or Z: asks for the second letter on row 2; true when it names a command
// (then PendingCommand holds both letters).
bool ChooseSecondLetter(EditorScreens& s, char first);
// Enter in RANGE mode: runs the pending command on the marked range; the
// cursor goes to the range's start and the mode back to EDIT.
int ExecuteRangeCommand(EditorScreens& s, TrackRecord* track, bool filtered);

} // namespace tonepad
