// Writes the hostile songs the cost benchmarks print (hostile_bench.sh):
//
//   mkhostile hanging N OUT.mid      N note-ons one tick apart on one channel
//                                    and not one note-off (format 0)
//   mkhostile drum-chord N OUT.mid   one chord of N drum notes (channel 10),
//                                    all started at one tick and held a
//                                    dotted half (cut at the beats)
//   mkhostile chord N OUT.mid        the same chord on channel 1
//   mkhostile rcp-all-kinds T OUT.rcp
//                                    an RCP song of T tracks, each one record of
//                                    every kind 0x00-0xFD with the value bytes
//                                    255 and then a measure end: its repeats
//                                    and references expand without measure
//
// They stand for files a user may be handed: small on disk, costly to lay out.
#include "smfbuild.h"
#include "tests/tonepad/rcpbytes.h"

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

// N notes at tick 0 held a dotted half, cycling through the drum keys
// 35-81 (both stem directions, so the drum voices split as well).
Bytes Chord(long notes, int channel)
{
    smfbuild::Track track;
    for (long i = 0; i < notes; ++i)
        track.note(0, channel, static_cast<int>(35 + i % 47), 100, 3 * 480);
    return smfbuild::File(0, 480, {track});
}

// Every track one record of every kind with the value bytes 255, then a
// measure end.
Bytes AllKindsRcp(int tracks)
{
    tonepadtest::RcpSong song;
    song.title = "All kinds";
    song.memo.clear();
    for (int t = 0; t < tracks; ++t) {
        tonepadtest::RcpTrack track;
        track.portChannel = static_cast<uint8_t>(t % 16);
        track.memo = "Track " + std::to_string(t + 1);
        for (int kind = 0x00; kind <= 0xFD; ++kind)
            track.records.push_back({static_cast<uint8_t>(kind), 255, 255, 255});
        track.records.push_back({0xFD, 0, 0, 0});
        song.tracks.push_back(std::move(track));
    }
    return tonepadtest::RcpFile(song);
}

int Usage()
{
    std::fprintf(stderr, "usage: mkhostile hanging|drum-chord|chord NOTES OUT.mid | mkhostile rcp-all-kinds TRACKS OUT.rcp\n");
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
    else if (mode == "drum-chord" && count >= 1 && count <= 10000000)
        bytes = Chord(count, 9);
    else if (mode == "chord" && count >= 1 && count <= 10000000)
        bytes = Chord(count, 0);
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
