// Damaged Standard MIDI Files that every reader of the suite is held to: each
// is built byte by byte around one fault of the chunk or event layer, so that
// a reader's table of results pins what it makes of that fault (what it keeps,
// what it says). Format 1, division 480; the sound track is a note on C4 at
// tick 0 ended at tick 480, unless the fault is in the way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace smfdamage {

using Bytes = std::vector<uint8_t>;

struct DamagedFile {
    const char* what;
    Bytes file;
};

// A header of `tracks` tracks; the division as its two bytes stand (480
// ticks a quarter note by default; a high byte from 0x80 on is SMPTE time).
inline Bytes Header(int tracks, int format = 1, uint16_t division = 480)
{
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(tracks),
                 static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division & 0xFF)};
}

// A chunk whose header says `declared` bytes, followed by `body` as it is.
inline Bytes Chunk(const char* id, const Bytes& body, uint32_t declared)
{
    Bytes c(id, id + 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        c.push_back(static_cast<uint8_t>(declared >> shift));
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

inline Bytes Chunk(const char* id, const Bytes& body)
{
    return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The note (on at 0, off at 480) and the end of the track.
inline const Bytes kNoteOn{0x00, 0x90, 0x3C, 0x40};
inline const Bytes kNoteOffAt480{0x83, 0x60, 0x80, 0x3C, 0x00};
inline const Bytes kEnd{0x00, 0xFF, 0x2F, 0x00};

inline std::vector<DamagedFile> DamagedFiles()
{
    const Bytes whole = Join({kNoteOn, kNoteOffAt480, kEnd});
    return {
        {"an intact file", Join({Header(1), Chunk("MTrk", whole)})},
        {"a track chunk cut inside an event",
         Join({Header(1), Chunk("MTrk", Bytes{0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x80, 0x3C}, 13)})},
        {"a track chunk whose length runs past the end, its events whole",
         Join({Header(1), Chunk("MTrk", whole, 0x100)})},
        {"a track chunk of length 0xFFFFFFFF", Join({Header(1), Chunk("MTrk", whole, 0xFFFFFFFFu)})},
        {"a delta time of five bytes",
         Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x80, 0x80, 0x80, 0x83, 0x60, 0x80, 0x3C, 0x00}, kEnd}))})},
        {"an endless delta time",
         Join({Header(1), Chunk("MTrk", Join({kNoteOn, Bytes(12, 0xFF), {0x00, 0x80, 0x3C, 0x00}, kEnd}))})},
        {"a meta length of five bytes",
         Join({Header(1),
               Chunk("MTrk", Join({kNoteOn, {0x00, 0xFF, 0x03, 0x80, 0x80, 0x80, 0x80, 0x01, 'a'}, kNoteOffAt480, kEnd}))})},
        {"a sysex length of five bytes",
         Join({Header(1),
               Chunk("MTrk", Join({kNoteOn, {0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x01, 0xF7}, kNoteOffAt480, kEnd}))})},
        {"a delta time cut by the end of the chunk", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x83}}))})},
        {"a delta time and nothing after it", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x83, 0x60}}))})},
        {"a meta event cut after its status", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xFF}}))})},
        {"a meta event longer than its chunk",
         Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xFF, 0x01, 0x10, 'a', 'b'}}))})},
        {"a sysex longer than its chunk",
         Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xF0, 0x10, 0x7E, 0x7F}}))})},
        {"running status after a meta",
         Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xFF, 0x03, 0x01, 'a', 0x83, 0x60, 0x3C, 0x00}, kEnd}))})},
        {"running status after a sysex",
         Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x83, 0x60, 0x3C, 0x00}, kEnd}))})},
        {"a meta in running status after a meta",
         Join({Header(1), Chunk("MTrk", Join({{0x00, 0xFF, 0x03, 0x01, 'a', 0x00, 0x51, 0x03, 0x0F, 0x42, 0x40},
                                             kNoteOn, kNoteOffAt480, kEnd}))})},
        {"a data byte before any status",
         Join({Header(1), Chunk("MTrk", Join({{0x00, 0x3C, 0x40}, kNoteOn, kNoteOffAt480, kEnd}))})},
        {"a system common status", Join({Header(1), Chunk("MTrk", Join({kNoteOn, {0x00, 0xF2, 0x01, 0x02}, kNoteOffAt480, kEnd}))})},
        {"no track chunk: the events follow the header bare", Join({Header(1), whole})},
        {"an unknown chunk before the track", Join({Header(1), Chunk("JUNK", {1, 2, 3}), Chunk("MTrk", whole)})},
        {"an unknown chunk running past the end after the track",
         Join({Header(2), Chunk("MTrk", whole), Chunk("JUNK", {1, 2, 3}, 0x1000)})},
        {"a track chunk header cut short", Join({Header(2), Chunk("MTrk", whole), {'M', 'T', 'r', 'k', 0, 0}})},
    };
}

// Files whose header counts other than the track chunks they hold, and
// track chunks too short for any event. Track A is named "A" and sounds C4
// on channel 1 from tick 0 to 480, track B is named "B" and sounds D4 on
// channel 2 at the same time.
inline std::vector<DamagedFile> CountedFiles()
{
    const Bytes a = Chunk("MTrk", Join({{0x00, 0xFF, 0x03, 0x01, 'A'}, kNoteOn, kNoteOffAt480, kEnd}));
    const Bytes b = Chunk("MTrk", Join({{0x00, 0xFF, 0x03, 0x01, 'B', 0x00, 0x91, 0x3E, 0x40, 0x83, 0x60, 0x81, 0x3E,
                                         0x00},
                                        kEnd}));
    return {
        {"a header counting 2 with tracks A and B", Join({Header(2), a, b})},
        {"a header counting 1 with tracks A and B", Join({Header(1), a, b})},
        {"a header counting 0 with tracks A and B", Join({Header(0), a, b})},
        {"a format-0 header counting 1 with tracks A and B", Join({Header(1, 0), a, b})},
        {"a header counting 3 with tracks A and B", Join({Header(3), a, b})},
        {"a header counting 1 with track A, then bytes that are no chunk", Join({Header(1), a, {0x00, 0x01, 0x02}})},
        {"a track chunk of 0 bytes between A and B", Join({Header(3), a, Chunk("MTrk", {}), b})},
        {"a track chunk of 1 byte between A and B", Join({Header(3), a, Chunk("MTrk", {0x00}), b})},
    };
}

// `text` as the body of a C++ string literal: control characters in octal
// (no following character joins such an escape), UTF-8 as it is.
inline std::string Literal(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char o[8];
            std::snprintf(o, sizeof o, "\\%03o", c);
            out += o;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Checks what `dump` makes of each damaged file against `expected`, given in
// the order of `files` (DamagedFiles(), CountedFiles()). A result that
// differs is printed as the table line it would take.
template <class Dump>
void ExpectResults(Dump dump, const std::vector<std::string>& expected,
                   const std::vector<DamagedFile>& files = DamagedFiles())
{
    EXPECT_EQ(expected.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string got = dump(files[i].file);
        const bool same = i < expected.size() && got == expected[i];
        EXPECT_TRUE(same) << files[i].what << "\n  got: " << got;
        if (!same)
            std::printf("        /* %s */\n        \"%s\",\n", files[i].what, Literal(got).c_str());
    }
}

} // namespace smfdamage
