// Reading and writing a 10 MB Standard MIDI File with the main program's
// reader and writer: the read from an image in memory (including the rebuild
// of positions, pairs, metres and labels; freeing the song is not timed), the
// writing into memory, and the writing of a file (through its temporary file
// and rename). A failed read or write ends the benchmark with an error.
#include "app/model/smfio.h"
#include "platform/msgbox.h"
#include "smfbuild.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

// Sixteen tracks of notes, controllers, pitch bends and lyrics: about 10 MB.
const std::vector<uint8_t>& TenMegabytes()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<smfbuild::Track> tracks(16);
        tracks[0].name("conductor").meter(0, 4, 4).key(0, 2, false).tempoBpm(0, 120);
        for (uint32_t bar = 1; bar < 2200; bar += 37)
            tracks[0].meter(bar * 1920, bar % 2 ? 3 : 4, 4).tempoBpm(bar * 1920, 100 + bar % 50);
        for (int t = 1; t < 16; ++t) {
            smfbuild::Track& tr = tracks[static_cast<size_t>(t)];
            int ch = t - 1;
            tr.name("track " + std::to_string(t)).program(0, ch, t * 7);
            for (uint32_t i = 0; i < 70000; ++i) {
                uint32_t tick = i * 60;
                tr.note(tick, ch, 36 + static_cast<int>((i * 7 + t) % 60), 64 + static_cast<int>(i % 60), 50);
                if (i % 4 == 0)
                    tr.control(tick, ch, 11, static_cast<int>(i % 128));
                if (i % 8 == 0)
                    tr.raw(tick + 10, {static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(i % 128), 0x40});
                if (t == 1 && i % 16 == 0)
                    tr.lyric(tick, "la");
            }
        }
        return smfbuild::File(1, 480, tracks);
    }();
    return image;
}

void ReadSmf(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const auto& image = TenMegabytes();
    for (auto _ : state) {
        auto song = std::make_unique<TSONG>();
        if (readSMF(nullptr, *song, image.data(), image.size(), kSmfNewSong) != 1 || !song->tracks) {
            state.SkipWithError("not read");
            break;
        }
        benchmark::DoNotOptimize(song->tracks);
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
    state.counters["MB"] = static_cast<double>(image.size()) / 1e6;
}
BENCHMARK(ReadSmf)->Unit(benchmark::kMillisecond);

void WriteSmfToMemory(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    TSONG song;
    const auto& image = TenMegabytes();
    if (readSMF(nullptr, song, image.data(), image.size(), kSmfNewSong) != 1)
        state.SkipWithError("the song to write was not read");
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!WriteSmfImage(nullptr, song, out) || out.empty()) {
            state.SkipWithError("not written");
            break;
        }
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(WriteSmfToMemory)->Unit(benchmark::kMillisecond);

void WriteSmfToFile(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    TSONG song;
    const auto& image = TenMegabytes();
    if (readSMF(nullptr, song, image.data(), image.size(), kSmfNewSong) != 1)
        state.SkipWithError("the song to write was not read");
    std::string path = (std::filesystem::temp_directory_path() / ("svx_bench_" + std::to_string(getpid()) + ".mid")).string();
    for (auto _ : state) {
        if (!WriteSmfFile(nullptr, song, path)) {
            state.SkipWithError("not written");
            break;
        }
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
BENCHMARK(WriteSmfToFile)->Unit(benchmark::kMillisecond);

} // namespace
