// Opening the track event grid on a track of 100,000 events: building the
// grid's rows and fetching the texts of one screen of them, the whole window
// (rows, view and first paint) offscreen, the window as the user opens it
// (the main window's command on the selected track, until the grid's first
// paint; run it under Xvfb with QT_QPA_PLATFORM=xcb for the real window
// system) and scrolling it a screen at a time.
#include "app/children/eventlist/eventgridmodel.h"
#include "app/children/eventlist/trackwin.h"
#include "app/mainwindow/smfmain.h"
#include "app/model/smfio.h"
#include "app/widgets/nstringgrid.h"
#include "platform/msgbox.h"
#include "smfbuild.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int kScreenRows = 40;

// A home of the benchmark's own, removed at the end: the user's settings
// are neither read nor changed.
const std::string& BenchHome()
{
    struct Home {
        std::string path;
        Home()
        {
            char pattern[] = "/tmp/svxgridbenchXXXXXX";
            if (const char* made = ::mkdtemp(pattern))
                path = made;
        }
        ~Home()
        {
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    };
    static const Home home;
    return home.path;
}

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    ::setenv("HOME", BenchHome().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (BenchHome() + "/.config").c_str(), 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_eventgrid";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Track 1: 50,000 notes (100,000 note events), its name and its end.
const smfbuild::Bytes& BigSongFile()
{
    static const smfbuild::Bytes image = [] {
        smfbuild::Track conductor;
        conductor.name("conductor").tempoBpm(0, 120).meter(0, 4, 4);
        smfbuild::Track notes;
        notes.name("notes");
        for (uint32_t i = 0; i < 50000; ++i)
            notes.note(i * 120, 0, 40 + static_cast<int>(i % 48), 64 + static_cast<int>(i % 60), 100);
        return smfbuild::File(1, 480, {conductor, notes});
    }();
    return image;
}

TSONG& BigSong()
{
    static std::unique_ptr<TSONG> song = [] {
        const smfbuild::Bytes& image = BigSongFile();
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

// Answers the open dialog with the benchmark's song.
class SongChooser : public FileChooser {
public:
    explicit SongChooser(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> Choose(QWidget*, const Request&) override { return path_; }

private:
    std::string path_;
};

// Notes the first paint of a widget.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The main window shown with the song open, the way a user has it before
// choosing the track and the event grid command.
void OpenGridAsTheUserDoes(benchmark::State& state)
{
    EnsureApplication();
    const std::string path = BenchHome() + "/big.mid";
    {
        const smfbuild::Bytes& image = BigSongFile();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
    }
    SongChooser chooser(path);
    TSmfEditor::Options options;
    options.programPath = BenchHome() + "/scorvexw";
    options.applicationsFolder = BenchHome() + "/applications";
    options.chooser = &chooser;
    TSmfEditor editor(options);
    editor.resize(1100, 860);
    editor.show();
    editor.Item(QStringLiteral("FileOpenItem"))->trigger();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    if (!editor.Song()) {
        state.SkipWithError("the song did not open");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        editor.ListBox1->setCurrentRow(1);
        editor.EventList1Click();
        auto* grid = qobject_cast<TSmfChild*>(editor.ActiveChild());
        if (!grid) {
            state.SkipWithError("no event grid opened");
            return;
        }
        FirstPaint paint;
        grid->StringGrid1->viewport()->installEventFilter(&paint);
        while (!paint.painted && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        grid->StringGrid1->viewport()->removeEventFilter(&paint);
        state.counters["events"] = grid->Rows()->EventRows();
        grid->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenGridAsTheUserDoes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
