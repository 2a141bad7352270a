#include "smfsong.h"

#include "common/smfnum.h"

#include <algorithm>
#include <cstring>

namespace ndm {

namespace {

// Ticks beyond this are not followed: positions are reported as 32-bit numbers.
constexpr uint64_t kMaxTick = 0x7FFFFFFF;

// Reads one track chunk's events into `out`; returns the tick at which the
// track ends.
uint32_t readTrack(const uint8_t* p, const uint8_t* end, Song& song, std::vector<SongEvent>& out)
{
    uint64_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
        bool ok = true;
        uint32_t delta = common::readVarLen(p, end, ok);
        if (!ok || p >= end)
            break;
        if (tick + delta > kMaxTick)
            break;
        tick += delta;
        const auto t = static_cast<uint32_t>(tick);

        uint8_t status = *p;
        if (status & 0x80)
            ++p;
        else if (running)
            status = running; // running status: this byte is the first data byte
        else
            break;            // data without a status: nothing more can be read

        if (status < 0xF0) {
            running = status;
            const int need = (status & 0xE0) == 0xC0 ? 1 : 2; // C0, D0 take one data byte
            if (end - p < need)
                break;
            SongEvent e{t, SongEvent::Channel, status, static_cast<uint8_t>(p[0] & 0x7F),
                        static_cast<uint8_t>(need == 2 ? (p[1] & 0x7F) : 0), 0, 0};
            p += need;
            out.push_back(e);
        } else if (status == 0xFF) {
            running = 0;
            if (p >= end)
                break;
            const uint8_t type = *p++;
            uint32_t len = common::readVarLen(p, end, ok);
            if (!ok || len > static_cast<size_t>(end - p))
                break;
            if (type == 0x2F)
                return t;
            if (type == 0x51 && len >= 3) {
                uint32_t us = common::readBigEndian(p, 3);
                out.push_back(SongEvent{t, SongEvent::Tempo, 0, 0, 0, us ? us : kDefaultTempo, 0});
            }
            p += len;
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            uint32_t len = common::readVarLen(p, end, ok);
            if (!ok || len > static_cast<size_t>(end - p))
                break;
            if (status == 0xF0) {
                // The synthesizer takes the message without F0 and the closing F7.
                uint32_t n = len;
                if (n > 0 && p[n - 1] == 0xF7)
                    --n;
                if (n > 0) {
                    out.push_back(SongEvent{t, SongEvent::Sysex, 0, 0, 0,
                                            static_cast<uint32_t>(song.sysexData.size()), n});
                    song.sysexData.insert(song.sysexData.end(), p, p + n);
                }
            }
            // An F7 escape carries raw bytes for a device; the synthesizer has no use for them.
            p += len;
        } else {
            break; // a real-time or common message has no place in a file: its length is unknown
        }
    }
    return static_cast<uint32_t>(tick);
}

} // namespace

bool ReadSmf(const uint8_t* data, size_t size, Song& song, std::string& error)
{
    song = Song();
    size_t pos = 0;
    if (size >= 128 + 14 && std::memcmp(data, "MThd", 4) != 0 && std::memcmp(data + 128, "MThd", 4) == 0)
        pos = 128; // MacBinary header
    if (size - pos < 14 || std::memcmp(data + pos, "MThd", 4) != 0) {
        error = "not a Standard MIDI File";
        return false;
    }
    const uint32_t headerLength = common::readBigEndian(data + pos + 4, 4);
    if (headerLength < 6 || headerLength > size - pos - 8) {
        error = "the MIDI file's header is broken";
        return false;
    }
    const uint32_t format = common::readBigEndian(data + pos + 8, 2);
    const uint32_t division = common::readBigEndian(data + pos + 12, 2);
    if (format > 2) {
        error = "unknown MIDI file format " + std::to_string(format);
        return false;
    }
    if (division & 0x8000) {
        error = "the MIDI file counts time in SMPTE frames, which is not supported";
        return false;
    }
    if (division == 0) {
        error = "the MIDI file's division is 0";
        return false;
    }
    song.division = static_cast<int>(division);
    pos += 8 + headerLength;

    std::vector<SongEvent> merged;
    int tracks = 0;
    while (size - pos >= 8) {
        const uint8_t* chunk = data + pos;
        const size_t left = size - pos - 8;
        const size_t length = std::min<size_t>(common::readBigEndian(chunk + 4, 4), left);
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            ++tracks;
            std::vector<SongEvent> events;
            const uint32_t end = readTrack(chunk + 8, chunk + 8 + length, song, events);
            song.endTick = std::max(song.endTick, end);
            merged.insert(merged.end(), events.begin(), events.end());
        }
        pos += 8 + length;
    }
    if (tracks == 0) {
        error = "the MIDI file holds no track";
        return false;
    }
    // Each track is in time order already; a stable sort keeps the order of
    // tracks, and of events within a track, at equal ticks.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.tick < b.tick; });
    if (!merged.empty())
        song.endTick = std::max(song.endTick, merged.back().tick);
    song.events = std::move(merged);
    return true;
}

} // namespace ndm
