// Builds Standard MIDI Files in memory: the sample generator and the tests
// write their songs with it. Events are given at absolute ticks; each track
// is sorted by tick (stable) and closed with an end-of-track event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace smfbuild {

using Bytes = std::vector<uint8_t>;

class Track {
public:
    // A raw event: status byte and data as they go into the file.
    Track& raw(uint32_t tick, Bytes message);
    Track& meta(uint32_t tick, uint8_t type, std::string_view data);
    Track& name(std::string_view text) { return meta(0, 0x03, text); }
    Track& text(uint32_t tick, std::string_view s) { return meta(tick, 0x01, s); }
    Track& lyric(uint32_t tick, std::string_view s) { return meta(tick, 0x05, s); }
    Track& marker(uint32_t tick, std::string_view s) { return meta(tick, 0x06, s); }
    Track& tempo(uint32_t tick, uint32_t microsecondsPerQuarter);
    Track& tempoBpm(uint32_t tick, double bpm) { return tempo(tick, static_cast<uint32_t>(60000000.0 / bpm + 0.5)); }
    // Numerator and denominator as written (denominator a power of two).
    Track& meter(uint32_t tick, int numerator, int denominator);
    Track& key(uint32_t tick, int sharps, bool minor);
    Track& program(uint32_t tick, int channel, int program);
    Track& control(uint32_t tick, int channel, int controller, int value);
    // A note: note-on at `tick`, note-off (as note-on velocity 0) at tick + length.
    Track& note(uint32_t tick, int channel, int key, int velocity, uint32_t length);
    Track& sysex(uint32_t tick, const Bytes& data); // data without the F0

    // The chunk with its id and length, events sorted, end of track added at
    // the latest tick seen (or `endTick` when later).
    Bytes chunk(uint32_t endTick = 0) const;

private:
    struct Event {
        uint32_t tick;
        int order; // note-offs before note-ons at the same tick
        Bytes bytes;
    };
    std::vector<Event> events_;
};

// The whole file: header chunk and the tracks' chunks.
Bytes File(int format, int division, const std::vector<Track>& tracks);
// The whole file of chunks made already (Track::chunk, with an end of its
// own, or any other chunk a test makes).
Bytes FileOfChunks(int format, int division, const std::vector<Bytes>& chunks);

} // namespace smfbuild
