// The tone browser of the track editor: on a PROGRAM event, a page of 64
// program numbers with their tone names (0-63 or 64-127) in which the user
// picks the program with the arrow keys and confirms it with Enter; Page Up
// and Page Down choose the bank, Shift+Page Up and Shift+Page Down the sound
// module (names from the sound-module list, soundmodules.h; without one
// every name is empty, Page Up always gives bank 0 and Page Down bank 127).
//
//   Up, Down / Left, Right   program -1, +1 / -16, +16 (within 0-127)
//   "<", ">"                 audition key shift -12, +12 (-24..24)
//   ",", "."                 audition velocity -10, +10 (4..124)
//   Q A W S D R F T G H U J I K O L ; @ : [ ]   audition notes 56-76
//   Enter                    sets the program; Escape leaves it as it was
//
// Confirming writes the bank select in front of the PROGRAM event: when no
// CONTROL 0 and CONTROL 32 come before it (since the previous PROGRAM
// event), two are inserted there, with step time 0, and the PROGRAM event
// and the track's cursor move 2 on. A bank the user chose (or the module
// it belongs to) goes into them; when the user chose none, the bank select
// in force stays as it was (inserted ones take its values, 0 when there is
// none). The auditions go to the track's port (SendToTrackPort, playwalk.h),
// which sounds nothing here.
#pragma once

#include <cstdint>
#include <string>

#include "tonepad/model/soundmodules.h"
#include "tonepad/screen/keycodes.h"

namespace tonepad {

struct EditorScreens;
struct TrackRecord;
class SequencerWalk;

// What the browser keeps between calls.
struct ToneBrowserState {
    int32_t keyShift = 0;  // of the audition notes: -24, -12, 0, 12 or 24
    int32_t velocity = 64; // of the audition notes
    // The sound-module list (taken from the current folder, as the setup is).
    std::string moduleFile = kSoundModuleFileName;
};

// Runs the browser on event `index` of the track (a PROGRAM event; on any
// other it returns 27 at once). 13 when a program was set, 27 when left
// without change, or the key at which the bank select could not be
// inserted (nothing changed then). The auditions go to `audition` when
// given (tests watch them there).
screen::KeyCode ToneBrowser(EditorScreens& s, TrackRecord* track, int32_t index, SequencerWalk* audition = nullptr);

} // namespace tonepad
