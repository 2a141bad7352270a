// The track event grid: time texts, transposition, the rows its filter lets
// through, its selection, the main window's commands that open it, and the
// grid component it stands on.
#include "appfixture.h"
#include "apptest.h"

#include "app/children/eventlist/eventgridmodel.h"
#include "app/children/eventlist/eventrows.h"
#include "app/children/eventlist/trackwin.h"
#include "app/widgets/nstringgrid.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QHeaderView>
#include <QListWidget>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

// Fontconfig keeps its font cache until the process ends (nothing calls
// FcFini); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

using apptest::Bytes;

// ---------------------------------------------------------------------------
// Time texts

TEST(EventGridTime, MeasureBeatTickWidensWithTheDivision)
{
    struct Case {
        int division;
        uint32_t tick;
        int format;
        const char* expected;
    } cases[] = {
        {480, 1930, kTimeMeasureBeatTick, "0002:00:010"},
        {480, 1930, kTimeTicks, "00001930"},
        {96, 2 * 384 + 2 * 96 + 5, kTimeMeasureBeatTick, "0003:02:05"},
        {99, 0, kTimeMeasureBeatTick, "0001:00:00"},
        {100, 4 * 100 + 7, kTimeMeasureBeatTick, "0002:00:007"},
        {999, 998, kTimeMeasureBeatTick, "0001:00:998"},
        {1000, 4000 + 3000 + 7, kTimeMeasureBeatTick, "0002:03:0007"},
        {1000, 7007, kTimeTicks, "00007007"},
    };
    for (const Case& c : cases) {
        smfbuild::Track t;
        t.meter(0, 4, 4).text(c.tick, "x");
        auto song = apptest::Read(smfbuild::File(0, c.division, {t}));
        const TEVENT* e = song->TrackAt(0)->events;
        while (e && e->tick != c.tick)
            e = e->next;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(TimeText(*e, song->division, c.format), c.expected) << "division " << c.division << " tick " << c.tick;
    }
}

// ---------------------------------------------------------------------------
// Transposition

// The key of a note's start and of its end after moving it.
struct Moved {
    int start;
    int end;
};

Moved TransposeOne(const Bytes& on, const Bytes& off, int semitones)
{
    TSONG song;
    song.division = 480;
    TTRACK* t = apptest::ReadMessages(song, {on, off});
    song.Rebuild();
    std::vector<TEVENT*> all;
    for (TEVENT* e = t->events; e; e = e->next)
        all.push_back(e);
    TransposeNotes(all, semitones);
    auto key = [](const TEVENT* e) {
        if (auto* n = dynamic_cast<const TNOTEON*>(e))
            return int{n->key};
        return int{static_cast<const TNOTEOFF*>(e)->key};
    };
    return {key(t->events), key(t->events->next)};
}

TEST(EventGridTranspose, NotesMoveWithTheirEndsAndStayInTheMidiRange)
{
    struct Case {
        const char* what;
        int key;
        bool velocityZeroEnd; // else a note-off of status 80
        int semitones;
        int expected;
    } cases[] = {
        {"an octave up, note-off", 60, false, 12, 72},
        {"an octave up, velocity-0 end", 60, true, 12, 72},
        {"down a semitone", 60, true, -1, 59},
        {"up to the top key", 115, false, 12, 127},
        {"past the top key: left alone", 116, false, 12, 116},
        {"past the top key by one: left alone", 127, true, 1, 127},
        {"down to key 0", 12, true, -12, 0},
        {"below key 0: left alone", 11, false, -12, 11},
    };
    for (const Case& c : cases) {
        auto key = static_cast<uint8_t>(c.key);
        Bytes end = c.velocityZeroEnd ? Bytes{0x93, key, 0} : Bytes{0x83, key, 64};
        Moved m = TransposeOne({0x93, key, 100}, end, c.semitones);
        EXPECT_EQ(m.start, c.expected) << c.what;
        EXPECT_EQ(m.end, c.expected) << c.what;
    }
}

TEST(EventGridTranspose, OnlyNoteStartsWithAnEndMove)
{
    TSONG song;
    song.division = 480;
    // A note whose end comes later, a lone note-on without an end, and the
    // velocity-0 end of the first note on its own.
    TTRACK* t = apptest::ReadMessages(song, {{0x90, 60, 100}, {0x90, 70, 100}, {0x90, 60, 0}});
    song.Rebuild();
    TEVENT* start = t->events;
    TEVENT* lone = start->next;
    TEVENT* end = lone->next;
    EXPECT_EQ(TransposeNotes({end}, 5), 0); // the end alone is not a note
    EXPECT_EQ(TransposeNotes({lone}, 5), 0);
    EXPECT_EQ(static_cast<TNOTEON*>(lone)->key, 70);
    // Start and end both in the set: the note moves once.
    EXPECT_EQ(TransposeNotes({start, lone, end}, 5), 1);
    EXPECT_EQ(static_cast<TNOTEON*>(start)->key, 65);
    EXPECT_EQ(static_cast<TNOTEON*>(end)->key, 65);
}

// ---------------------------------------------------------------------------
// The grid window

// Track 1 "Piano" holds one of each kind of event.
smfbuild::Bytes GridSong()
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    smfbuild::Track piano;
    piano.name("Piano").program(0, 0, 1).control(0, 0, 7, 100).control(0, 0, 0, 1).control(0, 0, 10, 64);
    piano.note(0, 0, 60, 100, 480);                  // ends with a velocity-0 note-on at 480
    piano.raw(960, {0x90, 64, 90}).raw(1440, {0x80, 64, 0}); // ends with a note-off
    piano.raw(1930, {0xE0, 0, 0x40}).raw(1930, {0xD0, 30}).raw(1930, {0xA0, 64, 20});
    piano.sysex(1940, {0x41, 0x10, 0xF7}).lyric(1950, "la");
    return smfbuild::File(1, 480, {conductor, piano});
}

class EventGrid : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        std::string path = home.file("grid.mid");
        apptest::WriteBytes(path, GridSong());
        editor = std::make_unique<TSmfEditor>(apptest::EditorOptions(home, &chooser));
        apptest::OpenThroughMenu(*editor, chooser, path);
        ASSERT_NE(editor->Song(), nullptr);
    }
    TSmfChild* OpenGrid(int track)
    {
        editor->ListBox1->setCurrentRow(track);
        editor->EventList1Click();
        return qobject_cast<TSmfChild*>(editor->ActiveChild());
    }
    static std::vector<std::string> Column(const TSmfChild& g, int column)
    {
        std::vector<std::string> out;
        for (int r = 0; r < g.Rows()->EventRows(); ++r)
            out.push_back(g.Rows()->CellText(r, column).toStdString());
        return out;
    }
    static int RowOfTick(const TSmfChild& g, uint32_t tick, uint8_t status)
    {
        for (int r = 0; r < g.Rows()->EventRows(); ++r)
            if (g.Rows()->EventAt(r)->tick == tick && g.Rows()->EventAt(r)->status == status)
                return r + 1; // grid rows count the title row
        return -1;
    }
    int GridCount() const
    {
        int n = 0;
        for (TMyForm* c : editor->Children())
            n += qobject_cast<TSmfChild*>(c) != nullptr;
        return n;
    }

    enginetest::TestHome home;
    apptest::ScriptedChooser chooser;
    std::unique_ptr<TSmfEditor> editor;
};

TEST_F(EventGrid, OpensForTheSelectedTrackOnceAndListsItsEvents)
{
    TSmfChild* g = OpenGrid(1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Tag, 1);
    EXPECT_EQ(g->windowTitle(), QStringLiteral("Piano"));
    EXPECT_FALSE(g->IsScoreView());
    for (int c = 0; c < EventGridModel::kColumns; ++c)
        EXPECT_EQ(g->StringGrid1->Cell(c, 0).toStdString(), (std::vector<std::string>{"time", "ch", "kind", "values",
                                                                                     "comment"}[size_t(c)]));
    std::vector<std::string> times = Column(*g, EventGridModel::kTime);
    ASSERT_EQ(times.size(), 15u); // name, program, 3 controllers, 4 note events, 3 at 1930, sysex, lyric, end
    EXPECT_EQ(times.front(), "0001:00:000");
    EXPECT_EQ(times[9], "0002:00:010");
    EXPECT_EQ(g->StringGrid1->ColWidth(0), 73);

    // A second command brings the same window to the front.
    editor->ListBox1->setCurrentRow(0);
    editor->EventList1Click();
    EXPECT_EQ(GridCount(), 2);
    EXPECT_EQ(OpenGrid(1), g);
    EXPECT_EQ(GridCount(), 2);
}

TEST_F(EventGrid, WithoutASelectedTrackItAsksForOne)
{
    platform::ScriptedMessages boxes;
    editor->ListBox1->setCurrentRow(-1);
    editor->EventList1Click();
    EXPECT_EQ(GridCount(), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].text), "トラック(Listbox)を選択（クリック）してください。");
}

TEST_F(EventGrid, FilterItemsHideTheirKindsAndEachGridKeepsItsOwnCopy)
{
    TSmfChild* before = OpenGrid(1);
    editor->Item(QStringLiteral("fNoteOn"))->trigger(); // the main window's default: note-ons hidden
    // The grid opened before still shows them, one opened now does not.
    EXPECT_EQ(before->Item(QStringLiteral("fNoteOn"))->isChecked(), true);
    before->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TSmfChild* g = OpenGrid(1);
    ASSERT_EQ(GridCount(), 1);
    EXPECT_FALSE(g->Item(QStringLiteral("fNoteOn"))->isChecked());
    EXPECT_EQ(RowOfTick(*g, 0, 0x90), -1);
    EXPECT_EQ(RowOfTick(*g, 960, 0x90), -1);
    ASSERT_NE(RowOfTick(*g, 480, 0x90), -1); // the velocity-0 end is a note-off

    g->Item(QStringLiteral("fNoteOn"))->trigger();
    g->Item(QStringLiteral("fNoteOff"))->trigger();
    EXPECT_EQ(g->Filter().Get(EventFilter::NoteOff), 1);
    EXPECT_NE(RowOfTick(*g, 0, 0x90), -1);
    EXPECT_NE(RowOfTick(*g, 960, 0x90), -1);
    EXPECT_EQ(RowOfTick(*g, 480, 0x90), -1);
    EXPECT_EQ(RowOfTick(*g, 1440, 0x80), -1);
    EXPECT_EQ(editor->Filter().Get(EventFilter::NoteOff), 0); // the main window's stays

    // Bank select counts among the other controllers.
    g->Item(QStringLiteral("fOthers"))->trigger();
    int controllers = 0;
    for (int r = 0; r < g->Rows()->EventRows(); ++r)
        controllers += g->Rows()->EventAt(r)->status == 0xB0;
    EXPECT_EQ(controllers, 2); // volume and pan

    // "全部(&A)" checks exactly the controller items that were not.
    g->Item(QStringLiteral("fVolume"))->trigger();
    g->Item(QStringLiteral("fPitch"))->trigger();
    g->fControllsClick();
    for (const char* name : {"fOthers", "fVolume", "fPanpot", "fExpression", "fRPN", "fNRPN", "fDataEntry"})
        EXPECT_TRUE(g->Item(QString::fromLatin1(name))->isChecked()) << name;
    EXPECT_FALSE(g->Item(QStringLiteral("fPitch"))->isChecked());
    EXPECT_EQ(g->Filter().Get(EventFilter::Volume), 0);
    EXPECT_EQ(g->Filter().Get(EventFilter::OtherControl), 0);
    g->fControllsClick(); // all checked: nothing changes
    EXPECT_TRUE(g->Item(QStringLiteral("fVolume"))->isChecked());
}

TEST_F(EventGrid, TheSelectedRangeRunsFromTheEarlierTick)
{
    TSmfChild* g = OpenGrid(1);
    int from = RowOfTick(*g, 960, 0x90);
    int to = RowOfTick(*g, 1930, 0xE0);
    g->StringGrid1->SelectRows(to, from); // dragged upwards
    int32_t start = -1, end = -1;
    g->SelectedTicks(&start, &end);
    EXPECT_EQ(start, 960);
    EXPECT_EQ(end, 1930);
    g->SelectedTicks(nullptr, nullptr);
    start = end = -1;
    editor->GetSelection(&start, &end); // the active window's range
    EXPECT_EQ(start, 960);
    EXPECT_EQ(end, 1930);

    // A grid that shows no event has only an empty row: no tick.
    for (const char* name : {"fNoteOn", "fNoteOff", "fPitch", "fProgram", "fChPress", "fKeyPress", "fExclusive", "fMeta",
                             "fVolume", "fPanpot", "fOthers"})
        g->Item(QString::fromLatin1(name))->trigger();
    EXPECT_EQ(g->Rows()->EventRows(), 0);
    EXPECT_EQ(g->StringGrid1->RowCount(), 2);
    g->StringGrid1->SelectRows(1, 1);
    start = end = -1;
    g->SelectedTicks(&start, &end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    g->tu1Click(3); // nothing to move
    EXPECT_FALSE(editor->Song()->IsChanged());
}

TEST_F(EventGrid, TransposingTheSelectionMovesNoteEndsAndMarksTheSong)
{
    TSmfChild* g = OpenGrid(1);
    // The rows from the first note-on to the note-off of the second note.
    g->StringGrid1->SelectRows(RowOfTick(*g, 0, 0x90), RowOfTick(*g, 1440, 0x80));
    g->Item(QStringLiteral("tu12"))->trigger();
    TTRACK* t = editor->Song()->TrackAt(1);
    std::vector<int> keys;
    for (TEVENT* e = t->events; e; e = e->next) {
        if (auto* on = dynamic_cast<TNOTEON*>(e))
            keys.push_back(on->key);
        if (auto* off = dynamic_cast<TNOTEOFF*>(e))
            keys.push_back(off->key);
    }
    EXPECT_EQ(keys, (std::vector<int>{72, 72, 76, 76}));
    EXPECT_TRUE(editor->Song()->IsChanged());
    EXPECT_EQ(g->Rows()->CellText(RowOfTick(*g, 0, 0x90) - 1, EventGridModel::kValues).toStdString().substr(0, 2),
              "C6");
    // Every window followed, this one keeping its rows and the selection:
    // the same notes go down again.
    g->Item(QStringLiteral("td12"))->trigger();
    keys.clear();
    for (TEVENT* e = t->events; e; e = e->next) {
        if (auto* on = dynamic_cast<TNOTEON*>(e))
            keys.push_back(on->key);
        if (auto* off = dynamic_cast<TNOTEOFF*>(e))
            keys.push_back(off->key);
    }
    EXPECT_EQ(keys, (std::vector<int>{60, 60, 64, 64}));

    // A velocity-0 end alone in the selection moves nothing.
    editor->Song()->ClearChanged();
    int end = RowOfTick(*g, 480, 0x90);
    g->StringGrid1->SelectRows(end, end);
    g->Item(QStringLiteral("td1"))->trigger();
    EXPECT_EQ(static_cast<TNOTEON*>(g->Rows()->EventAt(end - 1))->key, 60);
    EXPECT_FALSE(editor->Song()->IsChanged());
}

// The line under the grid shows the current cell; whichever way an event
// changes, it reads the cell again rather than keep the text of before.
TEST_F(EventGrid, TheLineUnderTheGridFollowsEveryEdit)
{
    TSmfChild* g = OpenGrid(1);
    ASSERT_NE(g, nullptr);
    const int note = RowOfTick(*g, 0, 0x90) - 1;
    auto line = [&] { return g->StatusBar1->currentMessage().toStdString(); };
    auto cell = [&] {
        const QModelIndex at = g->StringGrid1->currentIndex();
        return at.isValid() ? g->Rows()->CellText(at.row(), at.column()).toStdString() : std::string();
    };
    auto current = [&](int column) {
        g->StringGrid1->setCurrentIndex(g->Rows()->index(note, column));
        g->StringGrid1Click();
    };
    struct Case {
        const char* what;
        int column;                   // the current cell's column before the edit
        std::function<void()> edit;
        const char* expected;         // what the line begins with afterwards
    } cases[] = {
        {"transpose up from the pop-up menu", EventGridModel::kValues,
         [&] { g->Item(QStringLiteral("tu1"))->trigger(); }, "C#5"},
        {"transpose down from the pop-up menu", EventGridModel::kValues,
         [&] { g->Item(QStringLiteral("td3"))->trigger(); }, "Bb4"},
        {"the main window's time format", EventGridModel::kTime,
         [&] { editor->Item(QStringLiteral("timeformat"))->trigger(); }, "00000000"},
        {"and back", EventGridModel::kTime, [&] { editor->SetTimeFormat(1); }, "0001:00:000"},
        // A main-window edit that leaves the track's events in their rows
        // keeps the current cell, whose line reads the new text.
        {"an edit of the main window", EventGridModel::kValues,
         [&] {
             static_cast<TNOTEON*>(g->Rows()->EventAt(note))->key = 50;
             editor->RefreshChildren();
         },
         "D4"},
        {"a filter item", EventGridModel::kValues, [&] { g->Item(QStringLiteral("fMeta"))->trigger(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g->StringGrid1->SelectRows(note + 1, note + 1);
        current(c.column);
        ASSERT_EQ(line(), cell());
        const std::string before = line();
        c.edit();
        EXPECT_EQ(line(), cell());
        EXPECT_EQ(line().substr(0, std::strlen(c.expected)), c.expected) << line();
        EXPECT_NE(line(), before);
    }
    // The hidden delete, answered yes: the rows go, and with them the text.
    platform::ScriptedMessages boxes;
    boxes.answer(platform::MsgAnswer::Yes);
    g->StringGrid1->SelectRows(note + 1, note + 1);
    current(EventGridModel::kValues);
    ASSERT_FALSE(line().empty());
    g->delClick();
    EXPECT_EQ(line(), cell());
    EXPECT_TRUE(line().empty());

    // Deleting the track that holds the metre moves the events of the
    // others to other measures: their grids read them again.
    smfbuild::Track conductor;
    conductor.name("Conductor").meter(0, 3, 4);
    smfbuild::Track part;
    part.name("Part").note(1440, 0, 60, 100, 480);
    const std::string path = home.file("metre.mid");
    apptest::WriteBytes(path, smfbuild::File(1, 480, {conductor, part}));
    apptest::OpenThroughMenu(*editor, chooser, path);
    g = OpenGrid(1);
    ASSERT_NE(g, nullptr);
    g->StringGrid1->setCurrentIndex(g->Rows()->index(RowOfTick(*g, 1440, 0x90) - 1, EventGridModel::kTime));
    ASSERT_EQ(line(), "0002:00:000");
    editor->ListBox1->setCurrentRow(0);
    editor->Delete1Click();
    ASSERT_EQ(g->Tag, 0);
    EXPECT_EQ(line(), cell());
    EXPECT_EQ(line(), "0001:03:000");
}

TEST_F(EventGrid, TheTimeFormatIsTheMainWindows)
{
    TSmfChild* g = OpenGrid(1);
    int row = RowOfTick(*g, 1930, 0xE0) - 1;
    EXPECT_EQ(g->Rows()->CellText(row, 0), QStringLiteral("0002:00:010"));
    editor->Item(QStringLiteral("timeformat"))->trigger();
    EXPECT_EQ(editor->GetTimeFormat(), 0);
    EXPECT_EQ(g->Rows()->CellText(row, 0), QStringLiteral("00001930"));
    editor->SetTimeFormat(1);
    EXPECT_TRUE(editor->Item(QStringLiteral("timeformat"))->isChecked());
    EXPECT_EQ(g->Rows()->CellText(row, 0), QStringLiteral("0002:00:010"));

    g->StringGrid1->setCurrentIndex(g->Rows()->index(row, EventGridModel::kTime));
    EXPECT_EQ(g->StatusBar1->currentMessage(), QStringLiteral("0002:00:010"));
}

TEST_F(EventGrid, ATrackTheSongDoesNotHaveShowsNothing)
{
    auto* g = new TSmfChild(editor.get(), editor->Filter(), 7, editor->Song());
    editor->AddChild(g);
    EXPECT_EQ(g->Rows()->EventRows(), 0);
    EXPECT_EQ(g->StringGrid1->RowCount(), 2);
    EXPECT_EQ(g->Rows()->CellText(0, 0), QString());

    // A grid whose track went away lets go of its events.
    TSmfChild* piano = OpenGrid(1);
    ASSERT_GT(piano->Rows()->EventRows(), 0);
    editor->Song()->DeleteTrack(1);
    piano->RefreshSong();
    EXPECT_EQ(piano->Rows()->EventRows(), 0);
}

TEST_F(EventGrid, HiddenDeleteAndInsertEditTheTrack)
{
    TSmfChild* g = OpenGrid(1);
    TTRACK* t = editor->Song()->TrackAt(1);
    int before = t->eventCount;
    platform::ScriptedMessages boxes;
    // Nothing happens unless the question is answered yes.
    g->StringGrid1->SelectRows(RowOfTick(*g, 1930, 0xE0), g->StringGrid1->RowCount() - 1);
    g->delClick();
    EXPECT_EQ(t->eventCount, before);
    boxes.answer(platform::MsgAnswer::Yes);
    g->delClick();
    EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown().back().caption), "選択範囲の削除");
    EXPECT_EQ(t->eventCount, before - 5); // pitch, pressures, sysex, lyric; the end of track stays
    EXPECT_TRUE(apptest::LastBeforeEnd(t)->next->IsEndOfTrack());
    EXPECT_TRUE(editor->Song()->IsChanged());
    EXPECT_EQ(g->Rows()->EventRows(), before - 5);

    // Insert needs a template chosen in the template window.
    g->insertClick();
    EXPECT_EQ(t->eventCount, before - 5);
}

// ---------------------------------------------------------------------------
// The grid component

TEST_F(EventGrid, ColumnsFitTheirTextsWhenShownAndKeepWhatTheUserSets)
{
    const char kLong[] = "Multi-channel setup of the whole band";
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    smfbuild::Track part;
    part.name("Part").text(0, kLong).note(0, 0, 60, 100, 480);
    const std::string path = home.file("long.mid");
    apptest::WriteBytes(path, smfbuild::File(1, 480, {conductor, part}));
    apptest::OpenThroughMenu(*editor, chooser, path);
    editor->resize(1000, 700);
    editor->show();
    TSmfChild* g = OpenGrid(1);
    ASSERT_NE(g, nullptr);
    QCoreApplication::processEvents();

    // Every column is at least as wide as the design says and as its
    // widest text, and the grid shows all of them.
    const QFontMetrics metrics(g->StringGrid1->font());
    const int designed[] = {73, 23, 64, 64, 85};
    for (int c = 0; c < EventGridModel::kColumns; ++c) {
        EXPECT_GE(g->StringGrid1->ColWidth(c), designed[c]) << c;
        for (int r = 0; r < g->Rows()->EventRows(); ++r)
            EXPECT_GE(g->StringGrid1->ColWidth(c), metrics.horizontalAdvance(g->Rows()->CellText(r, c)) + 2)
                << "column " << c << " row " << r << ": " << g->Rows()->CellText(r, c).toStdString();
    }
    EXPECT_EQ(g->Rows()->CellText(1, EventGridModel::kValues), QString::fromLatin1(kLong));
    int sum = 0;
    for (int c = 0; c < EventGridModel::kColumns; ++c)
        sum += g->StringGrid1->ColWidth(c);
    EXPECT_LE(sum, g->StringGrid1->viewport()->width());

    // A width the user sets stays through refreshes and filter changes.
    g->StringGrid1->horizontalHeader()->resizeSection(EventGridModel::kValues, 90);
    g->StringGrid1->horizontalHeader()->resizeSection(EventGridModel::kTime, 120);
    g->RefreshSong();
    g->Item(QStringLiteral("fNoteOff"))->trigger();
    editor->RefreshChildren();
    QCoreApplication::processEvents();
    EXPECT_EQ(g->StringGrid1->ColWidth(EventGridModel::kValues), 90);
    EXPECT_EQ(g->StringGrid1->ColWidth(EventGridModel::kTime), 120);
    g->parentWidget()->hide();
    g->parentWidget()->show();
    EXPECT_EQ(g->StringGrid1->ColWidth(EventGridModel::kValues), 90);

    // In a main window too narrow for every text, the grid still shows all
    // its columns, none narrower than designed.
    g->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editor->resize(560, 500);
    QCoreApplication::processEvents();
    g = OpenGrid(1);
    ASSERT_NE(g, nullptr);
    QCoreApplication::processEvents();
    sum = 0;
    for (int c = 0; c < EventGridModel::kColumns; ++c) {
        EXPECT_GE(g->StringGrid1->ColWidth(c), designed[c]) << c;
        sum += g->StringGrid1->ColWidth(c);
    }
    EXPECT_LE(sum, g->StringGrid1->viewport()->width());
    EXPECT_LE(g->parentWidget()->geometry().right(), g->parentWidget()->parentWidget()->width());
}

TEST_F(EventGrid, OnALongTrackColumnsFitTextsFarFromItsBeginningToo)
{
    // Rows all through a long track are looked at, its last one among them.
    const char kLong[] = "The closing words of a long piece of music";
    struct Case {
        int notes;
        uint32_t textTick; // where the long text is, in notes from the start
    } cases[] = {{3000, 3000}, {3000, 1700}, {600, 400}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.notes);
        smfbuild::Track conductor;
        conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
        smfbuild::Track part;
        part.name("Part");
        for (int i = 0; i < k.notes; ++i)
            part.note(static_cast<uint32_t>(i) * 120, 0, 60, 100, 60);
        part.text(k.textTick * 120 + 10, kLong);
        const std::string path = home.file("longtrack.mid");
        apptest::WriteBytes(path, smfbuild::File(1, 480, {conductor, part}));
        apptest::OpenThroughMenu(*editor, chooser, path);
        editor->resize(1000, 700);
        editor->show();
        TSmfChild* g = OpenGrid(1);
        ASSERT_NE(g, nullptr);
        QCoreApplication::processEvents();
        const QFontMetrics metrics(g->StringGrid1->font());
        int row = -1;
        for (int r = 0; r < g->Rows()->EventRows() && row < 0; ++r)
            if (g->Rows()->CellText(r, EventGridModel::kValues) == QString::fromLatin1(kLong))
                row = r;
        ASSERT_GE(row, 0);
        EXPECT_GE(g->StringGrid1->ColWidth(EventGridModel::kValues),
                  metrics.horizontalAdvance(QString::fromLatin1(kLong)) + 2)
            << "the text in row " << row << " of " << g->Rows()->EventRows();
        g->parentWidget()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(NStringGridTest, TheLastColumnFillsTheClientWidth)
{
    testutil::EnsureQtApplication();
    NStringGrid grid;
    grid.setFrameShape(QFrame::NoFrame);
    grid.SetColCount(5);
    grid.SetRowCount(3);
    for (int c = 0; c < 5; ++c)
        grid.SetColWidth(c, (std::vector<int>{73, 23, 64, 64, 85})[size_t(c)]);
    grid.resize(400, 200);
    grid.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.viewport()->width(), 400);
    grid.ColWidthsChanged();
    EXPECT_EQ(grid.ColWidth(4), 176);
    grid.resize(200, 200); // narrower than the other columns: the last keeps its width
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.ColWidth(4), 176);
    grid.resize(500, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.ColWidth(4), 276); // a resize stretches it again
    grid.SetColWidth(0, 173);         // so does widening another column
    EXPECT_EQ(grid.ColWidth(4), 176);
}

TEST(NStringGridTest, DeleteLineEmptiesFixedAndLastRowsAndDeletesOthers)
{
    testutil::EnsureQtApplication();
    auto make = [](int rows) {
        auto grid = std::make_unique<NStringGrid>();
        grid->SetColCount(2);
        grid->SetRowCount(rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 2; ++c)
                grid->SetCell(c, r, QStringLiteral("%1%2").arg(QChar('a' + r)).arg(c));
        return grid;
    };
    auto dump = [](const NStringGrid& g) {
        std::string out;
        for (int r = 0; r < g.RowCount(); ++r)
            out += (g.Cell(0, r) + QLatin1Char(',') + g.Cell(1, r)).toStdString() + ";";
        return out;
    };
    struct Case {
        const char* what;
        int rows;
        int line;
        const char* expected;
    } cases[] = {
        {"the title row is emptied", 3, 0, ",;b0,b1;c0,c1;"},
        {"a row among others goes", 3, 1, "a0,a1;c0,c1;"},
        {"the last of several goes", 3, 2, "a0,a1;b0,b1;"},
        {"the only row below the titles is emptied", 2, 1, "a0,a1;,;"},
        {"a row the grid lacks: nothing", 2, 5, "a0,a1;b0,b1;"},
    };
    for (const Case& c : cases) {
        auto grid = make(c.rows);
        grid->DeleteLine(c.line);
        EXPECT_EQ(dump(*grid), c.expected) << c.what;
    }
}

TEST(NStringGridTest, TheSelectionGivesItsTopAndBottomRows)
{
    testutil::EnsureQtApplication();
    NStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(10);
    EXPECT_EQ(grid.GetSelectTop(), -1); // no current cell yet
    grid.SetRow(4);
    EXPECT_EQ(grid.Row(), 4);
    grid.clearSelection();
    EXPECT_EQ(grid.GetSelectTop(), 4); // the current row stands for the selection
    EXPECT_EQ(grid.GetSelectBottom(), 4);
    grid.SelectRows(7, 2);
    EXPECT_EQ(grid.GetSelectTop(), 2);
    EXPECT_EQ(grid.GetSelectBottom(), 7);

    grid.SetFixedCols(1);
    grid.SetEditing(true);
    EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.Model()->flags(grid.Model()->index(0, 1)) & Qt::ItemIsEditable);
}

} // namespace
