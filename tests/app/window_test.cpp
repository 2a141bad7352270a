// The main window, offscreen: opening a song through the menu, saving it
// with its backup, adding and appending files, failed writes, the filter
// keys, the command line and its messages, dropped files, menu states,
// recent files, the file association and the background picture.
#include "appfixture.h"
#include "jpegfixture.h"

#include "app/dialogs/eventlistwindow.h"
#include "app/mainwindow/cmdline.h"
#include "app/model/smfio.h"
#include "app/widgets/qtext.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/profile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using apptest::ScriptedChooser;
using testutil::ReadFile;
using testutil::WriteFile;

// Fontconfig keeps its font cache until the process ends (nothing calls
// FcFini); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

const char kStamp[] = "20120305090702";

std::time_t FixedClock()
{
    std::tm tm{};
    tm.tm_year = 112;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 7;
    tm.tm_sec = 2;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A child window that counts its refreshes (and, when given a counter,
// its closes).
class Probe : public TMyForm {
public:
    explicit Probe(bool score = false, int* closes = nullptr) : score_(score), closes_(closes) {}
    void RefreshSong() override { ++refreshes; }
    bool IsScoreView() const override { return score_; }
    int refreshes = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (closes_)
            ++*closes_;
        TMyForm::closeEvent(e);
    }

private:
    bool score_;
    int* closes_;
};

// A main window whose score windows are probes and whose printing is
// counted, for the command-line print.
class PrintingEditor : public TSmfEditor {
public:
    using TSmfEditor::TSmfEditor;
    int printed = 0;
    int madeFor = -1;
    int closes = 0; // of the score windows made

protected:
    TMyForm* CreateStuffChild(int index) override
    {
        madeFor = index;
        return new Probe(true, &closes);
    }
    bool PrintStuffChild(TMyForm* w) override
    {
        ++printed;
        return w->IsScoreView() && w->Tag == 0;
    }
};

std::vector<std::string> TrackList(const TSmfEditor& e)
{
    return apptest::Lines(*e.ListBox1);
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class Window : public apptest::TwoSongsTest {
protected:
    template <class Editor = TSmfEditor>
    std::unique_ptr<Editor> Make(std::vector<std::string> args = {}, bool tonepad = false)
    {
        TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
        o.arguments = std::move(args);
        if (tonepad)
            o.tonepadLibrary = FAKE_TONEPAD;
        o.clock = FixedClock;
        return std::make_unique<Editor>(o);
    }

    void Open(TSmfEditor& e, const std::string& path) { apptest::OpenThroughMenu(e, chooser, path); }

    // How many of the boxes shown, from the one numbered `from`, say `text`.
    int BoxesSaying(const std::string& text, size_t from = 0) const
    {
        int n = 0;
        for (size_t i = from; i < boxes.shown().size(); ++i)
            n += platform::Cp932ToUtf8(boxes.shown()[i].text).find(text) != std::string::npos;
        return n;
    }

    std::string Ini(const std::string& key)
    {
        platform::IniFile ini(home.settings().GetIniFileName());
        return ini.getString("Scorvex", key, "(missing)");
    }
};

TEST_F(Window, OpenSaveAddAndAppendThroughTheMenu)
{
    auto e = Make();
    EXPECT_EQ(e->windowTitle(), QStringLiteral("SCORVEX for Windows 8.0C "));
    EXPECT_EQ(e->StatusBar->currentMessage(), QStringLiteral("ＳＭＦを選択してください。"));
    EXPECT_FALSE(e->Item("FileAddItem")->isEnabled());
    EXPECT_FALSE(e->Item("FileSaveItem")->isEnabled());

    Open(*e, twinkle);
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(chooser.requests[0].title, QStringLiteral("MIDIファイルの選択"));
    EXPECT_EQ(chooser.requests[0].folder, home.settings().GetSampleFolder()); // no folder recorded yet
    ASSERT_NE(e->Song(), nullptr);
    EXPECT_EQ(e->CurrentFileName(), twinkle);
    int tracks = e->Song()->trackCount;
    std::vector<std::string> list = TrackList(*e);
    ASSERT_EQ(static_cast<int>(list.size()), tracks);
    EXPECT_EQ(list[0].rfind("Tr.0 ", 0), 0u) << list[0];
    EXPECT_EQ(e->ListBox1->currentRow(), 0); // the full score's entry was chosen
    EXPECT_EQ(e->StatusBar->currentMessage(), QStringLiteral("トラック(Listbox)を選択（クリック）してください。"));
    for (const char* item : {"FileAddItem", "FileMedleyItem", "Edit1", "play", "FileSaveItem", "FileSaveAsItem"})
        EXPECT_TRUE(e->Item(item)->isEnabled()) << item;
    EXPECT_TRUE(e->SaveBtn->isEnabled());
    EXPECT_EQ(Ini("file1"), twinkle);
    EXPECT_EQ(Ini("dir"), songs);

    // Save over the file: the backup keeps the old bytes.
    const std::string original = ReadFile(twinkle);
    chooser.answers.push_back(twinkle);
    e->Item("FileSaveItem")->trigger();
    ASSERT_EQ(chooser.requests.size(), 2u);
    EXPECT_TRUE(chooser.requests[1].save);
    EXPECT_EQ(chooser.requests[1].title, QStringLiteral("MIDIファイルの保存"));
    EXPECT_EQ(chooser.requests[1].fileName, twinkle);
    std::string backup = songs + "twinkle." + kStamp + ".mid";
    EXPECT_EQ(ReadFile(backup), original);
    EXPECT_TRUE(boxes.shown().empty());
    // The bar tells the save is done, not where the writer last was.
    EXPECT_EQ(e->StatusBar->currentMessage(), QStringLiteral("保存しました: ") + QString::fromStdString(twinkle));

    // Add the tracks of another file: listed under their numbers, and the
    // children refresh.
    auto* probe = new Probe;
    e->AddChild(probe);
    chooser.answers.push_back(ode);
    e->Item("FileAddItem")->trigger();
    int added = e->Song()->trackCount - tracks;
    EXPECT_GT(added, 0);
    ASSERT_EQ(e->ListBox1->count(), tracks + added);
    EXPECT_EQ(TrackList(*e).back(), "Tr." + std::to_string(tracks + added - 1) + " " +
                                        platform::Cp932ToUtf8(e->Song()->TrackAt(tracks + added - 1)->name));
    EXPECT_EQ(probe->refreshes, 1);

    // Append a file behind the song: the children refresh.
    TTRACK* first = e->Song()->TrackAt(0);
    uint32_t endBefore = first->LastEvent()->tick;
    chooser.answers.push_back(twinkle);
    e->Item("FileMedleyItem")->trigger();
    EXPECT_GT(e->Song()->TrackAt(0)->LastEvent()->tick, endBefore);
    EXPECT_EQ(probe->refreshes, 2);

    // Neither changed the file a save writes.
    EXPECT_EQ(e->CurrentFileName(), twinkle);
    chooser.answers.push_back(twinkle);
    e->Item("FileSaveItem")->trigger();
    EXPECT_EQ(chooser.requests.back().fileName, twinkle);
    EXPECT_EQ(ReadFile(backup), original); // the backup of that second is not replaced
    EXPECT_EQ(Ini("file1"), twinkle);      // add and append leave the recent files alone
}

// A folder at the backup's name: the save is refused, said in a box and in
// the bar, and the file stays as it was; never "saved" without a backup.
TEST_F(Window, ASaveWhoseBackupNameIsAFolderIsRefusedAndSaid)
{
    auto e = Make();
    Open(*e, twinkle);
    ASSERT_NE(e->Song(), nullptr);
    const std::string original = ReadFile(twinkle);
    const std::string backup = songs + "twinkle." + kStamp + ".mid";
    std::filesystem::create_directory(backup);
    boxes.clear();
    chooser.answers.push_back(twinkle);
    e->Item("FileSaveItem")->trigger();
    EXPECT_TRUE(ReadFile(twinkle) == original);
    EXPECT_TRUE(std::filesystem::is_directory(backup));
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string told = platform::Cp932ToUtf8(boxes.shown()[0].text);
    EXPECT_NE(told.find("保存できませんでした"), std::string::npos) << told;
    EXPECT_NE(told.find(backup + " is a folder"), std::string::npos) << told;
    EXPECT_EQ(e->StatusBar->currentMessage(), QStringLiteral("保存できませんでした: ") + QString::fromStdString(twinkle));
}

TEST_F(Window, AFailedSaveIsReportedAndLeavesTheFile)
{
    auto e = Make();
    WriteFile(songs + "old.mid", "OLD");
    Open(*e, twinkle);
    ASSERT_NE(e->Song(), nullptr);
    chooser.answers.push_back(songs + "old.mid");
    {
        apptest::FileSizeLimit limit(64);
        e->Item("FileSaveAsItem")->trigger();
    }
    EXPECT_EQ(ReadFile(songs + "old.mid"), "OLD");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find("保存できませんでした"), std::string::npos);
    EXPECT_NE(e->Song(), nullptr);
    // A file that cannot be read keeps the song that is open.
    TSONG* before = e->Song();
    boxes.clear();
    Open(*e, songs + "missing.mid");
    EXPECT_EQ(e->Song(), before);
    EXPECT_EQ(e->CurrentFileName(), twinkle);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(Window, SaveAsProposesTheSongNowOpen)
{
    auto e = Make();
    Open(*e, twinkle);
    chooser.answers.push_back(twinkle);
    e->Item("FileSaveItem")->trigger();
    ASSERT_EQ(chooser.requests.back().fileName, twinkle);

    // Another song: Save As offers its own name, never the one saved before.
    Open(*e, ode);
    e->Song()->MarkChanged();
    chooser.answers.push_back(std::nullopt);
    e->Item("FileSaveAsItem")->trigger();
    EXPECT_EQ(chooser.requests.back().fileName, ode);
    EXPECT_EQ(chooser.requests.back().folder, songs);
    // Saved under a new name, Save As offers that name next.
    chooser.answers.push_back(songs + "copy.mid");
    e->Item("FileSaveAsItem")->trigger();
    chooser.answers.push_back(std::nullopt);
    e->Item("FileSaveAsItem")->trigger();
    EXPECT_EQ(chooser.requests.back().fileName, songs + "copy.mid");
    boxes.answer(platform::MsgAnswer::No);
}

TEST_F(Window, ANameWithALineBreakAddsNothingToTheSettings)
{
    auto e = Make();
    Open(*e, twinkle);
    const std::string odd = songs + "a\n[Section]\nKey=1\nb.mid";
    std::filesystem::copy_file(twinkle, odd);
    Open(*e, odd);
    ASSERT_NE(e->Song(), nullptr);
    EXPECT_EQ(e->CurrentFileName(), odd) << "opened all the same";
    e->close();
    platform::IniFile ini(home.settings().GetIniFileName());
    EXPECT_FALSE(ini.hasSection("Section"));
    EXPECT_FALSE(ini.get("Scorvex", "Key"));
    EXPECT_EQ(Ini("file1"), twinkle) << "left out of the recent files";
    EXPECT_EQ(ReadFile(home.settings().GetIniFileName()).find("Key=1"), std::string::npos);
    // The menu shows it nowhere either.
    EXPECT_EQ(e->Item("RecentFile1")->text(), QStringLiteral("&1 ") + QString::fromStdString(twinkle));
}

TEST_F(Window, ThePlaceReadFromTheSettingsIsOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_TRUE(screen.isValid());
    struct Case {
        const char* what;
        int x, y, w, h;
    } cases[] = {
        {"the largest size", 10, 10, 2147483647, 2147483647},
        {"off the screen", 5000, 5000, 400, 300},
        {"a sliver", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            IniBatch batch(home.settings());
            PutIniInt(home.settings(), INI_REOPEN, 0);
            PutIniInt(home.settings(), INI_WINDOW_X, c.x);
            PutIniInt(home.settings(), INI_WINDOW_Y, c.y);
            PutIniInt(home.settings(), INI_WINDOW_W, c.w);
            PutIniInt(home.settings(), INI_WINDOW_H, c.h);
        }
        auto e = Make();
        const QRect placed(e->pos(), e->size());
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                             << placed.height();
        EXPECT_GE(placed.width(), std::min(kMinWindowWidth, screen.width()));
        EXPECT_GE(placed.height(), std::min(kMinWindowHeight, screen.height()));
        e->close(); // what is saved is what was placed
        EXPECT_LE(GetIniInt(home.settings(), INI_WINDOW_W), screen.width());
        EXPECT_LE(GetIniInt(home.settings(), INI_WINDOW_H), screen.height());
    }
}

TEST(WindowPlacement, InsideTheAvailableScreen)
{
    const QRect screen(0, 30, 1280, 994);
    struct Case {
        QPoint at;
        QSize size;
        QRect placed;
    } cases[] = {
        {{100, 100}, {692, 599}, {100, 100, 692, 599}},
        {{10, 10}, {2147483647, 2147483647}, {0, 30, 1280, 994}},
        {{5000, 5000}, {400, 300}, {880, 724, 400, 300}},
        {{-300, 40}, {400, 300}, {0, 40, 400, 300}},
        {{10, 40}, {1, 1}, {10, 40, kMinWindowWidth, kMinWindowHeight}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacementOnScreen(c.at, c.size, screen), c.placed) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(PlacementOnScreen({5000, 5000}, {9, 9}, QRect()), QRect(5000, 5000, 9, 9)) << "no screen known";
}

TEST_F(Window, ANameThatIsNotUtf8StaysTheBytesItIs)
{
    const std::string name = songs + "\x83\x65\x83\x58\x83\x67.mid"; // テスト in code page 932
    std::filesystem::copy_file(twinkle, name);
    // Dropped: the URL's bytes, not Qt's reading of them.
    auto e = Make();
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromEncoded(QByteArray("file://") + QByteArray::fromStdString(name).toPercentEncoding("/"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.get(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.get(), &drop);
    EXPECT_EQ(e->CurrentFileName(), name);
    ASSERT_NE(e->Song(), nullptr);
    EXPECT_EQ(Ini("file1"), name);
    // Shown readably in the recent files.
    EXPECT_EQ(e->Item("RecentFile1")->text(), QStringLiteral("&1 ") + QString::fromStdString(songs + "テスト.mid"));

    // Chosen in a dialog: Qt hands the name back as it shows it.
    const QString shown = FromNative(name);
    ASSERT_NE(ToNative(shown), name) << "Qt's conversion loses the name";
    EXPECT_EQ(NativePathFromDialog(shown), name);
    EXPECT_EQ(NativePathFromDialog(shown, name), name);
    // A new name in a folder of that kind keeps the folder's bytes.
    const std::string folder = songs + "\x8B\xC8/"; // 曲
    std::filesystem::create_directory(folder);
    EXPECT_EQ(NativePathFromDialog(FromNative(folder) + QStringLiteral("new.mid")), folder + "new.mid");
    EXPECT_EQ(NativePathFromDialog(QString::fromStdString(twinkle)), twinkle);
}

TEST_F(Window, AFifoIsNeitherOpenedNorAddedNorAppended)
{
    testutil::Fifo fifo(songs + "pipe.mid");
    ASSERT_TRUE(fifo.made());
    auto e = Make();
    Open(*e, twinkle);
    const int tracks = e->Song()->trackCount;
    for (const char* item : {"FileOpenItem", "FileAddItem", "FileMedleyItem"}) {
        SCOPED_TRACE(item);
        boxes.clear();
        chooser.answers.push_back(fifo.path());
        e->Item(item)->trigger();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find("FIFO"), std::string::npos);
        EXPECT_EQ(e->CurrentFileName(), twinkle);
        EXPECT_EQ(e->Song()->trackCount, tracks);
    }
    EXPECT_FALSE(fifo.opened());
}

TEST_F(Window, AChangedSongIsNotLostWithoutAQuestion)
{
    using platform::MsgAnswer;
    auto asked = [&] { return BoxesSaying("曲の変更内容を保存しますか"); };
    auto e = Make<PrintingEditor>();
    e->show();
    Open(*e, twinkle);
    const int tracks = e->Song()->trackCount;
    Open(*e, twinkle); // nothing changed: no question
    EXPECT_EQ(asked(), 0);

    // Adding tracks changes the song: opening another one asks first.
    chooser.answers.push_back(ode);
    e->Item("FileAddItem")->trigger();
    ASSERT_TRUE(e->Song()->IsChanged());
    TSONG* changed = e->Song();
    struct Case {
        const char* what;
        std::vector<MsgAnswer> answers;
        std::optional<std::string> saveAs; // the save dialog's answer
        bool failingWrite;
    } keep[] = {
        {"cancelled", {MsgAnswer::Cancel}, std::nullopt, false},
        {"yes, then the save dialog cancelled", {MsgAnswer::Yes}, std::nullopt, false},
        {"yes, and the save fails", {MsgAnswer::Yes}, songs + "saved.mid", true},
    };
    for (const Case& c : keep) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        for (MsgAnswer a : c.answers)
            boxes.answer(a);
        chooser.answers.push_back(ode); // the open dialog, then the save dialog
        if (c.answers.front() == MsgAnswer::Yes)
            chooser.answers.push_back(c.saveAs);
        {
            std::optional<apptest::FileSizeLimit> limit;
            if (c.failingWrite)
                limit.emplace(64);
            e->Item("FileOpenItem")->trigger();
        }
        chooser.answers.clear();
        EXPECT_EQ(asked(), 1);
        EXPECT_EQ(e->Song(), changed) << "the changed song stays open";
        EXPECT_EQ(e->CurrentFileName(), twinkle);
        EXPECT_TRUE(e->Song()->IsChanged());
        EXPECT_EQ(e->Children().size(), 1u) << "its window too";
    }
    // "Yes" and a save that works: the song is written, then the other opens.
    boxes.clear();
    boxes.answer(MsgAnswer::Yes);
    chooser.answers.push_back(ode);
    chooser.answers.push_back(songs + "saved.mid");
    e->Item("FileOpenItem")->trigger();
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(chooser.requests.back().fileName, twinkle) << "proposed as the save command does";
    EXPECT_EQ(e->CurrentFileName(), ode);
    EXPECT_FALSE(e->Song()->IsChanged());
    SmfHostLog log;
    const std::string saved = ReadFile(songs + "saved.mid");
    TSONG back;
    ASSERT_EQ(readSMF(&log, back, reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), kSmfNewSong), 1);
    EXPECT_GT(back.trackCount, tracks) << "with the added tracks";

    // A save clears the mark; appending sets it again; "No" drops the change.
    chooser.answers.push_back(twinkle);
    e->Item("FileMedleyItem")->trigger();
    EXPECT_TRUE(e->Song()->IsChanged());
    chooser.answers.push_back(songs + "medley.mid");
    e->Item("FileSaveItem")->trigger();
    EXPECT_FALSE(e->Song()->IsChanged());
    chooser.answers.push_back(twinkle);
    e->Item("FileMedleyItem")->trigger();
    boxes.clear();
    boxes.answer(MsgAnswer::No);
    Open(*e, twinkle);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(e->CurrentFileName(), twinkle);

    // Closing the program asks too; a cancel or a failed save keeps it open.
    chooser.answers.push_back(ode);
    e->Item("FileAddItem")->trigger();
    boxes.clear();
    boxes.answer(MsgAnswer::Cancel);
    e->close();
    EXPECT_TRUE(e->isVisible());
    boxes.answer(MsgAnswer::Yes);
    chooser.answers.push_back(songs + "closing.mid");
    {
        apptest::FileSizeLimit limit(64);
        e->close();
    }
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(std::filesystem::exists(songs + "closing.mid"));
    boxes.answer(MsgAnswer::Yes);
    chooser.answers.push_back(songs + "closing.mid");
    e->close();
    EXPECT_FALSE(e->isVisible());
    EXPECT_TRUE(std::filesystem::exists(songs + "closing.mid"));
    EXPECT_EQ(asked(), 3);
}

TEST_F(Window, AFailedOpenLeavesTheSongItsTrackListAndItsWindows)
{
    auto e = Make<PrintingEditor>();
    e->show();
    Open(*e, twinkle);
    TSONG* song = e->Song();
    const std::vector<std::string> list = TrackList(*e);
    ASSERT_EQ(e->Children().size(), 1u);
    WriteFile(songs + "text.mid", "not a MIDI file at all");
    WriteFile(songs + "format2.mid", std::string("MThd\0\0\0\6\0\2\0\1\1\xE0", 14));
    for (const std::string& bad : {songs + "missing.mid", songs + "text.mid", songs + "format2.mid"}) {
        SCOPED_TRACE(bad);
        boxes.clear();
        Open(*e, bad);
        EXPECT_EQ(e->Song(), song);
        EXPECT_EQ(e->CurrentFileName(), twinkle);
        EXPECT_EQ(TrackList(*e), list);
        EXPECT_EQ(e->Children().size(), 1u) << "the song's window stays open";
        EXPECT_EQ(boxes.shown().size(), 1u) << "the user is told why";
    }
}

TEST_F(Window, FilterKeysRoundTrip)
{
    {
        auto e = Make();
        for (const FilterItem& f : kFilterItems) {
            QAction* a = e->Item(f.itemName);
            ASSERT_NE(a, nullptr) << f.itemName;
            EXPECT_EQ(a->text(), QString::fromUtf8(f.caption));
            EXPECT_TRUE(a->isChecked());
            EXPECT_EQ(e->Filter().Get(f.kind), 0);
            a->trigger();
            EXPECT_EQ(e->Filter().Get(f.kind), 1) << f.key;
        }
        e->close();
    }
    for (const FilterItem& f : kFilterItems)
        EXPECT_EQ(Ini(f.key), "0") << f.key;
    {
        platform::IniFile ini(home.settings().GetIniFileName());
        ini.set("Scorvex", "Volume", "abc"); // not a number: the default
        ini.set("Scorvex", "Meta", "2");     // not 0: checked
        ASSERT_TRUE(ini.save());
    }
    auto e = Make();
    for (const FilterItem& f : kFilterItems) {
        bool expected = std::string(f.key) == "Volume" || std::string(f.key) == "Meta";
        EXPECT_EQ(e->Item(f.itemName)->isChecked(), expected) << f.key;
        EXPECT_EQ(e->Filter().Get(f.kind), expected ? 0 : 1) << f.key;
    }
    // "全部(&A)" checks the seven controller items.
    e->fControllsClick();
    for (EventFilter::Kind k : {EventFilter::OtherControl, EventFilter::Volume, EventFilter::Panpot,
                                EventFilter::Expression, EventFilter::Rpn, EventFilter::Nrpn, EventFilter::DataEntry})
        EXPECT_EQ(e->Filter().Get(k), 0) << k;
    EXPECT_EQ(e->Filter().Get(EventFilter::NoteOn), 1);
}

TEST(CommandLineTable, Cases)
{
    auto exists = [](const std::string& p) { return p == "/m/song.mid"; };
    struct Case {
        std::vector<std::string> args;
        CommandLine::Kind kind;
        std::string path;
    } cases[] = {
        {{}, CommandLine::None, ""},
        {{"/m/song.mid"}, CommandLine::Open, "/m/song.mid"},
        {{"/m/song.mid", "more"}, CommandLine::Open, "/m/song.mid"},
        {{"/m/missing.mid"}, CommandLine::None, ""},
        {{"/P", "/m/song.mid"}, CommandLine::Print, "/m/song.mid"},
        {{"/P", "/m/missing.mid"}, CommandLine::Print, "/m/missing.mid"}, // fails loudly when opened
        {{"/P"}, CommandLine::Print, ""},
        {{"/p", "/m/song.mid"}, CommandLine::None, ""}, // the switch is case-sensitive
        {{"-P", "/m/song.mid"}, CommandLine::None, ""},
    };
    for (const Case& c : cases) {
        CommandLine cl = ParseCommandLine(c.args, exists);
        EXPECT_EQ(cl.kind, c.kind) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(cl.path, c.path);
    }
}

TEST_F(Window, ACommandLineFileOpensOnceTheLoopRuns)
{
    auto e = Make({twinkle});
    EXPECT_EQ(e->Song(), nullptr); // posted, not yet handled
    Pump();
    ASSERT_NE(e->Song(), nullptr);
    EXPECT_EQ(e->CurrentFileName(), twinkle);

    auto none = Make({songs + "missing.mid"});
    Pump();
    EXPECT_EQ(none->Song(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(Window, PrintSwitchOpensPrintsTheFullScoreAndCloses)
{
    const std::string settings = "[Scorvex]\r\nNoteOn=0\r\nfile1=/m/earlier.mid\r\n";
    WriteFile(home.settings().GetIniFileName(), settings);
    auto e = Make<PrintingEditor>({"/P", twinkle});
    e->show();
    Pump();
    EXPECT_EQ(e->printed, 1);
    EXPECT_EQ(e->madeFor, 0);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(e->ExitCode(), 0);
    // Closed, and nothing written: not the filter keys, not the recent
    // files, not the window's place.
    e.reset();
    EXPECT_EQ(ReadFile(home.settings().GetIniFileName()), settings);

    // The lower-case switch is no switch: nothing happens.
    auto lower = Make<PrintingEditor>({"/p", twinkle});
    lower->show();
    Pump();
    EXPECT_EQ(lower->Song(), nullptr);
    EXPECT_TRUE(lower->isVisible());
    lower->close();

    // A file that cannot be read: nothing printed, a message, a failure.
    for (std::string bad : {songs + "missing.mid", std::string()}) {
        boxes.clear();
        auto failing = Make<PrintingEditor>(bad.empty() ? std::vector<std::string>{"/P"}
                                                        : std::vector<std::string>{"/P", bad});
        failing->show();
        Pump();
        EXPECT_EQ(failing->printed, 0);
        EXPECT_EQ(failing->ExitCode(), 1);
        EXPECT_FALSE(failing->isVisible());
        EXPECT_FALSE(boxes.shown().empty());
    }
}

TEST_F(Window, PrintSwitchBuildsNoWindowNobodySeesAndClosesWhatItPrinted)
{
    // The reader labels events from the template list: it is read for the
    // print too, without the window that edits it.
    WriteFile(home.settings().GetSettingsFolder() + "scorvexw.evt", "[EVENTS]\r\nMSGS=1\r\nFMT1=90 3C 7F\r\nNAME1=middle C\r\n");
    auto e = Make<PrintingEditor>({"/P", twinkle});
    EXPECT_EQ(e->StatusBar, nullptr);
    EXPECT_EQ(e->findChild<QMenuBar*>(), nullptr);
    bool seenAtPrint = true;
    QTimer::singleShot(0, e.get(), [&] {
        // Runs after the print's message: the score window was made and
        // printed, and kept out of the window area.
        seenAtPrint = !e->BaseImage->subWindowList().isEmpty();
    });
    Pump();
    EXPECT_EQ(e->printed, 1);
    EXPECT_EQ(e->madeFor, 0);
    EXPECT_FALSE(seenAtPrint);
    EXPECT_EQ(e->ExitCode(), 0);
    EXPECT_TRUE(e->findChildren<TEventListWindow*>().isEmpty());
    // The items keep their states without a menu bar.
    ASSERT_NE(e->Item("FileSaveItem"), nullptr);
    EXPECT_TRUE(e->Item("FileSaveItem")->isEnabled());
    ASSERT_NE(e->Templates(), nullptr);
    EXPECT_EQ(e->Templates()->name, "middle C");
    // The end of the program closed the window it printed, once.
    EXPECT_EQ(e->closes, 1);
    EXPECT_TRUE(e->Children().empty());
}

TEST_F(Window, PrintSwitchTellsWhyTheConverterRefusedASong)
{
    // The library refuses the conversion and says why: the print's message
    // carries the reason, not only that the file could not be opened.
    const std::string rcp = songs + "long repeats.rcp";
    WriteFile(rcp, "FAKERCP\n" + ReadFile(twinkle));
    const std::string reason = "track 31: its repeats play out to more than 1,000,000 notes (at measure 1)";
    ::setenv("FAKE_TONEPAD_REASON", reason.c_str(), 1);
    auto e = Make<PrintingEditor>({"/P", rcp}, true);
    e->show();
    Pump();
    ::unsetenv("FAKE_TONEPAD_REASON");
    EXPECT_EQ(e->printed, 0);
    EXPECT_EQ(e->ExitCode(), 1);
    const bool told = BoxesSaying(reason) > 0;
    EXPECT_TRUE(told) << boxes.shown().size() << " messages, none with the reason";

    // Converted, the same file prints.
    auto converted = Make<PrintingEditor>({"/P", rcp}, true);
    converted->show();
    Pump();
    EXPECT_EQ(converted->printed, 1);
    EXPECT_EQ(converted->ExitCode(), 0);
}

// A sequence file plays as the MIDI file the library converts it to. When
// the library is there and refuses the file (it was damaged since it was
// opened), its reason is said, not that the library is missing.
TEST_F(Window, PlayingASequenceFileTheLibraryRefusesSaysItsReason)
{
    const std::string rcp = songs + "tune.rcp";
    WriteFile(rcp, "FAKERCP\n" + ReadFile(twinkle));
    auto e = Make({}, true);
    e->show();
    Open(*e, rcp);
    ASSERT_NE(e->Song(), nullptr);
    const std::string reason = "This file is cut short : track 1 ends at byte 1462";
    testutil::ScopedEnv refuse("FAKE_TONEPAD_REASON", reason);
    const size_t before = boxes.shown().size();
    e->Item("cur")->trigger();
    EXPECT_EQ(BoxesSaying(reason, before), 1) << boxes.shown().size() - before << " messages";
    EXPECT_EQ(BoxesSaying("libtonepad.so", before), 0);
    EXPECT_EQ(e->PlayerHandle(), 0);
}

// The library converted the sequence file but left parts of it out (a
// track it could not read): the song is read without them, as one from a
// damaged MIDI file. The print says so by its status; an open in the window
// says what is missing once. A save into a sequence file that cannot hold
// all of the song is said once too.
TEST_F(Window, ASequenceFileConvertedWithPartsLeftOutIsSaidAndPrintsAsIncomplete)
{
    const std::string rcp = songs + "cut.rcp";
    WriteFile(rcp, "FAKERCP\n" + ReadFile(twinkle));
    const std::string leftOut = "Track 3 cut short : 12 bytes left out.";
    ::setenv("FAKE_TONEPAD_LEFT_OUT", leftOut.c_str(), 1);
    auto print = Make<PrintingEditor>({"/P", rcp}, true);
    print->show();
    Pump();
    EXPECT_EQ(print->printed, 1);
    EXPECT_EQ(print->ExitCode(), 3);

    auto e = Make({}, true);
    e->show();
    const size_t before = boxes.shown().size();
    Open(*e, rcp);
    ::unsetenv("FAKE_TONEPAD_LEFT_OUT");
    ASSERT_NE(e->Song(), nullptr);
    int told = BoxesSaying(leftOut, before);
    EXPECT_EQ(told, 1) << boxes.shown().size() - before << " messages";

    // Saved as a sequence file that cannot hold all of the song: saved, and
    // what the library left out said once.
    ::setenv("FAKE_TONEPAD_LEFT_OUT", leftOut.c_str(), 1);
    const size_t beforeSave = boxes.shown().size();
    chooser.answers.push_back(songs + "copy.rcp");
    e->Item("FileSaveAsItem")->trigger();
    ::unsetenv("FAKE_TONEPAD_LEFT_OUT");
    EXPECT_EQ(ReadFile(songs + "copy.rcp").substr(0, 12), "FAKERCP\nMThd");
    told = BoxesSaying(leftOut, beforeSave);
    EXPECT_EQ(told, 1) << boxes.shown().size() - beforeSave << " messages";

    // Converted whole, the same file prints as whole and nothing is said.
    auto whole = Make<PrintingEditor>({"/P", rcp}, true);
    whole->show();
    Pump();
    EXPECT_EQ(whole->printed, 1);
    EXPECT_EQ(whole->ExitCode(), 0);
}

TEST_F(Window, ADropOpensTheFirstFileByItsWholePath)
{
    // A path far longer than 255 bytes.
    std::string deep = songs;
    for (int i = 0; i < 12; ++i)
        deep += "a-rather-long-folder-name-" + std::to_string(i) + "/";
    std::filesystem::create_directories(deep);
    std::string song = deep + "ode to joy.mid";
    std::filesystem::copy_file(ode, song);
    ASSERT_GT(song.size(), 300u);

    auto e = Make();
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(song)), QUrl::fromLocalFile(QString::fromStdString(twinkle)),
                   QUrl::fromLocalFile(QString::fromStdString(ode))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(e.get(), &drop);
    EXPECT_EQ(e->CurrentFileName(), song);
    ASSERT_NE(e->Song(), nullptr);
    EXPECT_EQ(Ini("file1"), song);
    EXPECT_EQ(Ini("file2"), "");
}

TEST_F(Window, MenuStatesAndTheWindowCommandsFollowTheChildren)
{
    auto e = Make();
    e->resize(900, 700);
    e->show();
    const char* windowItems[] = {"FileCloseItem", "WindowCascadeItem", "WindowTileItemT", "WindowTileItemY",
                                 "WindowArrangeItem", "WindowMinimizeItem"};
    for (const char* item : windowItems)
        EXPECT_FALSE(e->Item(item)->isEnabled()) << item;
    auto* a = new Probe;
    auto* b = new Probe;
    e->AddChild(a);
    e->AddChild(b);
    for (const char* item : windowItems)
        EXPECT_TRUE(e->Item(item)->isEnabled()) << item;
    int32_t start = 5, end = 5;
    e->GetSelection(&start, &end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);

    e->Item("WindowTileItemY")->trigger(); // side by side
    QWidget* sa = a->parentWidget();
    QWidget* sb = b->parentWidget();
    EXPECT_EQ(sa->y(), sb->y());
    EXPECT_LT(sa->x() + sa->width(), sb->x() + 2);
    e->Item("WindowTileItemT")->trigger(); // one above the other
    EXPECT_EQ(sa->x(), sb->x());
    EXPECT_EQ(sa->width(), sb->width());
    EXPECT_LT(sa->y() + sa->height(), sb->y() + 2);
    e->Item("WindowMinimizeItem")->trigger();
    EXPECT_TRUE(static_cast<QMdiSubWindow*>(sa)->isMinimized());
    EXPECT_TRUE(static_cast<QMdiSubWindow*>(sb)->isMinimized());

    e->RefreshChildren();
    EXPECT_EQ(a->refreshes, 1);
    e->Item("FileCloseItem")->trigger();
    e->Item("FileCloseItem")->trigger();
    Pump();
    EXPECT_TRUE(e->Children().empty());
    for (const char* item : windowItems)
        EXPECT_FALSE(e->Item(item)->isEnabled()) << item;
}

namespace {

// The window menu's entry for a child, as the menu shows it when it opens.
QAction* WindowListEntry(TSmfEditor& e, const QString& title)
{
    QMenu* menu = e.Menu(QStringLiteral("Window1"));
    Q_EMIT menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (a->text().endsWith(QLatin1Char(' ') + title))
            return a;
    return nullptr;
}

} // namespace

TEST_F(Window, AMinimisedWindowComesBackFromTheWindowListAndTheTrackList)
{
    auto e = Make();
    e->resize(900, 700);
    e->show();
    for (const char* entry : {"Tr.0", "Tr.1", "Tr.2"})
        e->ListBox1->addItem(QString::fromLatin1(entry));
    auto* full = new Probe(true);
    auto* score = new Probe(true);
    auto* other = new Probe;
    score->Tag = 1;
    other->Tag = 2;
    full->setWindowTitle(QStringLiteral("full"));
    score->setWindowTitle(QStringLiteral("score"));
    other->setWindowTitle(QStringLiteral("other"));
    for (Probe* p : {full, score, other})
        e->AddChild(p);
    auto* fullSub = static_cast<QMdiSubWindow*>(full->parentWidget());
    auto* scoreSub = static_cast<QMdiSubWindow*>(score->parentWidget());
    auto* otherSub = static_cast<QMdiSubWindow*>(other->parentWidget());

    // From the window list.
    scoreSub->showMinimized();
    e->BaseImage->setActiveSubWindow(otherSub);
    QAction* entry = WindowListEntry(*e, QStringLiteral("score"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_FALSE(scoreSub->isMinimized());
    EXPECT_EQ(e->BaseImage->activeSubWindow(), scoreSub);

    // A click on its track, and a double click (the score command).
    scoreSub->showMinimized();
    e->ListBox1->setCurrentRow(1);
    e->ListBox1Click();
    EXPECT_FALSE(scoreSub->isMinimized());
    EXPECT_EQ(e->BaseImage->activeSubWindow(), scoreSub);
    scoreSub->showMinimized();
    e->BaseImage->setActiveSubWindow(otherSub);
    e->StuffViewClick();
    EXPECT_FALSE(scoreSub->isMinimized());
    EXPECT_EQ(e->BaseImage->activeSubWindow(), scoreSub);

    // Every window minimised at once: the one chosen comes back, the others
    // stay icons.
    e->Item("WindowMinimizeItem")->trigger();
    ASSERT_NE(WindowListEntry(*e, QStringLiteral("full")), nullptr);
    WindowListEntry(*e, QStringLiteral("full"))->trigger();
    EXPECT_FALSE(fullSub->isMinimized());
    EXPECT_EQ(e->BaseImage->activeSubWindow(), fullSub);
    EXPECT_TRUE(scoreSub->isMinimized());
    EXPECT_TRUE(otherSub->isMinimized());
}

TEST_F(Window, CascadedWindowsKeepMostOfTheArea)
{
    // Children whose layouts ask for little, like the score window's.
    class Small : public Probe {
    public:
        QSize sizeHint() const override { return {300, 80}; }
        QSize minimumSizeHint() const override { return {120, 40}; }
    };
    auto e = Make();
    e->resize(1000, 800);
    e->show();
    std::vector<QMdiSubWindow*> subs;
    for (int i = 0; i < 4; ++i) {
        auto* p = new Small;
        e->AddChild(p);
        subs.push_back(static_cast<QMdiSubWindow*>(p->parentWidget()));
    }
    subs[3]->showMaximized();
    e->BaseImage->setActiveSubWindow(subs[1]);
    e->Item("WindowCascadeItem")->trigger();
    const QRect area = e->BaseImage->viewport()->rect();
    ASSERT_GT(area.width(), 300);
    for (QMdiSubWindow* s : subs) {
        EXPECT_FALSE(s->isMaximized());
        EXPECT_GE(s->width(), area.width() * 2 / 3);
        EXPECT_GE(s->height(), area.height() * 2 / 3);
        EXPECT_TRUE(area.contains(s->geometry())) << s->geometry().x() << "," << s->geometry().y();
    }
    // Each a step further down and to the right; the active one last, on top.
    EXPECT_EQ(e->BaseImage->activeSubWindow(), subs[1]);
    EXPECT_LT(subs[0]->y(), subs[2]->y());
    EXPECT_LT(subs[2]->y(), subs[3]->y());
    EXPECT_LT(subs[3]->y(), subs[1]->y());
    EXPECT_LT(subs[3]->x(), subs[1]->x());
}

TEST_F(Window, ThePopupsScoreItemNamesTheTrackARightClickChose)
{
    auto e = Make<PrintingEditor>();
    e->resize(900, 700);
    e->show();
    Open(*e, ode);
    ASSERT_GE(e->ListBox1->count(), 4);
    // A click on track 2 names its score.
    e->ListBox1->setCurrentRow(2);
    e->ListBox1Click();
    const QString bass = QString::fromStdString(e->Song()->TrackAt(2)->name) + QStringLiteral("の楽譜表示(&S)");
    EXPECT_EQ(e->StuffView->text(), bass);

    // A right-click on track 3 selects it without a click; the popup it
    // brings up names track 3, which is what its item opens.
    QWidget* viewport = e->ListBox1->viewport();
    const QPoint at = e->ListBox1->visualItemRect(e->ListBox1->item(3)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    QCoreApplication::sendEvent(viewport, &release);
    ASSERT_EQ(e->ListBox1->currentRow(), 3);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &menu);
    ASSERT_TRUE(e->PopupMenu1->isVisible());
    const QString drums = QString::fromStdString(e->Song()->TrackAt(3)->name) + QStringLiteral("の楽譜表示(&S)");
    EXPECT_EQ(e->StuffView->text(), drums);
    e->PopupMenu1->hide();
    e->StuffView->trigger();
    EXPECT_EQ(e->madeFor, 3);

    // Back on the full score's entry.
    e->ListBox1->setCurrentRow(0);
    Q_EMIT e->PopupMenu1->aboutToShow();
    EXPECT_EQ(e->StuffView->text(), QStringLiteral("全体の楽譜表示(&S)"));
}

TEST_F(Window, MenuCaptionsAndHintsAsTheSystemWritesThem)
{
    auto e = Make();
    struct Case {
        const char* name;
        const char* caption;
        const char* status;
    } cases[] = {
        {"File1", "ﾌｧｲﾙ(&F)", "ﾌｧｲﾙ操作に関するｺﾏﾝﾄﾞ"},
        {"FileOpenItem", "開く(&O)", "既存のﾌｧｲﾙを開く"},
        {"FileSaveAsItem", "名前を付けて保存(&A)...", "ﾌｧｲﾙに別の名前を付けて保存"},
        {"FileExitItem", "終了(&X)", "ｱﾌﾟﾘｹｰｼｮﾝの終了"},
        {"StuffView2", "楽譜(&Stuff)", "SCORVEXで楽譜表示"},
        {"Karaoke", "カラオケ(&K)", "パート譜＆選択しているトラックの音をＯＦＦ"},
        {"WindowTileItemT", "縦に並べて表示(&T)", "ｳｨﾝﾄﾞｳを重ならないように並べ直す"},
        {"Help1", "ﾍﾙﾌﾟ(&H)", "ﾄﾋﾟｯｸの検索"},
        {"HelpAboutItem", "ﾊﾞｰｼﾞｮﾝ情報(&A)", ""},
    };
    for (const Case& c : cases) {
        QAction* a = e->Item(c.name);
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(c.status)) << c.name;
    }
    // A speed button's hint "開く|" is a tool tip and an empty status text.
    EXPECT_EQ(e->OpenBtn->toolTip(), QStringLiteral("開く"));
    EXPECT_TRUE(e->OpenBtn->statusTip().isEmpty());
    EXPECT_FALSE(e->Item("RCPEDITOR")->isVisible());
    EXPECT_FALSE(e->Item("stop")->isEnabled());
    EXPECT_EQ(QtFilterFromPairs(QStringLiteral("SMF|*.mid|すべてのﾌｧｲﾙ (*.*)|*.*")),
              QStringLiteral("SMF (*.mid *.MID);;すべてのﾌｧｲﾙ (*.*) (*)"));
}

TEST_F(Window, SequenceFilesOpenOnlyWithTheLibrary)
{
    std::string g18 = songs + "tune.g18";
    WriteFile(g18, "FAKERCP\n" + ReadFile(ode));
    {
        auto e = Make({}, true);
        Open(*e, g18);
        EXPECT_NE(chooser.requests.back().filter.indexOf(QStringLiteral("RCP,R36,G36,G18")), -1);
        ASSERT_NE(e->Song(), nullptr);
        EXPECT_EQ(e->CurrentFileName(), g18);
        // Saved back as a sequence file through the library.
        chooser.answers.push_back(songs + "copy.rcp");
        e->Item("FileSaveAsItem")->trigger();
        EXPECT_EQ(ReadFile(songs + "copy.rcp").substr(0, 12), "FAKERCP\nMThd");
        EXPECT_FALSE(std::filesystem::exists(e->TemporaryFileName()));
    }
    auto e = Make();
    Open(*e, g18);
    EXPECT_EQ(chooser.requests.back().filter, QStringLiteral("SMF|*.mid|すべてのﾌｧｲﾙ (*.*)|*.*"));
    EXPECT_EQ(e->Song(), nullptr);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find("libtonepad.so"), std::string::npos);
}

TEST_F(Window, RecentFilesAndTheAssociation)
{
    auto e = Make();
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(songs + "song" + std::to_string(i) + ".mid");
        std::filesystem::copy_file(twinkle, files.back());
    }
    for (int i = 0; i < 6; ++i)
        Open(*e, files[i]);
    Open(*e, files[3]); // third in the list: to the top
    const std::string expected[] = {files[3], files[5], files[4], files[2], files[1]};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Ini("file" + std::to_string(i + 1)), expected[i]) << i;
        QAction* item = e->Item(QStringLiteral("RecentFile%1").arg(i + 1));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("&%1 ").arg(i + 1) + QString::fromStdString(expected[i]));
    }
    e->Item("RecentFile3")->trigger();
    EXPECT_EQ(e->CurrentFileName(), files[4]);

    // The association: a click writes it, the next removes it.
    std::string entry = home.file("applications") + "/scorvexw.desktop";
    QAction* r1 = e->Item("R1");
    EXPECT_FALSE(r1->isChecked());
    r1->trigger();
    EXPECT_TRUE(r1->isChecked());
    EXPECT_NE(ReadFile(entry).find("Exec=" + home.program() + "/scorvexw /P %f"), std::string::npos);
    r1->trigger();
    EXPECT_FALSE(r1->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(Window, BackgroundPictureFromTheSettingsFolder)
{
    {
        auto e = Make();
        EXPECT_FALSE(e->BaseImage->Picture().isNull()); // the built-in one
        EXPECT_EQ(e->BaseImage->Picture().size(), BuiltInBackground().size());
    }
    WriteFile(home.settings().GetSettingsFolder() + "svx_back.jpg", apptest::EncodeJpeg(64, 48));
    {
        auto e = Make();
        EXPECT_EQ(e->BaseImage->Picture().size(), QSize(64, 48));
        QColor left = e->BaseImage->Picture().pixelColor(8, 24);
        EXPECT_GT(left.red(), 180);
    }
    WriteFile(home.settings().GetSettingsFolder() + "svx_back.jpg", "broken");
    auto e = Make();
    EXPECT_EQ(e->BaseImage->Picture().size(), BuiltInBackground().size());
}

} // namespace
