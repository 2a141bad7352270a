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

// Reads a Standard MIDI File image (format 0, 1 or 2, optionally behind a
// 128-byte MacBinary header). Chunks other than tracks are skipped. A track
// cut short, or one that breaks off in an event the reader cannot follow,
// keeps the events read before that point. Returns false with a reason when
// the image is no such file, has a time-code division, or holds no track.
bool ReadSmf(const uint8_t* data, size_t size, Song& song, std::string& error);

} // namespace ndm
