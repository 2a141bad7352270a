// Engraving a large song end to end: a generated song of 16 tracks and
// about 50,000 notes, loaded once (not timed), laid out for A4 (CalcPage,
// with its reduction passes) and every page drawn into a QImage at 150 dpi;
// and the layout of a sparse song of thousands of empty measures. The peak
// resident memory of the process is reported with each run. A song that
// does not load, a layout without pages or a page not drawn ends the
// benchmark with an error.
#include "engrave.h"

#include "engine/svx.h"
#include "smfbuild.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kDpi = 150;
constexpr int kPageW = 1240;  // A4 at 150 dpi
constexpr int kPageH = 1754;

// 16 tracks: melodies in eighths and sixteenths, a chord track, a bass in
// quarters, drums on channel 10; `measures` measures of 4/4.
std::string BigSong(int measures)
{
    std::vector<smfbuild::Track> tracks(17);
    tracks[0].tempoBpm(0, 120).meter(0, 4, 4).key(0, 1, false);
    for (int t = 1; t <= 16; ++t) {
        smfbuild::Track& tr = tracks[static_cast<size_t>(t)];
        tr.name("Part " + std::to_string(t));
        const int channel = t == 10 ? 9 : (t - 1) % 16;
        for (int m = 0; m < measures; ++m) {
            const uint32_t bar = static_cast<uint32_t>(m) * 1920;
            switch (t % 4) {
            case 0: // eighths
                for (int i = 0; i < 8; ++i)
                    tr.note(bar + i * 240, channel, t == 10 ? (i % 2 ? 42 : 36) : 60 + (i * 3 + m + t) % 14, 90, 220);
                break;
            case 1: // a sixteenth run and eighths
                for (int i = 0; i < 4; ++i)
                    tr.note(bar + i * 120, channel, 64 + (i * 2 + m) % 12, 90, 110);
                for (int i = 2; i < 8; ++i)
                    tr.note(bar + i * 240, channel, 62 + (i + m) % 10, 90, 220);
                break;
            case 2: // chords in quarters
                for (int i = 0; i < 2; ++i)
                    for (int k : {0, 4, 7, 12})
                        tr.note(bar + i * 960, channel, 55 + (m % 5) + k, 80, 900);
                break;
            default: // a bass in eighths with a dotted figure
                for (int i = 0; i < 4; ++i) {
                    tr.note(bar + i * 480, channel, 36 + (i * 5 + m) % 12, 90, 360);
                    tr.note(bar + i * 480 + 360, channel, 38 + (i * 5 + m) % 12, 90, 120);
                }
                break;
            }
        }
    }
    smfbuild::Bytes b = smfbuild::File(1, 480, tracks);
    return std::string(b.begin(), b.end());
}

// The notes of the song: 8 per measure in every track pattern.
constexpr int kMeasures = 390;

struct Setup {
    Setup()
    {
        char dir[] = "/tmp/svx-bench-XXXXXX";
        if (mkdtemp(dir)) {
            ::setenv("HOME", dir, 1);
            ::setenv("XDG_CONFIG_HOME", (std::string(dir) + "/.config").c_str(), 1);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_engrave";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
        song = BigSong(kMeasures);
    }
    QGuiApplication* app;
    std::string song;
};

Setup& setup()
{
    static Setup s;
    return s;
}

double PeakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void Report(benchmark::State& state, engrave::Engraver& e)
{
    state.counters["pages"] = e.Pages();
    state.counters["reduction"] = e.Reduction();
    state.counters["peak_MB"] = PeakMegabytes();
}

// Loads the song; a song that does not load ends the benchmark with an
// error (a failed read is not a fast one).
bool Load(benchmark::State& state, engrave::Engraver& e, const char* name, const std::string& image)
{
    std::string error;
    if (e.LoadImage(name, image, &error))
        return true;
    state.SkipWithError(("the song was not loaded: " + error).c_str());
    return false;
}

// A layout that gives no page is a failure, not a fast layout.
bool LaidOut(benchmark::State& state, int pages)
{
    if (pages > 0)
        return true;
    state.SkipWithError("the layout gave no page");
    return false;
}

// CalcPage alone: the layout with its reduction passes, on a loaded song.
void BM_CalcPage(benchmark::State& state)
{
    Setup& s = setup();
    engrave::Engraver e;
    if (!Load(state, e, "bench.mid", s.song))
        return;
    for (auto _ : state)
        if (!LaidOut(state, e.Layout(kPageW, kPageH, kDpi)))
            break;
    Report(state, e);
}
BENCHMARK(BM_CalcPage)->Unit(benchmark::kMillisecond);

void BM_DrawEveryPage(benchmark::State& state)
{
    Setup& s = setup();
    engrave::Engraver e;
    if (!Load(state, e, "bench.mid", s.song) || !LaidOut(state, e.Layout(kPageW, kPageH, kDpi)))
        return;
    QImage image = engrave::PageImage(kPageW, kPageH, kDpi);
    for (auto _ : state) {
        bool drawn = true;
        for (int p = 1; p <= e.Pages(); ++p)
            drawn = e.RenderPage(p, image) && drawn;
        if (!drawn) {
            state.SkipWithError("a page was not drawn");
            break;
        }
    }
    Report(state, e);
}
BENCHMARK(BM_DrawEveryPage)->Unit(benchmark::kMillisecond);

// What the goal is about: the layout and every page, from a loaded song.
void BM_LayoutAndDrawAll(benchmark::State& state)
{
    Setup& s = setup();
    engrave::Engraver e;
    if (!Load(state, e, "bench.mid", s.song))
        return;
    QImage image = engrave::PageImage(kPageW, kPageH, kDpi);
    for (auto _ : state) {
        if (!LaidOut(state, e.Layout(kPageW, kPageH, kDpi)))
            break;
        bool drawn = true;
        for (int p = 1; p <= e.Pages(); ++p)
            drawn = e.RenderPage(p, image) && drawn;
        if (!drawn) {
            state.SkipWithError("a page was not drawn");
            break;
        }
    }
    Report(state, e);
}
BENCHMARK(BM_LayoutAndDrawAll)->Unit(benchmark::kMillisecond);

} // namespace

// A song whose few notes lie far apart: thousands of empty measures (as a
// file with a stray far-off event gives). The layout's time should grow
// with the measures, not with their square.
std::string SparseSong(int measures)
{
    std::vector<smfbuild::Track> tracks(2);
    tracks[0].tempoBpm(0, 120).meter(0, 4, 4);
    tracks[1].name("Far apart");
    for (int m = 0; m < measures; m += 97)
        tracks[1].note(static_cast<uint32_t>(m) * 1920, 0, 60 + m % 12, 90, 3000);
    tracks[1].note(static_cast<uint32_t>(measures - 1) * 1920, 0, 72, 90, 480);
    smfbuild::Bytes b = smfbuild::File(1, 480, tracks);
    return std::string(b.begin(), b.end());
}

void BM_CalcPageSparse(benchmark::State& state)
{
    setup();
    engrave::Engraver e;
    if (!Load(state, e, "sparse.mid", SparseSong(static_cast<int>(state.range(0)))))
        return;
    for (auto _ : state)
        if (!LaidOut(state, e.Layout(kPageW, kPageH, kDpi)))
            break;
    Report(state, e);
}
BENCHMARK(BM_CalcPageSparse)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
