// Song files built byte by byte for the tests (RCP and G36 in the layouts of
// the format, field by field), and a small reader of Standard MIDI Files
// that turns the writer's output into events with absolute ticks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tonepad/formats/g36file.h"
#include "tonepad/formats/rcpfile.h"
#include "tests/tonepad/rcpbytes.h"
#include "testutil.h"

namespace tonepadtest {

// A song file's bytes written to `path`, or read from it.
inline void WriteFileBytes(const std::string& path, const Bytes& b)
{
    testutil::WriteFile(path, std::string(b.begin(), b.end()));
}

inline Bytes ReadFileBytes(const std::string& path)
{
    const std::string s = testutil::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// ---------------------------------------------------------------- G36

struct G36Record {
    uint8_t kind, v2;
    uint16_t step, v1;
};

struct G36Track {
    uint8_t rhythm = 0;
    uint8_t portChannel = 0;
    uint8_t keyShift = 0;
    uint8_t stepShift = 0;
    uint8_t mode = 0;
    std::string memo = "Track";
    std::vector<G36Record> records; // without the end record
};

struct G36Song {
    bool identification = true;
    std::string title = "G Song";
    std::string second = "second text";
    uint16_t timeBase = 96;
    uint16_t tempo = 132;
    uint8_t numerator = 3, denominator = 4;
    uint8_t key = 0x0B; // three flats
    uint8_t playBias = 0xFE;
    uint16_t trackCount = 0xFFFF; // 0xFFFF: the number of tracks given
    std::vector<G36Track> tracks;
};

inline Bytes G36Record6(const G36Record& r)
{
    return Bytes{r.kind, r.v2, static_cast<uint8_t>(r.step), static_cast<uint8_t>(r.step >> 8),
                 static_cast<uint8_t>(r.v1), static_cast<uint8_t>(r.v1 >> 8)};
}

inline Bytes G36File(const G36Song& s)
{
    Bytes b(tonepad::kG36HeaderSize, 0);
    if (s.identification)
        std::memcpy(b.data(), tonepad::kG36Identification, sizeof tonepad::kG36Identification);
    PutText(b, 32, s.title, 64);
    PutText(b, 96, s.second, 64);
    for (int k = 0; k < 12; ++k)
        PutText(b, 160 + 30 * k, "memo " + std::to_string(k), 30);
    uint16_t count = s.trackCount == 0xFFFF ? static_cast<uint16_t>(s.tracks.size()) : s.trackCount;
    b[520] = static_cast<uint8_t>(count);
    b[521] = static_cast<uint8_t>(count >> 8);
    b[522] = static_cast<uint8_t>(s.timeBase);
    b[523] = static_cast<uint8_t>(s.timeBase >> 8);
    b[524] = static_cast<uint8_t>(s.tempo);
    b[525] = static_cast<uint8_t>(s.tempo >> 8);
    b[526] = s.numerator;
    b[527] = s.denominator;
    b[528] = s.key;
    b[529] = s.playBias;
    const uint8_t smpte[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(&b[530], smpte, 6);
    for (int i = 0; i < 16; ++i)
        b[536 + i] = static_cast<uint8_t>(0x40 + i);
    PutText(b, 664, "CONTROL1", 16);
    PutText(b, 680, "CONTROL2", 16);
    PutText(b, 696, "CONTROL3", 16);
    for (int r = 0; r < 128; ++r) {
        PutText(b, 792 + 16 * r, "Rhythm" + std::to_string(r), 14);
        b[792 + 16 * r + 14] = static_cast<uint8_t>(r);
        b[792 + 16 * r + 15] = 2;
    }
    for (int i = 0; i < 8; ++i) {
        PutText(b, 2840 + 48 * i, "Exclusive" + std::to_string(i), 23);
        for (int j = 0; j < 25; ++j)
            b[2840 + 48 * i + 23 + j] = j < 5 ? static_cast<uint8_t>(0x10 + j) : 0xF7;
    }
    for (size_t t = 0; t < s.tracks.size(); ++t) {
        const G36Track& tr = s.tracks[t];
        Bytes h(46, 0);
        uint32_t size = static_cast<uint32_t>(46 + 6 * tr.records.size() + 6);
        for (int i = 0; i < 4; ++i)
            h[i] = static_cast<uint8_t>(size >> (8 * i));
        h[4] = static_cast<uint8_t>(t + 1);
        h[5] = tr.rhythm;
        h[6] = tr.portChannel;
        h[7] = tr.keyShift;
        h[8] = tr.stepShift;
        h[9] = tr.mode;
        PutText(h, 10, tr.memo, 36);
        b.insert(b.end(), h.begin(), h.end());
        for (const G36Record& r : tr.records) {
            Bytes rec = G36Record6(r);
            b.insert(b.end(), rec.begin(), rec.end());
        }
        b.insert(b.end(), {0xFE, 0, 0, 0, 0, 0});
    }
    return b;
}

// Where the measures of a written track start, found over its event records
// as a reader walks them: a continuation (0xF7) belongs to the record
// before; a 0xFD ends a measure; a same-measure record (0xFC) is a measure
// of its own, closing an open measure before it. Places are the records'
// numbers or byte offsets, as the format counts them.
class MeasureWalk {
public:
    explicit MeasureWalk(size_t first) : starts{first} {}
    // Takes the record of `kind` at `at` (the next record at `next`); true
    // when it is a same-measure record.
    bool take(uint8_t kind, size_t at, size_t next)
    {
        if (kind == 0xF7)
            return false;
        if (kind == 0xFC) {
            if (open_)
                starts.push_back(at);
            starts.push_back(next);
            open_ = false;
            return true;
        }
        if (kind == 0xFD) {
            starts.push_back(next);
            open_ = false;
        } else {
            open_ = true;
        }
        return false;
    }
    std::vector<size_t> starts; // entry k: where measure k + 1 starts

private:
    bool open_ = false; // the measure has a record
};

// ---------------------------------------------------------------- MIDI files

struct MidiEvent {
    uint32_t tick;
    Bytes bytes; // status and data; a meta as FF type data; an exclusive as F0 (or F7) and its bytes
    uint8_t status() const { return bytes.empty() ? 0 : bytes[0]; }
    bool isMeta(uint8_t type) const { return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == type; }
    std::string text() const { return bytes.size() >= 2 ? std::string(bytes.begin() + 2, bytes.end()) : ""; }
};

struct MidiFile {
    int format = -1;
    int tracksDeclared = 0;
    int division = 0;
    std::vector<std::vector<MidiEvent>> tracks;
};

inline uint32_t Be(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Reads the writer's output strictly: every chunk whole, every event
// complete, no running status (the writer never uses it), each track ends
// with an end-of-track meta. Failures are test failures. `xfChunks`: a file
// made for a test, whose XF chunks ("XFIH", "XFKM") are read like its tracks.
inline MidiFile ParseMidi(const Bytes& b, bool xfChunks = false)
{
    MidiFile f;
    if (b.size() < 14 || std::memcmp(b.data(), "MThd", 4) != 0 || Be(&b[4], 4) != 6) {
        ADD_FAILURE() << "no MIDI header";
        return f;
    }
    f.format = static_cast<int>(Be(&b[8], 2));
    f.tracksDeclared = static_cast<int>(Be(&b[10], 2));
    f.division = static_cast<int>(Be(&b[12], 2));
    size_t at = 14;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        if (!xfChunks || (id != "XFIH" && id != "XFKM")) {
            EXPECT_EQ(id, "MTrk");
        }
        uint32_t len = Be(&b[at + 4], 4);
        size_t p = at + 8, end = p + len;
        if (end > b.size()) {
            ADD_FAILURE() << "chunk cut short";
            return f;
        }
        std::vector<MidiEvent> track;
        uint32_t tick = 0;
        auto varlen = [&]() {
            uint32_t v = 0;
            for (int i = 0; i < 4 && p < end; ++i) {
                uint8_t c = b[p++];
                v = (v << 7) | (c & 0x7F);
                if (!(c & 0x80))
                    return v;
            }
            ADD_FAILURE() << "bad variable-length number";
            return v;
        };
        bool ended = false;
        while (p < end) {
            EXPECT_FALSE(ended) << "events after the end of track";
            tick += varlen();
            if (p >= end) {
                ADD_FAILURE() << "delta without event";
                break;
            }
            MidiEvent e;
            e.tick = tick;
            uint8_t st = b[p];
            if (st == 0xFF) {
                uint8_t type = b[p + 1];
                p += 2;
                uint32_t l = varlen();
                if (p + l > end) {
                    ADD_FAILURE() << "meta runs past its chunk";
                    break;
                }
                e.bytes = {0xFF, type};
                e.bytes.insert(e.bytes.end(), b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + l));
                p += l;
                ended = type == 0x2F;
            } else if (st == 0xF0 || st == 0xF7) {
                ++p;
                uint32_t l = varlen();
                if (p + l > end) {
                    ADD_FAILURE() << "exclusive runs past its chunk";
                    break;
                }
                e.bytes = {st};
                e.bytes.insert(e.bytes.end(), b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + l));
                p += l;
            } else {
                EXPECT_TRUE(st & 0x80) << "running status at tick " << tick;
                int n = ((st & 0xF0) == 0xC0 || (st & 0xF0) == 0xD0) ? 1 : 2;
                if (p + 1 + static_cast<size_t>(n) > end) {
                    ADD_FAILURE() << "message runs past its chunk";
                    break;
                }
                e.bytes.assign(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + 1 + n));
                for (int i = 1; i <= n; ++i)
                    EXPECT_LT(e.bytes[static_cast<size_t>(i)], 0x80) << "data byte at tick " << tick;
                p += 1 + n;
            }
            track.push_back(e);
        }
        EXPECT_TRUE(ended) << "track " << f.tracks.size() << " has no end of track";
        f.tracks.push_back(track);
        at = end;
    }
    EXPECT_EQ(at, b.size()) << "bytes after the last chunk";
    return f;
}

// A sounded note: channel, number, velocity, start and length in ticks.
struct Note {
    int channel, note, velocity;
    uint32_t start, length;
    bool operator==(const Note&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{ch" << n.channel << " n" << n.note << " v" << n.velocity << " @" << n.start << " +" << n.length
              << "}";
}

// The notes of a track, note-ons paired with the note-offs that follow them.
inline std::vector<Note> NotesOf(const std::vector<MidiEvent>& track)
{
    std::vector<Note> out;
    std::map<int, std::vector<size_t>> open; // channel x 128 + note -> indexes in out
    for (const MidiEvent& e : track) {
        uint8_t hi = e.status() & 0xF0;
        if (hi != 0x80 && hi != 0x90)
            continue;
        int ch = e.status() & 0x0F, n = e.bytes[1], v = e.bytes[2];
        int key = ch * 128 + n;
        if (hi == 0x90 && v > 0) {
            open[key].push_back(out.size());
            out.push_back({ch, n, v, e.tick, 0});
        } else if (!open[key].empty()) {
            Note& on = out[open[key].front()];
            on.length = e.tick - on.start;
            open[key].erase(open[key].begin());
        } else {
            ADD_FAILURE() << "note-off without note-on at " << e.tick;
        }
    }
    for (auto& [k, v] : open)
        EXPECT_TRUE(v.empty()) << "note " << k % 128 << " never ends";
    return out;
}

// The channel messages and exclusives of a track (metas left out).
inline std::vector<Bytes> Messages(const std::vector<MidiEvent>& track)
{
    std::vector<Bytes> out;
    for (const MidiEvent& e : track)
        if (e.status() != 0xFF)
            out.push_back(e.bytes);
    return out;
}

// Events of one kind: tempo metas as (tick, tempo in quarter notes a minute,
// to the nearest).
inline std::vector<std::pair<uint32_t, uint32_t>> TemposOf(const std::vector<MidiEvent>& track)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const MidiEvent& e : track)
        if (e.isMeta(0x51)) {
            const uint32_t us = Be(&e.bytes[2], 3);
            out.push_back({e.tick, (60000000u + us / 2) / us});
        }
    return out;
}

} // namespace tonepadtest
