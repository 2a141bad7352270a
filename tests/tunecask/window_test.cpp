// The database window, offscreen: scan, grid, sort, locate, play, open in
// scorvexw, refresh, and the table kept from one run to the next.
#include "fixture.h"

#include "scan.h"
#include "tablexml.h"
#include "tcmain.h"

#include "platform/cp932.h"
#include "platform/desktopentry.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "testutil.h"

#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace tunecask;
using testutil::TempDir;

// Fontconfig keeps its font cache until the process ends (nothing calls
// FcFini); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

struct RecordingLauncher : Launcher {
    std::vector<std::string> opened;
    std::string program;
    std::vector<std::string> arguments;
    bool openWithDesktop(const std::string& path, std::string*) override
    {
        opened.push_back(path);
        return true;
    }
    bool startProgram(const std::string& p, const std::vector<std::string>& a, std::string*) override
    {
        program = p;
        arguments = a;
        return true;
    }
};

QString Cell(TForm1& form, int row, int column)
{
    QAbstractItemModel* m = form.DBGrid1->model();
    return m->data(m->index(row, column), Qt::DisplayRole).toString();
}

int RowOf(TForm1& form, const std::string& filename)
{
    for (int r = 0; r < form.DBGrid1->model()->rowCount(); ++r)
        if (Cell(form, r, MusicTableModel::FilenameColumn) == QString::fromStdString(filename))
            return r;
    return -1;
}

class Window : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        settings = dir.path() + "/settings/";
        program = dir.path() + "/program";
        ::mkdir(settings.c_str(), 0777);
        ::mkdir(program.c_str(), 0777);
        options.settingsFolder = settings;
        options.programFolder = program;
        options.converter = TonepadConverter(dir.file("no-library/libtonepad.so"));
        options.launcher = &launcher;
        options.startFolder = dir.path();
    }

    TempDir dir;
    std::string settings;
    std::string program;
    RecordingLauncher launcher;
    FormOptions options;
};

} // namespace

TEST_F(Window, ScansSortsSearchesStartsAndKeepsTheTable)
{
    std::string music = fixture::WriteTree(dir.path(), "RCP");
    std::string m = music + "/";
    std::string a = m + "a.mid";
    {
        TForm1 form(options);
        EXPECT_EQ(form.windowTitle(), "MidiFile DB");
        EXPECT_EQ(form.FileRecMemo->toPlainText(), "*.mid\n*.rcp\n*.r36\n*.g18\n*.g36");
        form.setScanFolder(QString::fromStdString(music));
        form.SearchBtn->click();
        EXPECT_EQ(form.statusBar()->currentMessage(), "search result : 9 files");
        ASSERT_EQ(form.DBGrid1->model()->rowCount(), 9);

        QStringList headers;
        for (int c = 0; c < MusicTableModel::ColumnCount; ++c)
            headers << form.DBGrid1->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(headers.join(','), QString::fromUtf8("key,拍子,tempo,filename,title,comment,path"));
        EXPECT_GE(form.DBGrid1->columnWidth(MusicTableModel::RhythmColumn), 32);
        EXPECT_GE(form.DBGrid1->columnWidth(MusicTableModel::TempoColumn), 40);
        EXPECT_EQ(form.DBGrid1->columnWidth(MusicTableModel::FilenameColumn), 100);

        // Sorted by name at start.
        EXPECT_EQ(Cell(form, 0, MusicTableModel::FilenameColumn), ".hidden.mid");
        int rowA = RowOf(form, "a.mid");
        ASSERT_GE(rowA, 0);
        EXPECT_EQ(Cell(form, rowA, MusicTableModel::RhythmColumn), "4/4");
        EXPECT_EQ(Cell(form, rowA, MusicTableModel::KeyColumn), "C");
        EXPECT_EQ(Cell(form, rowA, MusicTableModel::TempoColumn), "120");
        EXPECT_EQ(Cell(form, rowA, MusicTableModel::PathColumn), QString::fromStdString(m));
        EXPECT_EQ(Cell(form, RowOf(form, "nometre.mid"), MusicTableModel::RhythmColumn), "4/4")
            << "no time signature: the format's default";
        EXPECT_EQ(Cell(form, RowOf(form, "c.mid"), MusicTableModel::TitleColumn), QString::fromUtf8("ピアノ・ソナタ"));

        // Sorting by extension puts the RCP file last.
        form.SortType->button(2)->click();
        EXPECT_EQ(Cell(form, 8, MusicTableModel::FilenameColumn), "song.rcp");
        EXPECT_EQ(Cell(form, 0, MusicTableModel::FilenameColumn), ".hidden.mid");
        form.SortType->button(1)->click();
        EXPECT_EQ(Cell(form, 8, MusicTableModel::FilenameColumn), "long.mid") << "the deepest folder last";

        // Locate, from the first record.
        form.setCurrentPosition(0);
        form.Edit1->setText("PIANO");
        form.LocateBtn->click();
        ASSERT_NE(form.currentRecord(), nullptr);
        EXPECT_EQ(form.currentRecord()->title, "Piano Sonata");

        // Play with the desktop's program; open in scorvexw with the path
        // as the one argument, whatever characters it holds.
        form.PlayBtn->click();
        EXPECT_EQ(launcher.opened, std::vector<std::string>{a});
        form.SVXBtn->click();
        EXPECT_EQ(launcher.program, program + "/scorvexw");
        EXPECT_EQ(launcher.arguments, std::vector<std::string>{a});

        // A click on a record moves the folder list to the record's folder.
        form.setScanFolder(QString::fromStdString(dir.path()));
        form.DBGrid1CellClick(form.DBGrid1->model()->index(RowOf(form, "c.mid"), 0));
        EXPECT_EQ(form.scanFolder(), QString::fromStdString(m + "sub"));

        // The comment is the user's to edit, the rest is not.
        QAbstractItemModel* model = form.DBGrid1->model();
        int row = RowOf(form, "a.mid");
        EXPECT_TRUE(model->flags(model->index(row, MusicTableModel::CommentColumn)) & Qt::ItemIsEditable);
        EXPECT_FALSE(model->flags(model->index(row, MusicTableModel::TitleColumn)) & Qt::ItemIsEditable);
        EXPECT_TRUE(model->setData(model->index(row, MusicTableModel::CommentColumn), QString::fromUtf8("発表会")));
        EXPECT_EQ(form.table().find(m, "a.mid")->comment, "発表会");

        // A file that is gone is not handed to the desktop; the user is told.
        ::chmod((m + "locked.mid").c_str(), 0600);
        std::remove((m + "broken.mid").c_str());
        form.setCurrentPosition(static_cast<size_t>(RowOf(form, "broken.mid")));
        platform::ScriptedMessages boxes;
        form.PlayBtn->click();
        EXPECT_EQ(launcher.opened.size(), 1u);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("broken.mid cannot be played"), std::string::npos);
        boxes.clear();

        // Refresh lists and drops both missing files.
        std::remove((m + "sub/c.mid").c_str());
        form.BitBtn1->click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].text),
                  "Delete\n\n" + m + "broken.mid\n" + m + "sub/c.mid\n");
        EXPECT_EQ(boxes.shown()[0].caption, "TUNECASK");
        EXPECT_EQ(form.DBGrid1->model()->rowCount(), 7);
        boxes.clear();
        form.BitBtn1->click();
        EXPECT_TRUE(boxes.shown().empty()) << "nothing missing: no message";

        EXPECT_TRUE(form.close());
    }
    // The next run finds the table in the settings folder.
    ASSERT_TRUE(platform::FileExists(settings + "tunecask.xml"));
    TForm1 again(options);
    EXPECT_EQ(again.table().size(), 7u);
    EXPECT_EQ(again.table().find(m, "a.mid")->comment, "発表会");
    EXPECT_EQ(again.table().find(m, "c.mid"), nullptr);
}

TEST_F(Window, AScanGoesPastFilesItCannotReadAndListsThemOnceAtItsEnd)
{
    const std::string music = dir.path() + "/music";
    ::mkdir(music.c_str(), 0777);
    fixture::WriteSong(music + "/good.mid", {"Good", 100, 4, 4, 0, false});
    testutil::WriteFile(music + "/good.rcp", "RCP");
    testutil::WriteFile(music + "/bad1.rcp", "RCP");
    testutil::WriteFile(music + "/bad2.g36", "G36");
    // A converter that fails as the library does on a screen: it says why in
    // a box of its own, which waits for the user. Here the user answers a
    // box still up after a thousand passes of its loop, however long they
    // take: one the scan closes has gone at the first.
    int conversions = 0;
    bool boxWaited = false;
    options.converter = [&](const std::string& in, const std::string& out, std::string& reason) {
        ++conversions;
        if (in.find("/bad") == std::string::npos) {
            fixture::WriteSong(out, {"Converted", 90, 3, 4, 0, false});
            return;
        }
        QMessageBox box;
        box.setText(QString::fromStdString("Not Loaded " + in + "."));
        int passes = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, &box, [&] {
            if (++passes < 1000)
                return;
            user.stop();
            boxWaited = true;
            box.accept();
        });
        user.start(0);
        box.exec();
        reason = "Not Loaded " + in + ".";
    };
    platform::ScriptedMessages boxes;
    TForm1 form(options);
    form.setScanFolder(QString::fromStdString(music));
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        boxes.clear();
        form.SearchBtn->click();
        EXPECT_FALSE(boxWaited) << "the scan waited on a box";
        EXPECT_EQ(form.table().size(), 4u) << "every file has its record";
        ASSERT_EQ(boxes.shown().size(), 1u) << "one list at the end";
        const std::string m = music + "/";
        // Scanned again, their rows keep what the first scan had of them.
        EXPECT_EQ(boxes.shown()[0].text, "2 files could not be read:\n" + m + "bad1.rcp: Not Loaded " + m +
                                             "bad1.rcp.\n" + m + "bad2.g36: Not Loaded " + m + "bad2.g36." +
                                             (scan == 0 ? "" : "\n\nFiles that were in the table before keep what "
                                                               "was read of them then; their rows are marked."));
    }
    EXPECT_EQ(conversions, 6);
    EXPECT_EQ(Cell(form, RowOf(form, "good.rcp"), MusicTableModel::TitleColumn), "Converted");
}

// A rescan that cannot read files it read before: their rows keep what was
// read then, are marked, and the list at the end names each file with why;
// a later scan that reads them again clears the marks.
TEST_F(Window, ARescanKeepsAndMarksTheRowsOfFilesItCanNoLongerRead)
{
    const std::string music = dir.path() + "/music";
    const std::string m = music + "/";
    ::mkdir(music.c_str(), 0777);
    const fixture::Song nocturne{"Nocturne", 72, 3, 4, -3, false};
    for (const char* name : {"good.mid", "cut.mid", "locked.mid", "gone.mid"})
        fixture::WriteSong(m + name, nocturne);
    platform::ScriptedMessages boxes;
    TForm1 form(options);
    form.setScanFolder(QString::fromStdString(music));
    form.SearchBtn->click();
    ASSERT_TRUE(boxes.shown().empty());
    ASSERT_EQ(form.table().size(), 4u);

    const smfbuild::Bytes bytes = fixture::SongBytes(nocturne);
    testutil::WriteFile(m + "cut.mid", std::string(bytes.begin(), bytes.begin() + 40));
    ::chmod((m + "locked.mid").c_str(), 0);
    std::remove((m + "gone.mid").c_str());
    {
        testutil::WithoutFileRights rights;
        ASSERT_TRUE(rights.active());
        form.SearchBtn->click();
    }
    ::chmod((m + "locked.mid").c_str(), 0600);
    EXPECT_EQ(form.table().size(), 4u);
    QAbstractItemModel* model = form.DBGrid1->model();
    for (const char* name : {"good.mid", "cut.mid", "locked.mid", "gone.mid"}) {
        SCOPED_TRACE(name);
        const int row = RowOf(form, name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(Cell(form, row, MusicTableModel::TitleColumn), QStringLiteral("Nocturne"));
        EXPECT_EQ(Cell(form, row, MusicTableModel::KeyColumn), QStringLiteral("Eb"));
        EXPECT_EQ(Cell(form, row, MusicTableModel::RhythmColumn), QStringLiteral("3/4"));
        EXPECT_EQ(Cell(form, row, MusicTableModel::TempoColumn), QStringLiteral("72"));
        const bool marked = std::string(name) != "good.mid";
        EXPECT_EQ(model->data(model->index(row, MusicTableModel::TitleColumn), Qt::ForegroundRole).isValid(), marked);
        EXPECT_EQ(model->data(model->index(row, MusicTableModel::TitleColumn), Qt::ToolTipRole)
                      .toString()
                      .contains(QStringLiteral("Not read in the last scan")),
                  marked);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].text),
              "3 files could not be read:\n" + m + "cut.mid: This MIDI file is damaged: track 0 runs past the end of the file (its chunk gives 55 "
                  "bytes, the file holds 18); its header counts 2 tracks and it holds 1. No note of it can be read.\n" +
                  m +
                  "locked.mid: cannot be opened: Permission denied\n" + m +
                  "gone.mid: no longer there (Refresh removes its row)\n\n"
                  "Files that were in the table before keep what was read of them then; their rows are marked.");

    boxes.clear();
    fixture::WriteSong(m + "cut.mid", nocturne);
    form.BitBtn1->click(); // Refresh: the row of the file that is gone goes
    form.SearchBtn->click();
    EXPECT_EQ(form.table().size(), 3u);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_FALSE(model->data(model->index(row, 0), Qt::ForegroundRole).isValid()) << row;
    ASSERT_EQ(boxes.shown().size(), 1u) << "only Refresh's list";
}

// What a scan found wrong with a file stays with its row: the table opened
// again shows red every row that was red when it was closed, with the same
// reason, however the file failed (a new file cut short, an RCP file that
// cannot be converted, a file read before and cut since, a file gone). A
// scan of another folder leaves the marks; a scan that reads a file whole
// clears its mark, for good.
TEST_F(Window, WhatAScanCouldNotReadStaysMarkedWhenTheTableIsOpenedAgain)
{
    const std::string music = dir.path() + "/music";
    const std::string m = music + "/";
    const std::string other = dir.path() + "/other";
    ::mkdir(music.c_str(), 0777);
    ::mkdir(other.c_str(), 0777);
    const fixture::Song nocturne{"Nocturne", 72, 3, 4, -3, false};
    const smfbuild::Bytes bytes = fixture::SongBytes(nocturne);
    const std::string cut(bytes.begin(), bytes.begin() + 40);
    for (const char* name : {"good.mid", "recut.mid", "gone.mid"})
        fixture::WriteSong(m + name, nocturne);
    fixture::WriteSong(other + "/elsewhere.mid", nocturne);
    // The tip of every red row by file name; a red row says why, and only
    // a red row does.
    auto marks = [](TForm1& form) {
        std::map<std::string, std::string> red;
        QAbstractItemModel* model = form.DBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, MusicTableModel::TitleColumn);
            const QString tip = model->data(cell, Qt::ToolTipRole).toString();
            const bool marked = model->data(cell, Qt::ForegroundRole).isValid();
            EXPECT_EQ(tip.contains(QStringLiteral("Not read in the last scan: ")), marked) << row;
            if (marked)
                red[Cell(form, row, MusicTableModel::FilenameColumn).toStdString()] = tip.toStdString();
        }
        return red;
    };
    const std::vector<std::string> damaged = {"cut.mid", "gone.mid", "recut.mid", "song.rcp"};
    auto names = [](const std::map<std::string, std::string>& red) {
        std::vector<std::string> v;
        for (const auto& [name, tip] : red)
            v.push_back(name);
        return v;
    };
    platform::ScriptedMessages boxes;
    std::map<std::string, std::string> before;
    {
        TForm1 form(options);
        form.setScanFolder(QString::fromStdString(music));
        form.SearchBtn->click();
        ASSERT_TRUE(marks(form).empty());
        testutil::WriteFile(m + "cut.mid", cut);
        testutil::WriteFile(m + "song.rcp", "RCP");
        testutil::WriteFile(m + "recut.mid", cut);
        std::remove((m + "gone.mid").c_str());
        form.SearchBtn->click();
        before = marks(form);
        ASSERT_EQ(names(before), damaged);
        EXPECT_TRUE(form.close());
    }
    TForm1 again(options);
    EXPECT_EQ(marks(again), before) << "the table opened again";

    again.setScanFolder(QString::fromStdString(other));
    again.SearchBtn->click();
    EXPECT_EQ(marks(again), before) << "a scan of another folder";

    fixture::WriteSong(m + "recut.mid", nocturne);
    again.setScanFolder(QString::fromStdString(music));
    again.SearchBtn->click();
    const std::vector<std::string> stillDamaged = {"cut.mid", "gone.mid", "song.rcp"};
    EXPECT_EQ(names(marks(again)), stillDamaged) << "the file read whole again";
    EXPECT_TRUE(again.close());
    TForm1 third(options);
    EXPECT_EQ(names(marks(third)), stillDamaged);
}

TEST_F(Window, PlayOpensASongThroughScorvexwsDesktopEntryOrSaysWhyNot)
{
    // A desktop of the test's own: scorvexw's real desktop entry (its
    // program in a folder whose name needs quoting) in the data folder, made
    // the handler of MIDI files; no other application is installed.
    const std::string programs = dir.path() + "/my programs";
    ::mkdir(programs.c_str(), 0777);
    // Each start adds its argument count and arguments to the file.
    const std::string out = dir.file("args.txt");
    testutil::WriteFile(programs + "/scorvexw", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + out + "'\n");
    ::chmod((programs + "/scorvexw").c_str(), 0755);
    const std::string data = dir.path() + "/data", config = dir.path() + "/config", shared = dir.path() + "/share";
    ::mkdir(config.c_str(), 0777);
    ::mkdir(shared.c_str(), 0777);
    ASSERT_EQ(::symlink("/usr/share/mime", (shared + "/mime").c_str()), 0); // the types, not the applications
    std::string error;
    ASSERT_TRUE(platform::WriteAssociation(data + "/applications/scorvexw.desktop", programs + "/scorvexw", &error))
        << error;
    testutil::WriteFile(config + "/mimeapps.list", "[Default Applications]\naudio/midi=scorvexw.desktop\n");
    testutil::ScopedEnv dataHome("XDG_DATA_HOME", data), dataDirs("XDG_DATA_DIRS", shared);
    testutil::ScopedEnv configHome("XDG_CONFIG_HOME", config), configDirs("XDG_CONFIG_DIRS", dir.file("no-config"));

    const std::string music = dir.path() + "/music";
    ::mkdir(music.c_str(), 0777);
    const std::string song = music + "/It's a \"song\" $HOME.mid";
    fixture::WriteSong(song, {"Song", 100, 4, 4, 0, false});
    testutil::WriteFile(music + "/tune.rcp", std::string(64, '\x01'));

    options.launcher = nullptr; // the real one
    platform::ScriptedMessages boxes;
    TForm1 form(options);
    form.setScanFolder(QString::fromStdString(music));
    form.SearchBtn->click();
    ASSERT_EQ(form.table().size(), 2u);
    // The RCP file cannot be converted here (no library): the scan says so at its end.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("1 file could not be read:\n" + music + "/tune.rcp: ", 0), 0u);
    boxes.clear();
    form.setCurrentPosition(static_cast<size_t>(RowOf(form, "It's a \"song\" $HOME.mid")));
    form.PlayBtn->click();
    const std::string started = "1\n" + song + "\n";
    testutil::WaitUntil([&] { return testutil::ReadFile(out).size() >= started.size(); });
    EXPECT_EQ(testutil::ReadFile(out), started) << "scorvexw started with the song";
    EXPECT_TRUE(boxes.shown().empty());

    // A type that no program opens: the user is told, nothing starts. The
    // song is played once more after it: when its start is written, the
    // file holds no other.
    form.setCurrentPosition(static_cast<size_t>(RowOf(form, "tune.rcp")));
    form.PlayBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("tune.rcp cannot be played: no program is set to open files of type"),
              std::string::npos)
        << boxes.shown()[0].text;
    boxes.clear();
    form.setCurrentPosition(static_cast<size_t>(RowOf(form, "It's a \"song\" $HOME.mid")));
    form.PlayBtn->click();
    testutil::WaitUntil([&] { return testutil::ReadFile(out).size() >= 2 * started.size(); });
    EXPECT_EQ(testutil::ReadFile(out), started + started) << "only the song was started";
    EXPECT_TRUE(boxes.shown().empty());

    // A program that cannot be started: told as well.
    boxes.clear();
    options.programFolder = dir.file("nowhere");
    TForm1 other(options);
    other.setScanFolder(QString::fromStdString(music));
    other.SearchBtn->click();
    boxes.clear();
    other.setCurrentPosition(0);
    other.SVXBtn->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("cannot be opened in scorvexw"), std::string::npos) << boxes.shown()[0].text;
    form.close();
    other.close();
}

TEST_F(Window, ScorvexwGetsTheNameAsOneArgumentNeverThroughAShell)
{
    // A stand-in scorvexw that writes its argument count and arguments.
    std::string out = dir.file("args.txt");
    testutil::WriteFile(program + "/scorvexw", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + out + "'\n");
    ::chmod((program + "/scorvexw").c_str(), 0755);
    std::string music = dir.path() + "/music";
    ::mkdir(music.c_str(), 0777);
    std::string name = "a\"; touch pwned; echo \"$(id) 'x' `y`.mid";
    fixture::WriteSong(music + "/" + name, {"Odd name", 100, 4, 4, 0, false});

    options.launcher = nullptr; // the real one
    TForm1 form(options);
    form.setScanFolder(QString::fromStdString(music));
    form.SearchBtn->click();
    ASSERT_EQ(form.table().size(), 1u);
    form.setCurrentPosition(0);
    form.SVXBtn->click();
    const std::string started = "1\n" + music + "/" + name + "\n";
    testutil::WaitUntil([&] { return testutil::ReadFile(out).size() >= started.size(); });
    EXPECT_EQ(testutil::ReadFile(out), started);
    EXPECT_FALSE(platform::FileExists(dir.file("pwned")));
    EXPECT_FALSE(platform::FileExists(music + "/pwned"));
    EXPECT_FALSE(platform::FileExists("pwned"));
    form.close();
}

TEST_F(Window, UnreadableTableIsKeptAsideAndReported)
{
    testutil::WriteFile(settings + "tunecask.xml", "<DATAPACKET><ROWDATA><ROW index=");
    platform::ScriptedMessages boxes;
    TForm1 form(options);
    ASSERT_EQ(boxes.shown().size(), 1u);
    std::string text = platform::Cp932ToUtf8(boxes.shown()[0].text);
    EXPECT_NE(text.find("cannot be read"), std::string::npos) << text;
    EXPECT_TRUE(form.table().empty());
    int kept = 0;
    for (auto& e : std::filesystem::directory_iterator(settings)) {
        std::string name = e.path().filename().string();
        if (name != "tunecask.xml" && name.rfind("tunecask.", 0) == 0) {
            ++kept;
            EXPECT_EQ(testutil::ReadFile(e.path().string()), "<DATAPACKET><ROWDATA><ROW index=");
            EXPECT_NE(text.find(name), std::string::npos) << "the message names the kept file";
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(form.close());
    MusicTable t;
    EXPECT_EQ(LoadTableFile(settings + "tunecask.xml", t), LoadResult::Loaded);
}

TEST_F(Window, ATableFileThatIsAFifoIsNeitherOpenedNorMovedNorReplacedUnasked)
{
    testutil::Fifo fifo(settings + "tunecask.xml");
    ASSERT_TRUE(fifo.made());
    platform::ScriptedMessages boxes;
    TForm1 form(options); // starts: the FIFO blocks nothing
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string text = platform::Cp932ToUtf8(boxes.shown()[0].text);
    EXPECT_NE(text.find("is a FIFO, not a regular file"), std::string::npos) << text;
    EXPECT_TRUE(form.table().empty());
    EXPECT_FALSE(fifo.opened());
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(settings))
        files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"tunecask.xml"}) << "nothing set aside";
    // Closed without the user's agreement, the FIFO stays.
    boxes.answer(platform::MsgAnswer::No);
    EXPECT_TRUE(form.close());
    struct stat st {};
    ASSERT_EQ(::stat(fifo.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Window, AFailedSaveKeepsTheWindowOpenUnlessTheUserLetsGo)
{
    TForm1 form(options);
    ::mkdir((settings + "tunecask.xml").c_str(), 0777); // nothing can replace a folder
    platform::ScriptedMessages boxes;
    boxes.answer(platform::MsgAnswer::Ok);
    boxes.answer(platform::MsgAnswer::No);
    EXPECT_FALSE(form.close());
    ASSERT_EQ(boxes.shown().size(), 2u); // the failure, then the question
    EXPECT_NE(boxes.shown()[0].text.find("cannot be saved"), std::string::npos);
    boxes.answer(platform::MsgAnswer::Ok);
    boxes.answer(platform::MsgAnswer::Yes);
    EXPECT_TRUE(form.close());
    ::rmdir((settings + "tunecask.xml").c_str());
}

TEST_F(Window, AScannedFolderShowsItsRowsInFolderOrderWithTheComment)
{
    // A small library of songs, as a user's folder might hold.
    std::string lib = dir.path() + "/Music";
    ::mkdir(lib.c_str(), 0777);
    ::mkdir((lib + "/Classics").c_str(), 0777);
    ::mkdir((lib + "/練習曲").c_str(), 0777);
    fixture::WriteSong(lib + "/Classics/moonlight.mid", {"Piano Sonata No. 14", 54, 4, 4, 4, true});
    fixture::WriteSong(lib + "/Classics/minuet.mid", {"Minuet in G", 112, 3, 4, 1, false});
    fixture::WriteSong(lib + "/Classics/canon.mid", {"Canon in D", 60, 4, 4, 2, false});
    fixture::WriteSong(lib + "/Classics/GYMNOP1.MID", {"Gymnopedie No. 1", 72, 3, 4, 2, false});
    fixture::WriteSong(lib + "/練習曲/etude01.mid", {"エチュード 第1番", 96, 2, 4, -3, false});
    fixture::WriteSong(lib + "/練習曲/etude02.mid", {"エチュード 第2番", 132, 6, 8, -1, true});
    fixture::WriteSong(lib + "/練習曲/scale.mid", {"", 120, 0, 4, 0, false, false});
    fixture::WriteSong(lib + "/jig.mid", {"Irish Jig", 150, 6, 8, 2, false});
    fixture::WriteSong(lib + "/blues.mid", {"Twelve Bar Blues", 88, 12, 8, -3, false});
    testutil::WriteFile(lib + "/old_song.rcp", "RCP");

    TForm1 form(options);
    form.setScanFolder(QString::fromStdString(lib));
    form.SearchBtn->click();
    MusicRecord canon = *form.table().find(lib + "/Classics/", "canon.mid");
    canon.comment = "wedding";
    form.table().update(canon);
    form.SortType->button(1)->click();
    form.setCurrentPosition(3);
    form.show();
    QCoreApplication::processEvents();
    // Every file a row, sorted by folder and then by name (letters in
    // either case alike), the comment in its row, the fourth row current.
    const std::vector<std::string> want = {
        "Eb|12/8|88|blues.mid|Twelve Bar Blues||/",
        "D|6/8|150|jig.mid|Irish Jig||/",
        "|0/0|0|old_song.rcp|||/",
        "D|4/4|60|canon.mid|Canon in D|wedding|/Classics/",
        "D|3/4|72|GYMNOP1.MID|Gymnopedie No. 1||/Classics/",
        "G|3/4|112|minuet.mid|Minuet in G||/Classics/",
        "C#m|4/4|54|moonlight.mid|Piano Sonata No. 14||/Classics/",
        "Eb|2/4|96|etude01.mid|エチュード 第1番||/練習曲/",
        "Dm|6/8|132|etude02.mid|エチュード 第2番||/練習曲/",
        "|4/4|120|scale.mid|||/練習曲/",
    };
    std::vector<std::string> rows;
    for (int r = 0; r < form.DBGrid1->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < MusicTableModel::ColumnCount; ++c)
            cells << Cell(form, r, c);
        const QString path = cells.takeLast();
        cells << (path.startsWith(QString::fromStdString(lib)) ? path.mid(static_cast<int>(lib.size())) : path);
        rows.push_back(cells.join('|').toStdString());
    }
    EXPECT_EQ(rows, want);
    EXPECT_EQ(form.DBGrid1->currentIndex().row(), 3);
    EXPECT_EQ(form.currentRecord()->filename, "canon.mid");
    // The rows are on the screen, not only in the model.
    const QRect shown = form.DBGrid1->viewport()->rect();
    for (int r : {0, 3, 9}) {
        EXPECT_TRUE(shown.contains(form.DBGrid1->visualRect(form.DBGrid1->model()->index(r, 0)))) << "row " << r;
    }
    QPixmap shot = form.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 548);
    EXPECT_GE(shot.height(), 513);
    // Not a blank picture: the grid's text and lines give many colours.
    QImage img = shot.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3) {
        for (int x = 0; x < img.width(); x += 3)
            colours.insert(img.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 8);
    if (const char* out = std::getenv("TUNECASK_SCREENSHOT")) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(out), "PNG")) << out;
    }
    form.close();
}
