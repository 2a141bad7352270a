// One player: a MIDI file rendered by FluidSynth, or a wave file, sounding
// through an SDL2 audio device of its own. It plays on SDL's audio thread;
// every call here comes from the caller's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ndm {

class Player {
public:
    virtual ~Player() = default;
    virtual bool isMidi() const = 0;
    // Starts (again) from a quarter note; a wave file starts at its beginning.
    virtual void play(int32_t startQuarter) = 0;
    // Quarter notes (MIDI) or milliseconds (wave).
    virtual int32_t position() const = 0;
    // False when the player has no tempo (wave) or the ratio is unusable.
    virtual bool changeTempo(float ratio) = 0;
};

// Opens a player for the file at `path` (native bytes; CP932 bytes are
// accepted when they name no file as they stand). The audio device is open
// and paused until play. Null, with the reason in `error`, when the file
// cannot be read or is neither a MIDI nor a wave file, when no SoundFont is
// found (MIDI) or when no audio device can be opened.
std::unique_ptr<Player> OpenPlayer(const std::string& path, std::string& error);

} // namespace ndm
