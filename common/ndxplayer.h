// The player a window drives: the five operations of the playback binding
// behind an interface, so that a window can be given the real library or a
// scripted stand-in. Handles are the library's (0 = no player).
//
// NdxLibraryPlayer forwards to the binding (ndx_if.h), which keeps one
// library per deliverable: every Term unloads it, so two players of one
// program must never overlap (the callers end one before they start the
// next).
#pragma once

#include "common/ndx_if.h"

#include <cstdint>
#include <string>

class NdxPlayer {
public:
    virtual ~NdxPlayer() = default;
    // A player for the MIDI or wave file at `path` (native bytes); 0 when it
    // cannot play.
    virtual int32_t Init(NdxWindow window, const std::string& path) = 0;
    // Starts playing from a quarter note (a wave file from its beginning).
    virtual void Play(int32_t handle, int32_t startQuarter) = 0;
    // Quarter notes when `*isMidi` comes back true, milliseconds of a wave
    // file when false.
    virtual int32_t GetPos(int32_t handle, bool* isMidi) = 0;
    // Wanted tempo / the song's own tempo.
    virtual void TempoChange(int32_t handle, float ratio) = 0;
    // Stops and releases the player (0: none).
    virtual void Term(int32_t handle) = 0;
    // Why the last Init gave 0, for the user (empty when unknown).
    virtual std::string LastError() const { return {}; }
};

// libndmlib.so through the binding, from `libraryFolder` (empty: the
// program's own folder).
class NdxLibraryPlayer : public NdxPlayer {
public:
    explicit NdxLibraryPlayer(std::string libraryFolder = {}) : folder_(std::move(libraryFolder)) {}
    int32_t Init(NdxWindow window, const std::string& path) override { return ndxInit(window, path, folder_); }
    void Play(int32_t handle, int32_t startQuarter) override { ndxPlay(handle, startQuarter); }
    int32_t GetPos(int32_t handle, bool* isMidi) override { return ndxGetPos(handle, isMidi); }
    void TempoChange(int32_t handle, float ratio) override { ndxTempoChange(handle, ratio); }
    void Term(int32_t handle) override { ndxTerm(handle); }
    std::string LastError() const override { return ndxLastError(); }

private:
    std::string folder_;
};
