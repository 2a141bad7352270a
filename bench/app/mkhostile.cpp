// Writes the hostile songs the cost benchmarks print (hostile_bench.sh):
//
//   mkhostile hanging N OUT.mid      N note-ons one tick apart on one channel
//                                    and not one note-off (format 0)
//   mkhostile rcp-all-kinds T OUT.rcp
//                                    an RCP song of T tracks, each one record of
//                                    every kind 0x00-0xFD with the value bytes
//                                    255 and then a measure end: its repeats
//                                    and references expand without measure
//
// Both stand for files a user may be handed: small on disk, costly to lay out.
#include "smfbuild.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(const char* path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

Bytes Hanging(long notes)
{
    // Written by hand: smfbuild pairs every note-on with its note-off.
    Bytes track;
    for (long i = 0; i < notes; ++i) {
        track.push_back(i == 0 ? 0 : 1); // one tick apart
        track.push_back(0x90);
        track.push_back(static_cast<uint8_t>(36 + i % 48));
        track.push_back(100);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00})
        track.push_back(b);
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t size = static_cast<uint32_t>(track.size());
    for (int s = 24; s >= 0; s -= 8)
        file.push_back(static_cast<uint8_t>(size >> s));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void PutText(Bytes& b, size_t at, const std::string& s, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        b[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : ' ';
}

// The RCP layout: a header of 1414 bytes, then per track a 44-byte head and
// 4-byte records closed by an end record.
Bytes AllKindsRcp(int tracks)
{
    Bytes b(1414, 0);
    const char* id = "RCM-PC98V2.0(C)COME ON MUSIC\r\n";
    std::memcpy(b.data(), id, 30);
    PutText(b, 32, "All kinds", 64);
    for (int k = 0; k < 12; ++k)
        PutText(b, 96 + 28 * k, "", 28);
    for (int i = 0; i < 16; ++i)
        b[432 + i] = static_cast<uint8_t>(0x40 + i);
    b[448] = 48;  // time base
    b[449] = 120; // tempo
    b[450] = 4;
    b[451] = 4;
    PutText(b, 454, "CONTROL1", 16);
    PutText(b, 470, "CONTROL2", 16);
    b[486] = static_cast<uint8_t>(tracks);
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
    for (int t = 0; t < tracks; ++t) {
        std::vector<std::array<uint8_t, 4>> records;
        for (int kind = 0x00; kind <= 0xFD; ++kind)
            records.push_back({static_cast<uint8_t>(kind), 255, 255, 255});
        records.push_back({0xFD, 0, 0, 0});
        Bytes h(44, 0);
        const size_t size = 44 + 4 * records.size() + 4;
        h[0] = static_cast<uint8_t>(size);
        h[1] = static_cast<uint8_t>(size >> 8);
        h[2] = static_cast<uint8_t>(t + 1);
        h[4] = static_cast<uint8_t>(t % 16);
        PutText(h, 8, "Track " + std::to_string(t + 1), 36);
        b.insert(b.end(), h.begin(), h.end());
        for (const auto& r : records)
            b.insert(b.end(), r.begin(), r.end());
        b.insert(b.end(), {0xFE, 0xFE, 0xFE, 0xFE});
    }
    return b;
}

int Usage()
{
    std::fprintf(stderr, "usage: mkhostile hanging NOTES OUT.mid | mkhostile rcp-all-kinds TRACKS OUT.rcp\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    const std::string mode = argv[1];
    const long count = std::atol(argv[2]);
    Bytes bytes;
    if (mode == "hanging" && count >= 1 && count <= 100000000)
        bytes = Hanging(count);
    else if (mode == "rcp-all-kinds" && count >= 1 && count <= 36)
        bytes = AllKindsRcp(static_cast<int>(count));
    else
        return Usage();
    if (!Write(argv[3], bytes)) {
        std::fprintf(stderr, "mkhostile: %s could not be written\n", argv[3]);
        return 1;
    }
    std::printf("%s: %s %ld, %zu bytes\n", argv[3], mode.c_str(), count, bytes.size());
    return 0;
}
