// RCP files built byte by byte, in the layout of the format, field by field:
// for the tests and for the generators of the benchmarks (no test framework
// here).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tonepad/formats/rcpfile.h"

namespace tonepadtest {

using Bytes = std::vector<uint8_t>;

// Writes s into exactly size bytes from at, cutting it if it is longer and padding with spaces if
// it is shorter; b must already hold at + size bytes, because nothing is resized here.
inline void PutText(Bytes& b, size_t at, const std::string& s, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        b[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}

struct RcpTrack {
    uint8_t rhythm = 0;
    uint8_t portChannel = 0; // 0xFF = OFF
    uint8_t keyShift = 0;
    uint8_t stepShift = 0;
    uint8_t mode = 0;
    std::string memo = "Track";
    // Each record is copied byte for byte after the track header, and RcpFile appends the four
    // 0xFE bytes of the end record itself.
    std::vector<std::array<uint8_t, 4>> records; // without the end record
};

struct RcpSong {
    bool identification = true;
    std::string title = "Test Song";
    std::vector<std::string> memo = {"first memo line", "second"};
    uint8_t timeBase = 48;
    uint8_t tempo = 120;
    uint8_t numerator = 4, denominator = 4;
    uint8_t key = 0;
    uint8_t playBias = 0;
    // Any other value is written as it stands, so a test can give a track count that disagrees
    // with the tracks that follow.
    uint8_t trackCount = 0xFF; // 0xFF: the number of tracks given
    std::vector<RcpTrack> tracks;
};

inline Bytes RcpFile(const RcpSong& s)
{
    // Header bytes not set below stay zero; the tracks follow the header directly, each as a
    // 44-byte header, its records and the end record.
    Bytes b(tonepad::kRcpHeaderSize, 0);
    if (s.identification)
        std::memcpy(b.data(), tonepad::kRcpIdentification, sizeof tonepad::kRcpIdentification);
    PutText(b, 32, s.title, 64);
    for (int k = 0; k < 12; ++k)
        PutText(b, 96 + 28 * k, k < static_cast<int>(s.memo.size()) ? s.memo[k] : "", 28);
    for (int i = 0; i < 16; ++i)
        b[432 + i] = static_cast<uint8_t>(0x40 + i);
    b[448] = s.timeBase;
    b[449] = s.tempo;
    b[450] = s.numerator;
    b[451] = s.denominator;
    b[452] = s.key;
    b[453] = s.playBias;
    PutText(b, 454, "CONTROL1", 16);
    PutText(b, 470, "CONTROL2", 16);
    // With the default 0xFF and three tracks, the byte is 3.
    b[486] = s.trackCount == 0xFF ? static_cast<uint8_t>(s.tracks.size()) : s.trackCount;
    for (int r = 0; r < 32; ++r) {
        PutText(b, 518 + 16 * r, "Drum" + std::to_string(r), 14);
        b[518 + 16 * r + 14] = static_cast<uint8_t>(35 + r);
        b[518 + 16 * r + 15] = 1;
    }
    for (int i = 0; i < 8; ++i) {
        PutText(b, 1030 + 48 * i, "User" + std::to_string(i), 24);
        for (int j = 0; j < 24; ++j)
            b[1054 + 48 * i + j] = j < 4 ? static_cast<uint8_t>(0x41 + j + i) : 0xF7;
    }
    for (size_t t = 0; t < s.tracks.size(); ++t) {
        const RcpTrack& tr = s.tracks[t];
        Bytes h(44, 0);
        // The size counts the header, the records and the end record: two records give 44 + 8 + 4
        // = 56. It is stored in two bytes, low byte first.
        size_t size = 44 + 4 * tr.records.size() + 4;
        h[0] = static_cast<uint8_t>(size);
        h[1] = static_cast<uint8_t>(size >> 8);
        // Track numbers in the file start from 1.
        h[2] = static_cast<uint8_t>(t + 1);
        h[3] = tr.rhythm;
        h[4] = tr.portChannel;
        h[5] = tr.keyShift;
        h[6] = tr.stepShift;
        h[7] = tr.mode;
        PutText(h, 8, tr.memo, 36);
        b.insert(b.end(), h.begin(), h.end());
        for (const auto& r : tr.records)
            b.insert(b.end(), r.begin(), r.end());
        b.insert(b.end(), {0xFE, 0xFE, 0xFE, 0xFE});
    }
    return b;
}

} // namespace tonepadtest
