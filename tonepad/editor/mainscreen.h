// The MAIN COMMAND screen: the song's settings (track, title, tempo, play
// bias, key, beat, MIDI THRU, SYNC MODE, REC INPUT, time base) and memo
// beside the staff view, edited field by field, and the single keys and
// function keys that start every other command:
//
//   A             APPEND (file menu)        L, F6     LOAD(SONG)
//   Shift+F6      LOAD(19-36)               S, F7     SAVE(SONG)
//   C, T, F5      TRACK SETTING             E, F3     the track editor
//   P, F2         PLAY                      R, F1     RECORD (with a port)
//   Space, F4     SUB COMMAND               Shift+F10 EXIT at once
//
// Commands start from the fields that end on foreign keys (the track number
// and KEY) and, for the function keys, from every field. Enter on the
// track number asks for a measure and step and opens the track editor
// there. Escape goes back to the track number.
//
// Text fields are held to their bytes in the song (title 64, memo lines 30),
// cut at a character boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tonepad/screen/toolkit.h"

namespace tonepad {

struct EditorScreens;

enum MainPart : int {
    kMainTrackHeader = 0x0001, // " TR." and the current track
    kMainTitle = 0x0002,       // " TITLE ", the title and the banner
    kMainCaption = 0x0004,     // "    MAIN COMMAND   "
    kMainCounters = 0x0008,    // FREE and USED, row 2 cleared
    kMainTempo = 0x0010,       // the current tempo (while the main screen shows)
    kMainValues = 0x0020,      // the two value windows (and the tempo)
    kMainMemo = 0x0040,
    kMainStaff = 0x0080,
    kMainKeyBar = 0x8000,
    kMainEverything = 0x80FF,
};

// The main screen's 22 fields.
inline constexpr int kMainFieldCount = 22;
enum MainField : int {
    kFieldTrack = 0,
    kFieldTitle = 1,
    kFieldTempo = 2,
    kFieldPlayBias = 3,
    kFieldKey = 4,
    kFieldBeat = 5,
    kFieldMidiThru = 6,
    kFieldSyncMode = 7,
    kFieldRecInput = 8,
    kFieldTimeBase = 9,
    kFieldMemo = 10, // 10-21: memo lines 1-12
};

// Runs the main screen until the user confirms EXIT; returns 0.
int EditorMainLoop(EditorScreens& s);
// Draws the parts of the main screen; the track header moves by the offset.
void DrawMainScreen(EditorScreens& s, int parts, int offsetColumn = 0, int offsetRow = 0);

// The KEY field: a wrapping choice over the 30 key labels. Insert switches
// between major and minor keeping the signature, Delete takes the opposite
// signature (sharps become flats), any other key the chosen label's key.
// Returns the key that ended it.
screen::KeyCode EditKeySignature(EditorScreens& s, int column, int row, int& sharps, int& minor);

// The BEAT and TIME BASE lists.
extern const char* const kBeatLabels[21];
extern const char* const kTimeBaseLabels[9];
// The entry of a metre or time base in its list, -1 when it has none.
int BeatEntry(int numerator, int denominator);
int TimeBaseEntry(int timeBase);

// Stores a text field into a fixed field of `width` bytes and a NUL: cut at
// a character boundary, padded with blanks.
void StoreTextField(char* field, int width, const std::string& text);

} // namespace tonepad
