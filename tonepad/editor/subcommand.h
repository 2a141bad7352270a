// The SUB COMMAND menu and its windows: MIDI BUS (the MIDI mode of each
// channel), CONTROL FILE NAME, PLAY FILTER, SONG CLEAR and EXIT.
#pragma once

#include <cstdint>

namespace tonepad {

struct EditorScreens;

// Runs the menu for one command: -1 when the user confirmed EXIT, else 0.
int SubCommandMenu(EditorScreens& s);

// The windows (each returns when the user leaves it).
void MidiBusWindow(EditorScreens& s);
void ControlFileNameWindow(EditorScreens& s);
void PlayFilterWindow(EditorScreens& s);
// SONG CLEAR: true when confirmed (the song is then cleared to 36 tracks).
bool SongClearWindow(EditorScreens& s);
// EXIT ("#####  EXIT TO MS-DOS  #####", QUIT and the yes/no question): 13
// when the user confirmed, 27 otherwise.
int ExitWindow(EditorScreens& s);

// The MIDI BUS bytes made consistent: mode 2 always has the count 1; a mode-4
// channel with count k covers the next k - 1 channels (all remaining ones
// for 0), which become 0xC0; channels no longer covered become mode 3.
void NormaliseBus(uint8_t bus[16]);

} // namespace tonepad
