// The player the editor plays its songs through: the playback binding
// (common/ndx_if.h) in the program, a stand-in in tests. The editor keeps one
// player at a time.
#pragma once

#include <cstdint>
#include <string>

namespace tonepad {

class Player {
public:
    virtual ~Player() = default;
    // Opens a player for a MIDI file; the handle, or 0 when it cannot play.
    virtual int32_t Init(std::uintptr_t window, const std::string& path) = 0;
    // Starts playing from a quarter note (0 = the start).
    virtual void Play(int32_t handle, int32_t startQuarter) = 0;
    // The position in whole quarter notes (`isMidi` comes back true).
    virtual int32_t GetPos(int32_t handle, bool* isMidi) = 0;
    // Stops and releases the player (handle 0: none).
    virtual void Term(int32_t handle) = 0;
    // Plays on at `ratio` times the file's own tempo.
    virtual void TempoChange(int32_t handle, float ratio)
    {
        (void)handle;
        (void)ratio;
    }
    // Why the last Init gave 0, when the player says (else empty).
    virtual std::string LastError() const { return {}; }
};

// The playback library, loaded from `libraryFolder` (the folder of
// libtonepad.so: the deliverable's own folder).
class NdxPlayer : public Player {
public:
    explicit NdxPlayer(std::string libraryFolder) : folder_(std::move(libraryFolder)) {}
    int32_t Init(std::uintptr_t window, const std::string& path) override;
    void Play(int32_t handle, int32_t startQuarter) override;
    int32_t GetPos(int32_t handle, bool* isMidi) override;
    void Term(int32_t handle) override;
    void TempoChange(int32_t handle, float ratio) override;
    std::string LastError() const override;

private:
    std::string folder_;
};

} // namespace tonepad
