// A copy of the whole song held outside the model, to put back when an
// operation that replaces the song fails half-way (a file that cannot be
// read): its tracks with their events and attached bytes, the song-wide
// values, the key and metre lists and the work file name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tonepad/model/model.h"

namespace tonepad {

class SongSnapshot {
public:
    // Copies the song of `m`.
    static SongSnapshot Take(const Model& m);
    // Clears the song of `m` and rebuilds the copy in it (events with their
    // own attached bytes). False when the model could not hold it all.
    bool Restore(Model& m) const;

    int TrackCount() const { return static_cast<int>(tracks_.size()); }

private:
    struct Track {
        TrackRecord header; // without blocks
        std::vector<SeqEvent> events;
        std::vector<std::vector<uint8_t>> attached; // per event; empty when none
    };
    std::vector<Track> tracks_;
    std::unique_ptr<SongData> values_; // everything but the tracks and buffers
    int32_t currentTrack_ = 0;
    int32_t trackListTop_ = 0;
};

} // namespace tonepad
