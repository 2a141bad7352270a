// A Standard MIDI File as the player needs it: every track's events merged
// into one list in time order, with the tempo changes among them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ndm {

struct SongEvent {
    enum Kind : uint8_t { Channel, Sysex, Tempo };
    uint32_t tick;
    Kind kind;
    uint8_t status; // Channel: the status byte (0x80-0xEF)
    uint8_t data1;
    uint8_t data2;
    uint32_t value;  // Tempo: microseconds per quarter note; Sysex: offset into Song::sysexData
    uint32_t length; // Sysex: byte count (without F0 and the closing F7)
};

struct Song {
    int division = 0;                // ticks per quarter note, > 0
    // Ordered by tick. At one tick: the note-offs of notes begun earlier and
    // every message that is no note, then the notes struck there (with their
    // key pressure and any note-off that ends one at once); each part by
    // track, then file order.
    std::vector<SongEvent> events;
    std::vector<uint8_t> sysexData;
    uint32_t endTick = 0;            // the latest end of a track
};

constexpr uint32_t kDefaultTempo = 500000;

// Reads a Standard MIDI File image by the suite's one reading rule
// (common::JudgeSmf): a file it refuses (among them formats other than 0
// and 1) is refused with its words; a damaged one keeps what the rule lets
// be read of each track chunk. Chunks other than tracks are not played.
// Returns false with the reason when the file is refused or holds no track.
bool ReadSmf(const uint8_t* data, size_t size, Song& song, std::string& error);

} // namespace ndm
