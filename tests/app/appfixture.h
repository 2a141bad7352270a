// Helpers of the main-window tests: a private home (the real settings are
// never touched), songs written as files, a scripted file chooser, a main
// window over them that opens songs through its menu, and the file-size
// limit that makes writes fail.
#pragma once

#include "../engine/enginefixture.h"
#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "app/mainwindow/smfmain.h"
#include "engine/svx.h"
#include "platform/msgbox.h"
#include "platform/qt/qtprinter.h"
#include "qtapp.h"
#include "smfbuild.h"
#include "testutil.h"

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QPrinter>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace apptest {

inline void WriteBytes(const std::string& path, const smfbuild::Bytes& bytes)
{
    testutil::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A song of `tracks` tracks (the first a conductor track) at division 480.
inline smfbuild::Bytes SongBytes(int tracks, uint32_t length = 1920, int key = 60)
{
    std::vector<smfbuild::Track> list;
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    list.push_back(conductor);
    for (int i = 1; i < tracks; ++i) {
        smfbuild::Track t;
        t.name("Part " + std::to_string(i)).note(0, i - 1, key, 100, length);
        list.push_back(t);
    }
    return smfbuild::File(1, 480, list);
}

// The tracks (file order, from 0) that the engine's last layout put on a
// staff row: what a score window shows.
inline std::vector<int> TracksOnStaves(SVX_ENGN* engine)
{
    std::vector<int> tracks;
    const System* sys = engine ? engine->system : nullptr;
    int k = 0;
    for (const Track* t = sys ? sys->tracks : nullptr; t; t = t->next, ++k)
        if (t->dan_no >= 0)
            tracks.push_back(k);
    return tracks;
}

// Answers the file dialogs from a script and keeps what they proposed.
class ScriptedChooser : public FileChooser {
public:
    std::optional<std::string> Choose(QWidget*, const Request& request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<std::optional<std::string>> answers;
    std::vector<Request> requests;
};

// Answers a score window's print, bitmap and width dialogs from a script
// and keeps what they were offered; an answer not set cancels.
class ScriptedDialogs : public StuffDialogs {
public:
    bool Print(QWidget*, QPrinter& printer, int pageCount, PrintChoice& choice) override
    {
        printCounts.push_back(pageCount);
        printedTo = QFile::encodeName(printer.outputFileName()).toStdString();
        if (!print)
            return false;
        choice = *print;
        return true;
    }
    std::optional<std::string> SaveBitmap(QWidget*, const std::string& proposed) override
    {
        proposedBitmap = proposed;
        return bitmap;
    }
    std::optional<QString> AskWidth(QWidget*, int current) override
    {
        offeredWidth = current;
        return width;
    }

    std::optional<PrintChoice> print;
    std::optional<std::string> bitmap;
    std::optional<QString> width;
    std::vector<int> printCounts;
    std::string printedTo;
    std::string proposedBitmap;
    int offeredWidth = 0;
};

// A folder "songs" in the test's home for the songs a test opens; the
// name ends in '/'.
inline std::string MakeSongsFolder(const enginetest::TestHome& home)
{
    const std::string songs = home.file("songs") + "/";
    std::filesystem::create_directories(songs);
    return songs;
}

// A main window's options over the test's home: the home's settings, the
// program in the home's program folder (the sequence converter's library is
// looked for beside it, where no test puts one), the desktop entry in a
// folder of the home, and the file dialogs answered by `chooser` (null:
// Qt's own).
inline TSmfEditor::Options EditorOptions(const enginetest::TestHome& home, FileChooser* chooser)
{
    TSmfEditor::Options o;
    o.settings = &home.settings();
    o.programPath = home.program() + "/scorvexw";
    o.applicationsFolder = home.file("applications");
    o.chooser = chooser;
    return o;
}

// Opens `path` with the File menu's Open command, the chooser answering.
inline void OpenThroughMenu(TSmfEditor& editor, ScriptedChooser& chooser, const std::string& path)
{
    chooser.answers.push_back(path);
    editor.Item("FileOpenItem")->trigger();
}

// The score window with `tag` (0 the full score, n track n's), or null.
inline TStuffChild* ScoreWindow(const TSmfEditor& editor, int tag)
{
    for (TMyForm* c : editor.Children())
        if (auto* s = qobject_cast<TStuffChild*>(c); s && s->Tag == tag)
            return s;
    return nullptr;
}

// Shows `editor` at `size`, opens `path` through the menu and returns the
// full score's window (null when none came).
inline TStuffChild* ShowAndOpenScore(TSmfEditor& editor, ScriptedChooser& chooser, const std::string& path,
                                     QSize size = {1100, 860})
{
    editor.resize(size);
    editor.show();
    OpenThroughMenu(editor, chooser, path);
    return ScoreWindow(editor, 0);
}

// Opens track `track`'s score window as choosing it in the track list and
// the score command do; returns it (null when none came).
inline TStuffChild* OpenTrackScore(TSmfEditor& editor, int track)
{
    editor.ListBox1->setCurrentRow(track);
    editor.StuffViewClick();
    return ScoreWindow(editor, track);
}

// The entries of a list box, top to bottom.
inline std::vector<std::string> Lines(const QListWidget& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i)->text().toStdString());
    return out;
}

// The fixture of the tests that open score windows: a main window over a
// home of its own with a songs folder, no printer installed (printing goes
// to the PDF printer), message boxes scripted. TearDown drops the main
// window first and then the master settings it left, so a derived fixture
// may own what the window's options point to (a player, dialogs).
class ScoreWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        platform::SetPrinterInstalledForTest(false);
        songs = MakeSongsFolder(home);
    }
    void TearDown() override
    {
        editor.reset();
        FreeMaster();
        platform::SetPrinterInstalledForTest(std::nullopt);
    }

    // A new main window in place of the last, with the command line `args`.
    TSmfEditor& Editor(std::vector<std::string> args = {})
    {
        TSmfEditor::Options o = EditorOptions(home, &chooser);
        o.arguments = std::move(args);
        editor = std::make_unique<TSmfEditor>(o);
        return *editor;
    }

    enginetest::TestHome home;
    platform::ScriptedMessages boxes;
    ScriptedChooser chooser;
    std::unique_ptr<TSmfEditor> editor;
    std::string songs;
};

// The fixture of the main window's file tests: a home of its own with a
// songs folder holding two sample songs (twinkle and ode), a scripted file
// chooser and scripted message boxes.
class TwoSongsTest : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        songs = MakeSongsFolder(home);
        twinkle = songs + "twinkle.mid";
        ode = songs + "ode.mid";
        std::filesystem::copy_file(testutil::SourcePath("sample/01-twinkle.mid"), twinkle);
        std::filesystem::copy_file(testutil::SourcePath("sample/02-ode-to-joy.mid"), ode);
    }

    enginetest::TestHome home;
    ScriptedChooser chooser;
    platform::ScriptedMessages boxes;
    std::string songs, twinkle, ode;
};

// While alive, no file of this process may grow beyond `bytes`.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit r = old_;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

} // namespace apptest
