// libtonepad.so as its callers use it: loaded by absolute path, called
// through _TonepadIf in mode 1 (conversion) and in the other modes (the
// editor, driven here through its window's key events).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "qtapp.h"

#include "platform/dynlib.h"
#include "platform/msgbox.h"
#include "songbytes.h"
#include "testutil.h"
#include "tonepad/tonepad_if.h"

using namespace tonepadtest;

// Fontconfig keeps its font cache until the process ends (nothing calls
// FcFini); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
using tonepad::kRcpHeaderSize;

namespace {

struct Library {
    std::unique_ptr<platform::DynamicLibrary> lib;
    TonepadIfFunction entry = nullptr;
    TonepadLastErrorFunction lastError = nullptr;

    Library()
    {
        std::string error;
        lib = platform::DynamicLibrary::open(std::string(SVX_BINARY_DIR) + "/bin/libtonepad.so", &error);
        if (!lib) {
            ADD_FAILURE() << error;
            return;
        }
        entry = reinterpret_cast<TonepadIfFunction>(lib->symbol("_TonepadIf"));
        lastError = reinterpret_cast<TonepadLastErrorFunction>(lib->symbol("_TonepadLastError"));
    }
    void Convert(const std::string& in, const std::string& out)
    {
        EditorRequest r{TONEPAD_MODE_CONVERT, out.c_str(), in.c_str()};
        entry(&r);
    }
};

} // namespace

TEST(TonepadLibrary, ConvertsInModeOneAndSaysWhenItCouldNot)
{
    Library l;
    ASSERT_NE(l.entry, nullptr);
    ASSERT_NE(l.lastError, nullptr);
    EXPECT_EQ(l.lib->symbol("_ZN7tonepad5ModelC1Ev"), nullptr) << "only the entries are exported";

    testutil::TempDir dir;
    RcpSong s;
    RcpTrack t;
    t.records = {{60, 48, 40, 100}, {62, 48, 40, 90}, {64, 48, 40, 80}, {65, 48, 40, 70}, {0xFD, 0, 0, 0}};
    s.tracks = {t};
    Bytes rcp = RcpFile(s);
    testutil::WriteFile(dir.file("song.RCP"), std::string(rcp.begin(), rcp.end()));

    l.Convert(dir.file("song.RCP"), dir.file("song.mid"));
    EXPECT_STREQ(l.lastError(), "");
    std::string mid = testutil::ReadFile(dir.file("song.mid"));
    MidiFile f = ParseMidi(Bytes(mid.begin(), mid.end()));
    ASSERT_EQ(f.tracks.size(), 2u);
    EXPECT_EQ(NotesOf(f.tracks[1]), (std::vector<Note>{{0, 60, 100, 0, 400}, {0, 62, 90, 480, 400},
                                                       {0, 64, 80, 960, 400}, {0, 65, 70, 1440, 400}}));

    // And back: the RCP file the library writes holds the same track.
    l.Convert(dir.file("song.mid"), dir.file("again.rcp"));
    EXPECT_STREQ(l.lastError(), "");
    std::string again = testutil::ReadFile(dir.file("again.rcp"));
    const std::string track(rcp.begin() + kRcpHeaderSize, rcp.end());
    EXPECT_EQ(again.substr(kRcpHeaderSize, track.size()), track);

    // A file that cannot be read: nothing is written, the reason is told.
    l.Convert(dir.file("missing.rcp"), dir.file("out.mid"));
    EXPECT_EQ(std::string(l.lastError()), "Not found " + dir.file("missing.rcp"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mid")));

    EditorRequest noPaths{TONEPAD_MODE_CONVERT, nullptr, nullptr};
    l.entry(&noPaths);
    EXPECT_STRNE(l.lastError(), "");
}

// While the host shows a window, a conversion's notices are the host's to
// say (it reads them with _TonepadLastError): no box of the library's stands
// over its window. A box that did come up (on a display) is counted and
// closed, so that the test goes on.
TEST(TonepadLibrary, AConversionForAHostWithAWindowShowsNoBoxOfItsOwn)
{
    testutil::EnsureQtApplication();
    Library l;
    ASSERT_NE(l.entry, nullptr);
    testutil::TempDir dir;
    RcpSong s;
    RcpTrack t;
    t.records = {{60, 48, 40, 100}, {0xFD, 0, 0, 0}};
    s.tracks = {t};
    const Bytes rcp = RcpFile(s);
    // Cut before its note: refused, as no note of it can be read.
    testutil::WriteFile(dir.file("cut.rcp"), std::string(rcp.begin(), rcp.end() - 12));

    QWidget host;
    host.show();
    int boxes = 0;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxes;
            box->close();
        }
    });
    closer.start();
    // Where no box can be shown (offscreen), a box's text goes to standard
    // error instead: it must not go there either.
    testing::internal::CaptureStderr();
    l.Convert(dir.file("cut.rcp"), dir.file("out.mid"));
    const std::string printed = testing::internal::GetCapturedStderr();
    closer.stop();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(printed.find("cut short"), std::string::npos) << printed;
    const std::string said = l.lastError();
    EXPECT_NE(said.find("This file is cut short : track 1 ends at byte"), std::string::npos) << said;
    EXPECT_NE(said.find("No note of it can be read."), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.mid")));
}

TEST(TonepadLibrary, ANullRequestAndModeZeroOpenTheEditor)
{
    testutil::EnsureQtApplication();
    Library l;
    ASSERT_NE(l.entry, nullptr);
    EditorRequest zero{0, "/never/written.mid", "/never/read.rcp"};
    for (EditorRequest* request : {static_cast<EditorRequest*>(nullptr), &zero}) {
        SCOPED_TRACE(request ? "mode 0" : "null request");
        // A user at the window: once it is up, Shift+F10 and Y leave the editor.
        std::string caption;
        int step = 0;
        std::chrono::steady_clock::time_point typed;
        QTimer user;
        user.setInterval(50);
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !qobject_cast<QDialog*>(w))
                    continue;
                caption = w->windowTitle().toStdString();
                if (step == 0) {
                    QKeyEvent down(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
                    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F10, Qt::ShiftModifier);
                    QCoreApplication::sendEvent(w, &down);
                    QCoreApplication::sendEvent(w, &up);
                } else if (step == 1) {
                    QKeyEvent y(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
                    QCoreApplication::sendEvent(w, &y);
                    typed = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - typed > testutil::kGenerousWait) {
                    // Long after the keys the editor is still up: it would
                    // hold the run to its timeout, and nothing can close it
                    // from here while its loop runs.
                    std::fputs("TonepadLibrary: the editor did not leave on Shift+F10 then Y\n", stderr);
                    std::_Exit(1);
                }
                ++step;
            }
        });
        user.start();
        l.entry(request);
        user.stop();
        EXPECT_EQ(caption, "RCP Editor β2版（MIDI入力不可＆操作性は期待しないでね）");
        EXPECT_GE(step, 2);
        EXPECT_STREQ(l.lastError(), "");
    }
    EXPECT_FALSE(std::filesystem::exists("/never/written.mid"));
}
