// Drawing every page of a long, plain song (a whole note a measure, a lyric
// under each) on a device that only records, so that what the engine itself
// does for a page is timed: a page's work should not grow with the song, so
// the time a page takes should stay the same for 8 times the measures. And
// the part of it that once grew with the song: the hit rectangles of every
// page's texts, where a lyric or marker of a measure that later measures
// repeat gets a rectangle for each (the repeats were found anew for every
// page, walking the whole song). The song is loaded and laid out once (not
// timed); a layout without pages ends the benchmark with an error.
#include "engine/draw/pagedraw.h"
#include "engine/layout/paginate.h"
#include "engine/svx.h"
#include "platform/recdc.h"
#include "smfbuild.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> PlainSong(int measures)
{
    smfbuild::Track conductor, melody;
    conductor.tempoBpm(0, 120).meter(0, 4, 4);
    melody.name("Melody");
    for (int m = 0; m < measures; ++m) {
        const uint32_t bar = static_cast<uint32_t>(m) * 1920;
        melody.note(bar, 0, 60 + m % 12, 90, 1920).lyric(bar, "la");
    }
    return smfbuild::File(1, 480, {conductor, melody});
}

// A folder of the benchmark's own, which holds the settings too.
const std::string& OwnFolder()
{
    static const std::string folder = [] {
        char dir[] = "/tmp/svx-bench-XXXXXX";
        if (!mkdtemp(dir))
            return std::string("/tmp");
        ::setenv("HOME", dir, 1);
        ::setenv("XDG_CONFIG_HOME", (std::string(dir) + "/.config").c_str(), 1);
        return std::string(dir);
    }();
    return folder;
}

// An engine with the song loaded and laid out on a recording A4 device.
struct LaidOut {
    explicit LaidOut(int measures)
    {
        const std::string path = OwnFolder() + "/plain.mid";
        song = PlainSong(measures);
        engine.OpenSettings(&settings);
        engine.SetDevice(&dc);
        engine.SetCanvas(&dc);
        const char* text =
            engine.LoadFile(path.c_str(), &settings, nullptr, song.data(), static_cast<long>(song.size()));
        pages = text ? engine.CalcPage(&dc, &settings, text) : 0;
    }
    std::vector<uint8_t> song;
    NScorvexFilenames engine;
    PrintSettings settings{};
    platform::RecordingDC dc{2977, 4209, 360, 360};
    int pages = 0;
};

void Report(benchmark::State& state, int pages)
{
    state.counters["pages"] = pages;
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PrintEveryPageOfAPlainSong(benchmark::State& state)
{
    LaidOut s(static_cast<int>(state.range(0)));
    if (s.pages <= 0) {
        state.SkipWithError("the layout gave no page");
        return;
    }
    for (auto _ : state) {
        for (int p = 1; p <= s.pages; ++p) {
            s.dc.clear();
            s.engine.PrintPage(&s.dc, p, 0, 0);
        }
    }
    Report(state, s.pages);
}
BENCHMARK(BM_PrintEveryPageOfAPlainSong)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

// The hit rectangles alone, as the drawing of every page makes them: the
// page's lists emptied, then a marker's, chord name's and lyric's
// rectangle for each measure of the page.
void BM_HitRectanglesOfEveryPage(benchmark::State& state)
{
    LaidOut s(static_cast<int>(state.range(0)));
    if (s.pages <= 0) {
        state.SkipWithError("the layout gave no page");
        return;
    }
    for (auto _ : state) {
        for (int p = 1; p <= s.pages; ++p) {
            ClearWordsRects(&s.engine);
            const int first = GetPageFirstMeasure(&s.engine, p, 0) - 1;
            const int last = GetPageFirstMeasure(&s.engine, p, 1) - 1;
            for (int m = first; m <= last; ++m)
                for (int kind : {kWordsRectMarker, kWordsRectChord, kWordsRectLyric})
                    AddWordsRect(&s.engine, kind, 0, m, 100 * (m - first), 300 + 50 * kind, 90, 40);
        }
    }
    Report(state, s.pages);
}
BENCHMARK(BM_HitRectanglesOfEveryPage)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace
