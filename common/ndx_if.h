// The binding of the playback library (libndmlib.so). The library is loaded
// by absolute path from the deliverable's own folder whenever Init finds it
// not loaded, its entry points are resolved again on every Init, and every
// Term unloads it. A missing library or a missing entry point is never an
// error here: Init gives 0 and the other calls do nothing.
//
// All calls come from the user-interface thread. Each deliverable carries its
// own copy of this state, so one of them unloading never affects the other.
#pragma once

#include <cstdint>
#include <string>

// The window handle the player is opened for. It means nothing to the
// library on this platform and is passed through as it is.
using NdxWindow = std::uintptr_t;

// What the play commands show when Init gives 0.
inline constexpr char kNdxCannotPlayText[] = "DirectX9 が使えないみたいです。";

// Opens a player for a MIDI or wave file (`path`, native bytes). The
// library is loaded from `libraryFolder` (empty: the program's own folder)
// when it is not loaded. Returns the player handle, or 0 when the library,
// its Init, the file or the audio output is not there.
int32_t ndxInit(NdxWindow window, const std::string& path, const std::string& libraryFolder = std::string());

// Starts playing, asynchronously, from a quarter note counted from the
// beginning (0 = the start).
void ndxPlay(int32_t handle, int32_t startQuarter);

// The position: quarter notes when `*isMidi` comes back true, milliseconds of
// a wave file when it comes back false. Without the library it returns 0 and
// leaves `*isMidi` as the caller set it.
int32_t ndxGetPos(int32_t handle, bool* isMidi);

// Changes the tempo: wanted tempo / the song's own tempo (1.0 = as written).
void ndxTempoChange(int32_t handle, float ratio);

// Stops and releases the player (handle 0: none), then unloads the library.
void ndxTerm(int32_t handle);

// Why the last ndxInit gave 0 (empty when it did not, or when the library
// does not say): a detail for the user below kNdxCannotPlayText.
std::string ndxLastError();
