// Opening the track event grid on a track of 100,000 events: building the
// grid's rows and fetching the texts of one screen of them, the whole window
// (rows, view and first paint) offscreen, and scrolling it a screen at a time.
#include "app/children/eventlist/eventgridmodel.h"
#include "app/children/eventlist/trackwin.h"
#include "app/model/smfio.h"
#include "app/widgets/nstringgrid.h"
#include "platform/msgbox.h"
#include "smfbuild.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kScreenRows = 40;

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_eventgrid";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Track 1: 50,000 notes (100,000 note events), its name and its end.
TSONG& BigSong()
{
    static std::unique_ptr<TSONG> song = [] {
        smfbuild::Track conductor;
        conductor.name("conductor").tempoBpm(0, 120).meter(0, 4, 4);
        smfbuild::Track notes;
        notes.name("notes");
        for (uint32_t i = 0; i < 50000; ++i)
            notes.note(i * 120, 0, 40 + static_cast<int>(i % 48), 64 + static_cast<int>(i % 60), 100);
        smfbuild::Bytes image = smfbuild::File(1, 480, {conductor, notes});
        auto s = std::make_unique<TSONG>();
        platform::ScriptedMessages quiet;
        readSMF(nullptr, *s, image.data(), image.size(), kSmfNewSong);
        return s;
    }();
    return *song;
}

void FetchScreen(const EventGridModel& rows, int first, benchmark::State& state)
{
    for (int r = first; r < first + kScreenRows; ++r)
        for (int c = 0; c < EventGridModel::kColumns; ++c) {
            QModelIndex i = rows.index(r, c);
            benchmark::DoNotOptimize(rows.data(i, Qt::DisplayRole));
            benchmark::DoNotOptimize(rows.data(i, Qt::ForegroundRole));
        }
}

void GridRowsAndOneScreen(benchmark::State& state)
{
    EnsureApplication();
    TSONG& song = BigSong();
    EventFilter shown;
    for (auto _ : state) {
        EventGridModel rows;
        rows.Refresh(&song, 1, shown);
        FetchScreen(rows, 0, state);
    }
    state.counters["events"] = song.TrackAt(1)->eventCount;
}
BENCHMARK(GridRowsAndOneScreen)->Unit(benchmark::kMillisecond);

void OpenGridWindow(benchmark::State& state)
{
    EnsureApplication();
    TSONG& song = BigSong();
    EventFilter shown;
    for (auto _ : state) {
        TSmfChild grid(nullptr, shown, 1, &song);
        grid.resize(330, 600);
        benchmark::DoNotOptimize(grid.grab()); // lays out and paints one screen
    }
}
BENCHMARK(OpenGridWindow)->Unit(benchmark::kMillisecond);

void ScrollGridOneScreen(benchmark::State& state)
{
    EnsureApplication();
    TSONG& song = BigSong();
    EventFilter shown;
    TSmfChild grid(nullptr, shown, 1, &song);
    grid.resize(330, 600);
    grid.grab();
    QScrollBar* bar = grid.StringGrid1->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = (value + bar->pageStep()) % bar->maximum();
        bar->setValue(value);
        benchmark::DoNotOptimize(grid.StringGrid1->viewport()->grab());
    }
}
BENCHMARK(ScrollGridOneScreen)->Unit(benchmark::kMicrosecond);

} // namespace
