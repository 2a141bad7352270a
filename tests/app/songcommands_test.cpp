// The track list's commands, offscreen: copying a track (also a third up or
// down), splitting a track by channel (the score windows of the split
// tracks: a row each, or none for a track without notes), deleting a track
// with windows open on it and behind it, an empty track list, clicks and
// double-clicks on the list, the mouse samples over the window; then help,
// the version box and the trace window.
#include "appfixture.h"
#include "apptest.h"

#include "app/children/eventlist/eventgridmodel.h"
#include "app/children/eventlist/trackwin.h"
#include "app/children/score/stuff.h"
#include "app/children/tempo/tempowin.h"
#include "app/dialogs/about.h"
#include "app/dialogs/debugwin.h"
#include "app/widgets/nstringgrid.h"
#include "app/model/config.h"
#include "app/model/trackedit.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

using apptest::ScriptedChooser;
using SmfTrack = smfbuild::Track;
using testutil::J;

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcups.so\n";
}

namespace {

constexpr int kNoKey = 99;

// A song of a conductor track (with a key signature unless kNoKey) and the
// given tracks, read as the program reads a file.
std::unique_ptr<TSONG> SongOf(int sharps, std::vector<SmfTrack> parts)
{
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    if (sharps != kNoKey)
        conductor.key(0, sharps, false);
    parts.insert(parts.begin(), conductor);
    return apptest::Read(smfbuild::File(1, 480, parts));
}

// The note events of a track: "tick channel start|end key".
std::vector<std::string> Notes(const TTRACK* t)
{
    std::vector<std::string> out;
    for (TEVENT* e = t->events; e; e = e->next) {
        int key = -1, channel = 0;
        if (auto* on = dynamic_cast<TNOTEON*>(e))
            key = on->key, channel = on->channel;
        else if (auto* off = dynamic_cast<TNOTEOFF*>(e))
            key = off->key, channel = off->channel;
        else
            continue;
        out.push_back(std::to_string(e->tick) + " " + std::to_string(channel) +
                      (e->IsNoteStart() ? " start " : " end ") + std::to_string(key));
    }
    return out;
}

// True when no note of the track is left sounding: every end finds a
// sounding note of its channel and key, and none sounds at the end.
bool NoStuckNotes(const TTRACK* t)
{
    std::map<int, int> sounding;
    for (TEVENT* e = t->events; e; e = e->next) {
        if (auto* on = dynamic_cast<TNOTEON*>(e); on && e->IsNoteStart())
            ++sounding[on->channel * 128 + on->key];
        else if (auto* on0 = dynamic_cast<TNOTEON*>(e))
            sounding[on0->channel * 128 + on0->key] = 0;
        else if (auto* off = dynamic_cast<TNOTEOFF*>(e))
            sounding[off->channel * 128 + off->key] = 0;
    }
    for (auto [key, n] : sounding)
        if (n != 0)
            return false;
    return true;
}

int Counted(const TTRACK* t)
{
    int n = 0;
    for (TEVENT* e = t->events; e; e = e->next)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------
// The song edits themselves

TEST(TrackCopy, AThirdFollowsTheKeyAndNeverLeavesTheMidiRange)
{
    struct Case {
        const char* what;
        int sharps;
        int shift;
        int key;
        int expected;
    } cases[] = {
        {"C major: E up a minor third to G", 0, 3, 64, 67},
        {"C major: C up, D sharp is outside, to E", 0, 3, 60, 64},
        {"C major: E down, C sharp is outside, to C", 0, -3, 64, 60},
        {"C major: C down a minor third to A", 0, -3, 60, 57},
        {"G major: D up, F is outside, to F sharp", 1, 3, 62, 66},
        {"F major: A up to C", -1, 3, 69, 72},
        {"no key: C up four", kNoKey, 3, 60, 64},
        {"no key: E up four", kNoKey, 3, 64, 68},
        {"no key: E down four", kNoKey, -3, 64, 60},
        {"same: unchanged", kNoKey, 0, 61, 61},
        {"C major: E8 up to the top G", 0, 3, 124, 127},
        {"C major: D sharp 8 up, F sharp outside, to G", 0, 3, 123, 127},
        {"C major: F8 up would pass 127: kept", 0, 3, 125, 125},
        {"no key: E8 up four would be 128: kept", kNoKey, 3, 124, 124},
        {"C major: D sharp down to C 0", 0, -3, 3, 0},
        {"C major: E down, C sharp outside, to C 0", 0, -3, 4, 0},
        {"C major: D down would pass 0: kept", 0, -3, 2, 2},
    };
    for (const Case& c : cases) {
        // The note ends with a note-off of status 80.
        SmfTrack part;
        part.name("Part").raw(0, {0x90, uint8_t(c.key), 100}).raw(480, {0x80, uint8_t(c.key), 64});
        auto song = SongOf(c.sharps, {part});
        TTRACK* copy = CloneTrack(*song, 1, c.shift);
        ASSERT_NE(copy, nullptr) << c.what;
        EXPECT_EQ(song->trackCount, 3) << c.what;
        EXPECT_EQ(copy, song->TrackAt(2)) << c.what;
        EXPECT_EQ(copy->name, "Part") << c.what;
        const std::string k = std::to_string(c.expected);
        EXPECT_EQ(Notes(copy), (std::vector<std::string>{"0 0 start " + k, "480 0 end " + k})) << c.what;
        EXPECT_EQ(Notes(song->TrackAt(1)).front(), "0 0 start " + std::to_string(c.key)) << c.what; // the source stays
    }
}

TEST(TrackCopy, EveryNoteEndStaysWithItsNoteAcrossAKeyChange)
{
    // C major, then G major from tick 480: D moves to F before the change
    // and to F sharp after it.
    SmfTrack part;
    part.name("Part");
    // A note of D held across the change, ended by a velocity-0 note-on.
    part.raw(0, {0x90, 62, 100}).raw(960, {0x90, 62, 0});
    // On channel 1, a D struck again while it sounds, after the change,
    // and ended twice by note-offs of status 80.
    part.raw(0, {0x91, 62, 100}).raw(600, {0x91, 62, 90}).raw(700, {0x81, 62, 0}).raw(900, {0x81, 62, 0});
    // A lone note-off stays where it is; a lone velocity-0 note-on moves.
    part.raw(1000, {0x80, 50, 0}).raw(1000, {0x90, 52, 0});
    auto song = apptest::Read(smfbuild::File(
        1, 480,
        {SmfTrack().name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).key(0, 0, false).key(480, 1, false), part}));
    TTRACK* up = CloneTrack(*song, 1, 3);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(Notes(up), (std::vector<std::string>{"0 0 start 65", "0 1 start 65", "600 1 start 65", "700 1 end 65",
                                                   "900 1 end 65", "960 0 end 65", "1000 0 end 50", "1000 0 end 55"}));
    EXPECT_TRUE(NoStuckNotes(up));

    // Down a third: every end still on its start's key.
    TTRACK* down = CloneTrack(*song, 1, -3);
    EXPECT_EQ(Notes(down)[0], "0 0 start 59");
    EXPECT_EQ(Notes(down)[5], "960 0 end 59");
    EXPECT_TRUE(NoStuckNotes(down));

    // The copies are whole tracks: their counts hold, they end with the end
    // of track, and the song pairs their notes once rebuilt.
    song->Rebuild();
    for (TTRACK* t : {up, down}) {
        EXPECT_EQ(t->eventCount, Counted(t));
        ASSERT_NE(t->LastEvent(), nullptr);
        EXPECT_TRUE(t->LastEvent()->IsEndOfTrack());
        EXPECT_NE(static_cast<TNOTEON*>(t->events->next)->partner, nullptr);
    }
}

TEST(TrackCopy, TheSameCopyHoldsTheSameMessages)
{
    SmfTrack part;
    part.name("Lead").program(0, 2, 40).control(0, 2, 7, 100).note(0, 2, 70, 90, 240).sysex(10, {0x41, 0xF7});
    part.lyric(20, "la").raw(30, {0xE2, 0x00, 0x50}).raw(40, {0xA2, 70, 30});
    auto song = SongOf(0, {part});
    TTRACK* copy = CloneTrack(*song, 1, 0);
    ASSERT_NE(copy, nullptr);
    std::string before, after;
    for (TEVENT* e = song->TrackAt(1)->events; e; e = e->next)
        before += apptest::Hex(*e) + "|";
    for (TEVENT* e = copy->events; e; e = e->next)
        after += apptest::Hex(*e) + "|";
    EXPECT_EQ(after, before);
    EXPECT_EQ(CloneTrack(*song, 7, 3), nullptr);
    EXPECT_EQ(CloneTrack(*song, -1, 3), nullptr);
    EXPECT_EQ(song->trackCount, 3);
}

TEST(ChannelSplit, ATwoChannelTrackGivesOneTrackPerChannelEachWithItsEnd)
{
    SmfTrack piano;
    piano.name("Mixed").program(0, 9, 0).program(0, 0, 5).note(0, 0, 60, 100, 480).note(240, 9, 36, 100, 60);
    piano.sysex(100, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).text(200, "verse").control(300, 0, 64, 127);
    piano.note(480, 9, 38, 100, 60).raw(960, {0x80, 64, 0});
    SmfTrack other;
    other.name("Other").note(0, 3, 50, 100, 100);
    auto song = SongOf(0, {other, piano});
    TTRACK* source = song->TrackAt(2);
    const uint32_t end = source->LastEvent()->tick;

    std::vector<std::string> names = SplitTrackByChannel(*song, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"Tr.2 ch.0", "Tr.2 ch.9"}));
    ASSERT_EQ(song->trackCount, 5);
    song->Rebuild();

    auto statuses = [](const TTRACK* t) {
        std::vector<std::string> out;
        for (TEVENT* e = t->events; e; e = e->next)
            out.push_back(std::to_string(e->tick) + " " + apptest::Hex(*e));
        return out;
    };
    // The source keeps its name, exclusive, text and end of track.
    std::vector<std::string> kept = statuses(source);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept.back(), std::to_string(end) + " FF 2F 00");
    for (TEVENT* e = source->events; e; e = e->next)
        EXPECT_GE(e->status, 0xF0);
    // Each channel's track: its name as a file holds one (a track-name
    // event at its start), its messages in order, then its own end of track.
    const struct {
        int track;
        const char* name;
        int channel;
        size_t messages;
    } expected[] = {{3, "Tr.2 ch.0", 0, 5}, {4, "Tr.2 ch.9", 9, 5}};
    for (const auto& x : expected) {
        TTRACK* t = song->TrackAt(x.track);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, x.name);
        std::vector<std::string> list = statuses(t);
        ASSERT_EQ(list.size(), x.messages + 2) << x.name;
        auto* named = dynamic_cast<const TMETATEXT*>(t->events);
        ASSERT_NE(named, nullptr) << x.name;
        EXPECT_EQ(named->tick, 0u);
        EXPECT_EQ(named->Type(), 0x03);
        EXPECT_EQ(named->Text(), x.name);
        EXPECT_EQ(list.back(), std::to_string(end) + " FF 2F 00") << x.name;
        uint32_t last = 0;
        for (TEVENT* e = t->events->next; e && !e->IsEndOfTrack(); e = e->next) {
            ASSERT_LT(e->status, 0xF0) << x.name;
            EXPECT_EQ(static_cast<TCHANNEL*>(e)->channel, x.channel) << x.name;
            EXPECT_GE(e->tick, last);
            last = e->tick;
        }
        EXPECT_EQ(t->eventCount, Counted(t)) << x.name;
        EXPECT_TRUE(NoStuckNotes(t)) << x.name;
    }
    EXPECT_EQ(source->eventCount, Counted(source));
    EXPECT_EQ(song->TrackAt(1)->eventCount, Counted(song->TrackAt(1)));
    // Saved and read again, every track has the name it had.
    auto trackNames = [](const TSONG& s) {
        std::vector<std::string> v;
        for (TTRACK* t = s.tracks; t; t = t->next)
            v.push_back(t->name);
        return v;
    };
    EXPECT_EQ(trackNames(*apptest::Read(apptest::Write(*song))), trackNames(*song));

    // A track of no channel messages, or none at all: nothing.
    EXPECT_TRUE(SplitTrackByChannel(*song, 0).empty());
    EXPECT_TRUE(SplitTrackByChannel(*song, 2).empty());
    EXPECT_TRUE(SplitTrackByChannel(*song, 9).empty());
    EXPECT_EQ(song->trackCount, 5);
}

// A split moves each channel's messages into a track of their own: where
// other events lay between them, the new track (or the source, which keeps
// only its other events) may hold a pause longer than a MIDI file holds.
// Such a split is refused whole; one on the limit is made.
TEST(ChannelSplit, ASplitThatWouldLeaveAPauseNoFileHoldsIsRefused)
{
    const uint32_t third = 0x0A000000, twoThirds = 0x14000000, last = 0x18000000;
    SmfTrack channelFar, sourceFar, onTheLimit;
    channelFar.name("ch0 far").control(0, 0, 7, 100).control(third, 1, 7, 100).text(third, "a");
    channelFar.control(twoThirds, 1, 7, 90).text(twoThirds, "b").control(last, 0, 7, 90);
    sourceFar.name("source far").control(third, 0, 7, 100).control(twoThirds, 0, 7, 90);
    onTheLimit.name("limit").control(0, 0, 7, 100).control(0x08000000, 1, 7, 100).text(0x08000000, "a");
    onTheLimit.control(kMaxPause, 0, 7, 90);
    const struct {
        const char* what;
        SmfTrack track;
        int refusedTrack; // from 1; 0: split
    } cases[] = {
        {"channel 0 with a long pause once channel 1 is gone", channelFar, 3},
        {"a source left with its name and its far end", sourceFar, 2},
        {"channel 0 a limit's pause apart", onTheLimit, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto song = SongOf(kNoKey, {c.track});
        ASSERT_FALSE(FirstLongPause(*song));
        const std::string before = apptest::Dump(*song);
        LongPause refused{-1};
        std::vector<std::string> names = SplitTrackByChannel(*song, 1, &refused);
        if (c.refusedTrack == 0) {
            EXPECT_FALSE(names.empty());
            EXPECT_EQ(refused.track, -1);
        } else {
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(refused.track + 1, c.refusedTrack);
            EXPECT_GT(refused.pause, kMaxPause);
            EXPECT_EQ(apptest::Dump(*song), before) << "the song stays as it was";
        }
        song->Rebuild();
        EXPECT_FALSE(FirstLongPause(*song)) << "whatever the song holds can be saved";
        EXPECT_FALSE(apptest::Write(*song).empty());
    }
}

// ---------------------------------------------------------------------------
// The commands in the main window

// A child window that counts its refreshes.
class Probe : public TMyForm {
public:
    void RefreshSong() override { ++refreshes; }
    int refreshes = 0;
};

// The score windows the main window made, in creation order.
std::vector<TStuffChild*> Scores(const TSmfEditor& e)
{
    std::vector<TStuffChild*> out;
    for (TMyForm* c : e.Children())
        if (auto* s = qobject_cast<TStuffChild*>(c))
            out.push_back(s);
    return out;
}

std::vector<TSmfChild*> Grids(const TSmfEditor& e)
{
    std::vector<TSmfChild*> out;
    for (TMyForm* c : e.Children())
        if (auto* g = qobject_cast<TSmfChild*>(c))
            out.push_back(g);
    return out;
}

std::vector<std::string> TrackList(const TSmfEditor& e)
{
    return apptest::Lines(*e.ListBox1);
}

// The name of the track a score window lays out, as its engine read it
// from the song's image.
std::string LaidOutTrack(TStuffChild* w)
{
    NMidiText* model = w->Engine() ? w->Engine()->GetMidiText() : nullptr;
    int n = 0;
    for (TextTrack* t = model ? model->pTTT : nullptr; t; t = t->next, ++n)
        if (n == w->Tag)
            return t->name;
    return "(none)";
}

class SongCommands : public testing::Test {
protected:
    void SetUp() override { testutil::EnsureQtApplication(); }

    std::unique_ptr<TSmfEditor> Open(const smfbuild::Bytes& song)
    {
        apptest::WriteBytes(home.file("song.mid"), song);
        return OpenSongFile();
    }

    // A main window over the song file as it is, opened through the menu.
    std::unique_ptr<TSmfEditor> OpenSongFile()
    {
        const std::string path = home.file("song.mid");
        TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
        o.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return openSucceeds;
        };
        auto e = std::make_unique<TSmfEditor>(o);
        e->resize(1000, 760);
        e->show();
        apptest::OpenThroughMenu(*e, chooser, path);
        EXPECT_NE(e->Song(), nullptr);
        return e;
    }

    static void Select(TSmfEditor& e, int row) { e.ListBox1->setCurrentRow(row); }

    static void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    enginetest::TestHome home;
    ScriptedChooser chooser;
    platform::ScriptedMessages boxes;
    std::vector<QUrl> opened;
    bool openSucceeds = true;
};

// A song with a key of C major and one part of C and E.
smfbuild::Bytes TwoNoteSong()
{
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).key(0, 0, false);
    SmfTrack part;
    part.name("Melody").note(0, 0, 60, 100, 480).note(480, 0, 64, 100, 480);
    return smfbuild::File(1, 480, {conductor, part});
}

TEST_F(SongCommands, CopiesFromThePopupMenuJoinTheListNumberedAndTheWindowsFollow)
{
    auto e = Open(TwoNoteSong());
    auto* probe = new Probe;
    e->AddChild(probe);
    e->Song()->ClearChanged();
    Select(*e, 1);
    e->Item(QStringLiteral("KU1"))->trigger();
    e->Item(QStringLiteral("KD1"))->trigger();
    e->Item(QStringLiteral("KS1"))->trigger();
    ASSERT_EQ(e->Song()->trackCount, 5);
    EXPECT_EQ(TrackList(*e),
              (std::vector<std::string>{"Tr.0 Conductor", "Tr.1 Melody", "Tr.2 Melody", "Tr.3 Melody", "Tr.4 Melody"}));
    EXPECT_EQ(Notes(e->Song()->TrackAt(2)),
              (std::vector<std::string>{"0 0 start 64", "480 0 end 64", "480 0 start 67", "960 0 end 67"}));
    EXPECT_EQ(Notes(e->Song()->TrackAt(3)),
              (std::vector<std::string>{"0 0 start 57", "480 0 end 57", "480 0 start 60", "960 0 end 60"}));
    EXPECT_EQ(Notes(e->Song()->TrackAt(4)), Notes(e->Song()->TrackAt(1)));
    EXPECT_TRUE(e->Song()->IsChanged());
    EXPECT_EQ(e->ListBox1->currentRow(), 1); // the selection stays
    EXPECT_EQ(probe->refreshes, 3);

    // Without a selection nothing is copied.
    Select(*e, -1);
    e->Item(QStringLiteral("KU1"))->trigger();
    EXPECT_EQ(e->Song()->trackCount, 5);
}

TEST_F(SongCommands, SplitTakesTheActiveWindowsTrackAndRefreshesTheWindows)
{
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    SmfTrack one;
    one.name("One").note(0, 1, 50, 100, 240);
    SmfTrack mixed;
    mixed.name("Mixed").note(0, 0, 60, 100, 480).note(0, 9, 36, 100, 120).text(100, "drums");
    auto e = Open(smfbuild::File(1, 480, {conductor, one, mixed}));

    Select(*e, 2);
    e->EventList1Click();
    TSmfChild* grid = Grids(*e).at(0);
    ASSERT_EQ(e->ActiveChild(), grid);
    EXPECT_EQ(grid->Rows()->EventRows(), 7);
    // The popup is used with the focus in the list: the active window stays
    // the one the user worked in.
    Select(*e, 1);
    e->ListBox1->setFocus();
    e->Song()->ClearChanged();
    e->Item(QStringLiteral("KV1"))->trigger();
    EXPECT_EQ(TrackList(*e), (std::vector<std::string>{"Tr.0 Conductor", "Tr.1 One", "Tr.2 Mixed", "Tr.3 Tr.2 ch.0",
                                                       "Tr.4 Tr.2 ch.9"}));
    EXPECT_EQ(e->Song()->trackCount, 5);
    EXPECT_EQ(grid->Rows()->EventRows(), 3); // refreshed: name, text, end
    EXPECT_TRUE(e->Song()->IsChanged());
    EXPECT_EQ(Notes(e->Song()->TrackAt(4)), (std::vector<std::string>{"0 9 start 36", "120 9 end 36"}));

    // From the tempo graph, or from a window whose track is gone: nothing.
    e->ShowTempoClick();
    ASSERT_EQ(e->ActiveChild()->Tag, kTempoGraphTag);
    e->Item(QStringLiteral("KV1"))->trigger();
    auto* stale = new TSmfChild(e.get(), e->Filter(), 9, e->Song());
    e->AddChild(stale);
    e->Item(QStringLiteral("KV1"))->trigger();
    EXPECT_EQ(e->Song()->trackCount, 5);
    EXPECT_EQ(e->ListBox1->count(), 5);
}

// Whatever a track command leaves in the track list is what the saved file
// gives back: a copy keeps its source's name (or its lack of one), a track
// split off by channel its "Tr.N ch.C", and the tracks behind a deleted one
// theirs.
TEST_F(SongCommands, TheSavedSongReadsBackWithTheTrackNamesTheListShows)
{
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    SmfTrack melody;
    melody.name("Melody").note(0, 0, 60, 100, 480).note(0, 1, 64, 100, 480);
    SmfTrack unnamed;
    unnamed.note(0, 2, 67, 100, 480).note(480, 3, 72, 100, 480);
    const smfbuild::Bytes song = smfbuild::File(1, 480, {conductor, melody, unnamed});
    SmfTrack both;
    both.tempoBpm(0, 120).meter(0, 4, 4).note(0, 0, 48, 100, 1920).note(0, 2, 72, 100, 1920);
    const smfbuild::Bytes format0 = smfbuild::File(0, 480, {both});

    auto command = [](const char* item, int row) {
        return [item, row](TSmfEditor& e) {
            Select(e, row);
            e.Item(QString::fromLatin1(item))->trigger();
        };
    };
    // A split takes the track of the window the user works in.
    auto split = [](int row) {
        return [row](TSmfEditor& e) {
            Select(e, row);
            e.EventList1Click();
            e.Item(QStringLiteral("KV1"))->trigger();
        };
    };
    using List = std::vector<std::string>;
    const struct {
        const char* what;
        const smfbuild::Bytes* song;
        std::function<void(TSmfEditor&)> edit;
        List list;
    } cases[] = {
        {"copy a named track", &song, command("KS1", 1),
         List{"Tr.0 Conductor", "Tr.1 Melody", "Tr.2 (no name)", "Tr.3 Melody"}},
        {"copy a track without a name a third up", &song, command("KU1", 2),
         List{"Tr.0 Conductor", "Tr.1 Melody", "Tr.2 (no name)", "Tr.3 (no name)"}},
        {"split a named track", &song, split(1),
         List{"Tr.0 Conductor", "Tr.1 Melody", "Tr.2 (no name)", "Tr.3 Tr.1 ch.0", "Tr.4 Tr.1 ch.1"}},
        {"split a track without a name", &song, split(2),
         List{"Tr.0 Conductor", "Tr.1 Melody", "Tr.2 (no name)", "Tr.3 Tr.2 ch.2", "Tr.4 Tr.2 ch.3"}},
        {"split a format-0 song", &format0, split(0), List{"Tr.0 (no name)", "Tr.1 Tr.0 ch.0", "Tr.2 Tr.0 ch.2"}},
        {"delete the named track", &song, command("Delete1", 1), List{"Tr.0 Conductor", "Tr.1 (no name)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Open(*c.song);
        c.edit(*e);
        EXPECT_EQ(TrackList(*e), c.list);
        chooser.answers.push_back(home.file("song.mid"));
        e->Item(QStringLiteral("FileSaveItem"))->trigger();
        EXPECT_FALSE(e->Song()->IsChanged()) << "saved";
        e.reset();
        e = OpenSongFile();
        EXPECT_EQ(TrackList(*e), c.list) << "opened again";
    }
}

TEST_F(SongCommands, ATracksScoreWindowShowsItsRowAndATrackWithoutNotesNone)
{
    // "Mixed" is split by channel: it keeps its name only, "Tr.2 ch.1" takes
    // the notes and "Tr.2 ch.2" the controllers alone.
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    SmfTrack melody;
    melody.name("Melody").note(0, 0, 72, 100, 480).note(480, 0, 74, 100, 480);
    SmfTrack mixed;
    mixed.name("Mixed").note(0, 1, 55, 100, 960).control(0, 2, 7, 100).control(480, 2, 10, 64);
    auto e = Open(smfbuild::File(1, 480, {conductor, melody, mixed}));
    Select(*e, 2);
    e->EventList1Click();
    e->Item(QStringLiteral("KV1"))->trigger();
    ASSERT_EQ(TrackList(*e), (std::vector<std::string>{"Tr.0 Conductor", "Tr.1 Melody", "Tr.2 Mixed",
                                                       "Tr.3 Tr.2 ch.1", "Tr.4 Tr.2 ch.2"}));
    const struct {
        int track;
        std::vector<int> staffed;
    } expected[] = {{1, {1}}, {2, {}}, {3, {3}}, {4, {}}};
    for (const auto& x : expected) {
        Select(*e, x.track);
        e->StuffViewClick();
        auto* w = qobject_cast<TStuffChild*>(e->ActiveChild());
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Tag, x.track);
        EXPECT_EQ(apptest::TracksOnStaves(w->Engine()), x.staffed) << x.track;
        // No staff: a page without staves that says why, never every
        // track's staves.
        EXPECT_EQ(w->ShowsNoStaff(), x.staffed.empty()) << x.track;
        EXPECT_EQ(w->StatusBar1->currentMessage() == TStuffChild::NoStaffText(), x.staffed.empty()) << x.track;
        EXPECT_EQ(w->PageCount(), 1) << x.track;
    }
}

TEST_F(SongCommands, DeletingTheThirdOfFiveTracksRenumbersTheWindowsBehindIt)
{
    auto e = Open(apptest::SongBytes(5));
    auto open = [&](int row, bool score) {
        Select(*e, row);
        score ? e->StuffViewClick() : e->EventList1Click();
        return e->ActiveChild();
    };
    QPointer<TMyForm> gridThird = open(2, false);
    QPointer<TMyForm> scoreThird = open(2, true);
    QPointer<TMyForm> gridFourth = open(3, false);
    QPointer<TMyForm> scoreFourth = open(3, true);
    QPointer<TMyForm> scoreFifth = open(4, true);
    QPointer<TMyForm> graph = (e->ShowTempoClick(), e->ActiveChild());
    TTRACK* fourth = e->Song()->TrackAt(3);
    ASSERT_EQ(LaidOutTrack(qobject_cast<TStuffChild*>(scoreFifth.data())), "Part 4");

    Select(*e, 2);
    e->Item(QStringLiteral("Delete1"))->trigger();
    Flush();
    EXPECT_EQ(e->Song()->trackCount, 4);
    EXPECT_EQ(TrackList(*e), (std::vector<std::string>{"Tr.0 Conductor", "Tr.1 Part 1", "Tr.2 Part 3", "Tr.3 Part 4"}));
    EXPECT_EQ(e->ListBox1->currentRow(), -1);
    EXPECT_TRUE(e->Song()->IsChanged());
    // The deleted track's windows are gone; the others show their own
    // tracks under the new numbers.
    EXPECT_TRUE(gridThird.isNull());
    EXPECT_TRUE(scoreThird.isNull());
    ASSERT_FALSE(gridFourth.isNull());
    ASSERT_FALSE(scoreFourth.isNull());
    ASSERT_FALSE(scoreFifth.isNull());
    EXPECT_EQ(gridFourth->Tag, 2);
    EXPECT_EQ(scoreFourth->Tag, 2);
    EXPECT_EQ(scoreFifth->Tag, 3);
    EXPECT_EQ(graph->Tag, kTempoGraphTag);
    EXPECT_EQ(Scores(*e).at(0)->Tag, 0);
    EXPECT_EQ(e->Song()->TrackAt(2), fourth);
    // They show it without being asked to.
    auto* grid = qobject_cast<TSmfChild*>(gridFourth.data());
    ASSERT_GT(grid->Rows()->EventRows(), 0);
    EXPECT_EQ(grid->Rows()->EventAt(0), fourth->events);
    EXPECT_EQ(LaidOutTrack(qobject_cast<TStuffChild*>(scoreFourth.data())), "Part 3");
    EXPECT_EQ(LaidOutTrack(qobject_cast<TStuffChild*>(scoreFifth.data())), "Part 4");
    grid->RefreshSong();
    EXPECT_EQ(grid->Rows()->EventAt(0), fourth->events);
    e->RefreshChildren();
    EXPECT_EQ(LaidOutTrack(qobject_cast<TStuffChild*>(scoreFourth.data())), "Part 3");
    EXPECT_EQ(LaidOutTrack(qobject_cast<TStuffChild*>(scoreFifth.data())), "Part 4");

    // A list click finds the renumbered window.
    Select(*e, 3);
    e->ListBox1Click();
    EXPECT_EQ(e->ActiveChild(), scoreFifth.data());
    // Nothing selected: nothing deleted.
    Select(*e, -1);
    e->Item(QStringLiteral("Delete1"))->trigger();
    EXPECT_EQ(e->Song()->trackCount, 4);
}

TEST_F(SongCommands, DeletingTheFirstTrackClosesTheSecondsScoreButNotTheFullScore)
{
    auto e = Open(apptest::SongBytes(3));
    Select(*e, 1);
    e->StuffViewClick();
    QPointer<TMyForm> second = e->ActiveChild();
    QPointer<TMyForm> full = Scores(*e).at(0);
    Select(*e, 2);
    e->EventList1Click();
    QPointer<TMyForm> grid = e->ActiveChild();
    Select(*e, 0);
    e->Delete1Click();
    Flush();
    EXPECT_TRUE(second.isNull()); // it would have taken the full score's Tag
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full->Tag, 0);
    ASSERT_FALSE(grid.isNull());
    EXPECT_EQ(grid->Tag, 1);
}

// The pitches of the notes each track holds, by track number: what the song is.
std::map<int, std::set<int>> SongPitches(const TSONG& song)
{
    std::map<int, std::set<int>> out;
    int k = 0;
    for (const TTRACK* t = song.tracks; t; t = t->next, ++k)
        for (const TEVENT* e = t->events; e; e = e->next)
            if (auto* on = dynamic_cast<const TNOTEON*>(e); on && e->IsNoteStart())
                out[k].insert(on->key);
    return out;
}

// The pitches a score window's staves show, by the track (file order) each
// staff stands for.
std::map<int, std::set<int>> PitchesOnStaves(const TStuffChild& w)
{
    std::map<int, std::set<int>> out;
    const System* sys = w.Engine() ? w.Engine()->system : nullptr;
    int k = 0;
    for (const Track* t = sys ? sys->tracks : nullptr; t; t = t->next, ++k)
        if (t->dan_no >= 0)
            for (const Note* n = t->notes; n; n = n->next)
                if (!(n->flags & kNoteRest))
                    out[k].insert(n->pitch);
    return out;
}

// The track list as the song numbers and names its tracks.
std::vector<std::string> ListOfSong(const TSONG& song)
{
    std::vector<std::string> out;
    int k = 0;
    for (const TTRACK* t = song.tracks; t; t = t->next, ++k)
        out.push_back("Tr." + std::to_string(k) + " " + t->name);
    return out;
}

// Whatever the main window's menus (or a grid's) do to the song, every open
// window shows the song as it is afterwards, as reopening it would: the
// track list numbers the tracks as the song does, the full score and a
// track's score lay out the notes the song holds now, the grids list their
// tracks' events and the tempo graph draws the song's tempo.
TEST_F(SongCommands, EveryOpenWindowFollowsEveryEditOfTheSong)
{
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 90).meter(0, 4, 4).key(0, 0, false);
    SmfTrack low, mid, high;
    low.name("Low").note(0, 0, 48, 100, 480).note(480, 0, 52, 100, 480);
    mid.name("Mid").note(0, 1, 60, 100, 480).note(480, 1, 64, 100, 480);
    high.name("High").note(0, 2, 72, 100, 480).note(480, 2, 76, 100, 480);
    const smfbuild::Bytes song = smfbuild::File(1, 480, {conductor, low, mid, high});
    SmfTrack other, bass;
    other.name("Other").tempoBpm(0, 150).meter(0, 4, 4);
    bass.name("Bass").note(0, 3, 36, 100, 960);
    const std::string another = home.file("another.mid");
    apptest::WriteBytes(another, smfbuild::File(1, 480, {other, bass}));

    struct Case {
        const char* what;
        std::function<void(TSmfEditor&)> edit;
        std::vector<std::string> list;
    } cases[] = {
        {"delete the middle track", [](TSmfEditor& e) { Select(e, 2), e.Item(QStringLiteral("Delete1"))->trigger(); },
         {"Tr.0 Conductor", "Tr.1 Low", "Tr.2 High"}},
        {"delete the conductor", [](TSmfEditor& e) { Select(e, 0), e.Item(QStringLiteral("Delete1"))->trigger(); },
         {"Tr.0 Low", "Tr.1 Mid", "Tr.2 High"}},
        {"copy the low track a third up",
         [](TSmfEditor& e) { Select(e, 1), e.Item(QStringLiteral("KU1"))->trigger(); },
         {"Tr.0 Conductor", "Tr.1 Low", "Tr.2 Mid", "Tr.3 High", "Tr.4 Low"}},
        {"transpose the low track an octave in its grid",
         [](TSmfEditor& e) {
             Select(e, 1);
             e.EventList1Click();
             auto* grid = qobject_cast<TSmfChild*>(e.ActiveChild());
             grid->StringGrid1->SelectRows(1, grid->Rows()->EventRows());
             grid->Item(QStringLiteral("tu12"))->trigger();
         },
         {"Tr.0 Conductor", "Tr.1 Low", "Tr.2 Mid", "Tr.3 High"}},
        {"add the tracks of another file",
         [this](TSmfEditor& e) {
             chooser.answers.push_back(home.file("another.mid"));
             e.Item(QStringLiteral("FileAddItem"))->trigger();
         },
         {"Tr.0 Conductor", "Tr.1 Low", "Tr.2 Mid", "Tr.3 High", "Tr.4 Other", "Tr.5 Bass"}},
        // The appended file's tracks go behind the song's own and lend them
        // their names.
        {"append another file as a medley",
         [this](TSmfEditor& e) {
             chooser.answers.push_back(home.file("another.mid"));
             e.Item(QStringLiteral("FileMedleyItem"))->trigger();
         },
         {"Tr.0 Other", "Tr.1 Bass", "Tr.2 Mid", "Tr.3 High"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = Open(song);
        TStuffChild* full = Scores(*e).at(0);
        // The last track's score, its event grid and the tempo graph are open
        // too; the full score is the window worked in last.
        QPointer<TStuffChild> last = qobject_cast<TStuffChild*>((Select(*e, 3), e->StuffViewClick(), e->ActiveChild()));
        QPointer<TSmfChild> lastGrid = qobject_cast<TSmfChild*>((e->EventList1Click(), e->ActiveChild()));
        auto* graph = qobject_cast<TTempoChild*>((e->ShowTempoClick(), e->ActiveChild()));
        ASSERT_TRUE(last && lastGrid && graph);
        e->BringToFront(qobject_cast<QMdiSubWindow*>(full->parentWidget()));
        ASSERT_EQ(PitchesOnStaves(*full), SongPitches(*e->Song()));

        c.edit(*e);
        Flush();
        const TSONG& now = *e->Song();
        EXPECT_EQ(TrackList(*e), c.list);
        EXPECT_EQ(TrackList(*e), ListOfSong(now));
        EXPECT_EQ(PitchesOnStaves(*full), SongPitches(now));
        ASSERT_TRUE(last && lastGrid); // "High" stays, perhaps under another number
        ASSERT_EQ(last->Tag, lastGrid->Tag);
        EXPECT_EQ(now.TrackAt(last->Tag)->name, "High");
        std::map<int, std::set<int>> lastPitches{{last->Tag, SongPitches(now)[last->Tag]}};
        EXPECT_EQ(PitchesOnStaves(*last), lastPitches);
        EXPECT_EQ(lastGrid->Rows()->EventAt(0), now.TrackAt(lastGrid->Tag)->events);
        // Each window is captioned with the name of the track it stands for
        // (the full score with the first track's).
        for (TMyForm* w : {static_cast<TMyForm*>(full), static_cast<TMyForm*>(last.data()),
                           static_cast<TMyForm*>(lastGrid.data())})
            EXPECT_EQ(w->windowTitle().toStdString(), now.TrackAt(w->Tag)->name) << w->Tag;
        QImage drawn(graph->Picture().size(), QImage::Format_RGB32);
        DrawTempoPicture(drawn, MakeTempoCurve(now, drawn.width(), drawn.height()));
        EXPECT_EQ(graph->Picture(), drawn);
        EXPECT_TRUE(boxes.shown().empty());
    }
}

// Reading the edited song again loses no settings-text edit: the full
// score's, handed to the master, and a track window's own, not handed over
// (its text stays changed, so closing the window still asks about it).
TEST_F(SongCommands, ASongEditKeepsTheWindowsSettingsTextEdits)
{
    auto e = Open(apptest::SongBytes(4));
    TStuffChild* full = Scores(*e).at(0);
    full->Engine()->GetMidiText()->SetWords(1, 0, "la");
    full->SetEditState(true, true);
    full->EndEdit();
    ASSERT_NE(Master()->GetText(), nullptr);
    const PrintSettings shared = Master()->settings;
    TStuffChild* second = (Select(*e, 2), e->StuffViewClick(), qobject_cast<TStuffChild*>(e->ActiveChild()));
    ASSERT_NE(second, nullptr);
    second->Engine()->GetMidiText()->SetWords(2, 1, "lo");
    second->SetEditState(true, true);
    ASSERT_TRUE(second->Engine()->GetMidiText()->IsModified());

    Select(*e, 3);
    e->Item(QStringLiteral("Delete1"))->trigger();
    Flush();
    ASSERT_EQ(PitchesOnStaves(*full), SongPitches(*e->Song())); // read again
    EXPECT_EQ(PitchesOnStaves(*second), (std::map<int, std::set<int>>{{2, SongPitches(*e->Song())[2]}}));
    EXPECT_STREQ(full->Engine()->GetMidiText()->GetWords(1, 0), "la");
    EXPECT_STREQ(second->Engine()->GetMidiText()->GetWords(2, 1), "lo");
    EXPECT_TRUE(second->Engine()->GetMidiText()->IsModified());
    EXPECT_EQ(std::memcmp(&Master()->settings, &shared, sizeof shared), 0);
    EXPECT_TRUE(boxes.shown().empty());
}

// What a score window shows of each track it puts on a staff, by track
// number: "name|clef|lyric" (the lyric under its first measure, "-" for
// none). A track the text names nothing is shown without a name.
std::map<int, std::string> ShownSettings(TStuffChild& w)
{
    std::map<int, std::string> out;
    SVX_ENGN* engine = w.Engine();
    const System* sys = engine ? engine->system : nullptr;
    int k = 0;
    for (const Track* t = sys ? sys->tracks : nullptr; t; t = t->next, ++k)
        if (t->dan_no >= 0) {
            const char* lyric = GetLyricText(engine, t->dan_no, 0);
            std::string name = t->name;
            name.erase(0, name.find_first_not_of(' '));
            out[k] = name + "|" + t->GFCT + "|" + (lyric && *lyric ? lyric : "-");
        }
    return out;
}

// A song whose settings text gives each track a name, a clef, a staff row
// and a lyric of its own keeps them on the same tracks through every edit
// that deletes, copies, splits or adds tracks: in the full score, in a
// track's own score, and in the text saved with the song, which reads back
// with the saved file as it was shown.
TEST_F(SongCommands, EveryTrackKeepsItsOwnSettingsThroughEveryTrackEdit)
{
    SmfTrack conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4);
    SmfTrack low, mid, high;
    low.name("a").note(0, 0, 48, 100, 1920);
    mid.name("b").note(0, 1, 60, 100, 1920).note(0, 5, 67, 100, 1920);
    high.name("c").note(0, 2, 72, 100, 1920);
    const smfbuild::Bytes song = smfbuild::File(1, 480, {conductor, low, mid, high});
    const std::string text = J("Track 1 1段目 1stName[Low] ヘ音記号\r\n"
                               "Track 2 2段目 1stName[Mid] ハ音記号\r\n"
                               "Track 3 3段目 1stName[High] ト音記号\r\n"
                               "Words\t1段目\t1[low] \r\nWords\t2段目\t1[mid] \r\nWords\t3段目\t1[high] \r\n\x1A");
    // The same song with an XF information chunk behind its first track: a
    // track of the song, but none of the score.
    smfbuild::Bytes withXf = song;
    {
        const size_t firstEnd = 22 + (size_t{song[18]} << 24 | size_t{song[19]} << 16 | size_t{song[20]} << 8 | song[21]);
        const smfbuild::Bytes xf = {'X', 'F', 'I', 'H', 0, 0, 0, 11, 0x00, 0xFF, 0x01, 0x03,
                                    'X', 'F', 'h', 0x00, 0xFF, 0x2F, 0x00};
        withXf.insert(withXf.begin() + static_cast<long>(firstEnd), xf.begin(), xf.end());
    }
    // A format-0 song of channels 0 and 2: the text numbers its channels.
    SmfTrack both;
    both.name("Both").tempoBpm(0, 120).meter(0, 4, 4).note(0, 0, 48, 100, 1920).note(0, 2, 72, 100, 1920);
    const smfbuild::Bytes format0 = smfbuild::File(0, 480, {both});
    const std::string channelText = J("Track 1 1段目 1stName[Low] ヘ音記号\r\nTrack 3 2段目 1stName[High] ト音記号\r\n"
                                      "Words\t1段目\t1[low] \r\nWords\t2段目\t1[high] \r\n\x1A");
    SmfTrack other, bass, solo;
    other.name("Other").tempoBpm(0, 150).meter(0, 4, 4);
    bass.name("Bass").note(0, 3, 36, 100, 1920);
    solo.name("Solo").note(0, 4, 84, 100, 1920);
    apptest::WriteBytes(home.file("another.mid"), smfbuild::File(1, 480, {other, bass}));
    apptest::WriteBytes(home.file("solo.mid"), smfbuild::File(1, 480, {solo}));

    auto command = [](const char* item, int row) {
        return [item, row](TSmfEditor& e) {
            Select(e, row);
            e.Item(QString::fromLatin1(item))->trigger();
        };
    };
    auto fromFile = [this](const char* item, const char* file) {
        return [this, item, file](TSmfEditor& e) {
            chooser.answers.push_back(home.file(file));
            e.Item(QString::fromLatin1(item))->trigger();
        };
    };
    const std::map<int, std::string> own{{1, "Low|F|low"}, {2, "Mid|C|mid"}, {3, "High|G|high"}};
    auto ownAnd = [&own](std::map<int, std::string> more) {
        more.insert(own.begin(), own.end());
        return more;
    };
    struct Case {
        const char* what;
        std::function<void(TSmfEditor&)> edit;
        std::map<int, std::string> shown; // by the tracks after the edit
        const smfbuild::Bytes* song;
        const std::string* text;
        bool textChanged; // the save question comes only then
    } cases[] = {
        {"delete the middle track", command("Delete1", 2), {{1, "Low|F|low"}, {2, "High|G|high"}}, &song, &text, true},
        {"delete the middle track behind XF information",
         [](TSmfEditor& e) {
             ASSERT_EQ(e.Song()->TrackAt(1)->name, "XFIH");
             Select(e, 3);
             e.Item(QStringLiteral("Delete1"))->trigger();
         },
         {{1, "Low|F|low"}, {2, "High|G|high"}}, &withXf, &text, true},
        {"delete the conductor: the first track now holds notes",
         command("Delete1", 0), {{0, "Low|F|low"}, {1, "Mid|C|mid"}, {2, "High|G|high"}}, &song, &text, false},
        // A copy is the same track again: its settings on a staff of its own.
        {"copy the high track a third up", command("KU1", 3), ownAnd({{4, "High|G|-"}}), &song, &text, true},
        // The split tracks are new: the source's settings were for both
        // channels on one staff, which the source keeps, now without notes.
        {"split the middle track by channel",
         [](TSmfEditor& e) {
             Select(e, 2);
             e.EventList1Click();
             e.Item(QStringLiteral("KV1"))->trigger();
         },
         ownAnd({{4, "|G|-"}, {5, "|G|-"}}), &song, &text, false},
        {"add the tracks of another file", fromFile("FileAddItem", "another.mid"), ownAnd({{4, "|G|-"}, {5, "|F|-"}}), &song,
         &text, false},
        // The conductor takes notes: the text's numbers name other tracks.
        {"append a file whose first track holds notes", fromFile("FileMedleyItem", "solo.mid"),
         ownAnd({{0, "|G|-"}}), &song, &text, true},
        // Each channel's settings go to the track the channel becomes.
        {"split a format-0 song by channel", command("KV1", 0), {{1, "Low|F|low"}, {2, "High|G|high"}}, &format0,
         &channelText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::WriteFile(home.file("song.txt"), *c.text);
        auto e = Open(*c.song);
        TStuffChild* full = Scores(*e).at(0);
        const bool hasHigh = c.song == &song;
        QPointer<TStuffChild> high =
            hasHigh ? qobject_cast<TStuffChild*>((Select(*e, 3), e->StuffViewClick(), e->ActiveChild())) : nullptr;
        e->BringToFront(qobject_cast<QMdiSubWindow*>(full->parentWidget()));
        boxes.clear();

        c.edit(*e);
        Flush();
        EXPECT_EQ(ShownSettings(*full), c.shown);
        if (hasHigh) {
            ASSERT_TRUE(high);
            EXPECT_EQ(ShownSettings(*high), (std::map<int, std::string>{{high->Tag, "High|G|high"}}));
        }
        EXPECT_TRUE(boxes.shown().empty());

        // The song and its text saved (the text when asked, as the window
        // goes), then opened again.
        chooser.answers.push_back(home.file("song.mid"));
        e->Item(QStringLiteral("FileSaveItem"))->trigger();
        if (c.textChanged)
            boxes.answer(platform::MsgAnswer::Yes);
        e.reset();
        EXPECT_EQ(boxes.shown().size(), c.textChanged ? 1u : 0u);
        if (c.textChanged && !boxes.shown().empty()) {
            EXPECT_EQ(boxes.shown()[0].caption, platform::PathToCp932(home.file("song.txt")));
        }
        e = OpenSongFile();
        EXPECT_EQ(ShownSettings(*Scores(*e).at(0)), c.shown);
    }
}

// The full score's edits handed to the master and a track window's own,
// not handed over, follow the tracks: a lyric stays under its track's staff
// when a track before it goes, and the window's edits stay its own.
TEST_F(SongCommands, TheWindowsSettingsTextEditsFollowTheTracksTheyWereMadeFor)
{
    auto e = Open(apptest::SongBytes(4));
    TStuffChild* full = Scores(*e).at(0);
    full->Engine()->GetMidiText()->SetWords(2, 0, "two");
    full->SetEditState(true, true);
    full->EndEdit();
    TStuffChild* third = (Select(*e, 3), e->StuffViewClick(), qobject_cast<TStuffChild*>(e->ActiveChild()));
    ASSERT_NE(third, nullptr);
    third->Engine()->GetMidiText()->SetWords(3, 0, "three");
    third->SetEditState(true, true);

    Select(*e, 1);
    e->Item(QStringLiteral("Delete1"))->trigger();
    Flush();
    ASSERT_EQ(third->Tag, 2);
    EXPECT_EQ(ShownSettings(*full), (std::map<int, std::string>{{1, "Part 2|G|two"}, {2, "Part 3|G|-"}}));
    EXPECT_EQ(ShownSettings(*third), (std::map<int, std::string>{{2, "Part 3|G|three"}}));
    EXPECT_STREQ(third->Engine()->GetMidiText()->GetWords(2, 0), "three");
    EXPECT_STREQ(third->Engine()->GetMidiText()->GetWords(1, 0), "two");
    EXPECT_TRUE(third->Engine()->GetMidiText()->IsModified());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SongCommands, AnEmptyTrackListIsHandled)
{
    auto e = Open(apptest::SongBytes(3));
    while (e->ListBox1->count() > 0) {
        Select(*e, 0);
        e->Item(QStringLiteral("Delete1"))->trigger();
    }
    Flush();
    EXPECT_EQ(e->Song()->trackCount, 0);
    const size_t windows = e->Children().size();
    e->Item(QStringLiteral("StuffView2"))->trigger();
    e->ListBox1Click();
    e->Item(QStringLiteral("KS1"))->trigger();
    e->Item(QStringLiteral("KV1"))->trigger(); // the full score is active: track 0 is gone
    e->Item(QStringLiteral("Delete1"))->trigger();
    EXPECT_EQ(e->Children().size(), windows);
    EXPECT_EQ(e->Song()->trackCount, 0);
    EXPECT_TRUE(boxes.shown().empty());
    // The full score shows the song as it is: no page, and why.
    TStuffChild* full = Scores(*e).at(0);
    EXPECT_EQ(full->PageCount(), 0);
    EXPECT_EQ(full->StatusBar1->currentMessage(), TStuffChild::SongWithoutTracksText());
    // Tracks added from a file are listed and shown.
    const std::string added = home.file("added.mid");
    apptest::WriteBytes(added, apptest::SongBytes(2));
    chooser.answers.push_back(added);
    e->Item(QStringLiteral("FileAddItem"))->trigger();
    EXPECT_EQ(TrackList(*e), (std::vector<std::string>{"Tr.0 Conductor", "Tr.1 Part 1"}));
    EXPECT_EQ(PitchesOnStaves(*full), SongPitches(*e->Song()));
    EXPECT_EQ(full->PageCount(), 1);
    EXPECT_TRUE(full->StatusBar1->currentMessage().isEmpty());
    e->Item(QStringLiteral("EventList2"))->trigger(); // asks for a track
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(platform::Cp932ToUtf8(boxes.shown()[0].text), "トラック(Listbox)を選択（クリック）してください。");
}

TEST_F(SongCommands, ADoubleClickOnAnOpenTracksEntryReusesItsScoreWindow)
{
    auto e = Open(apptest::SongBytes(3));
    ASSERT_EQ(Scores(*e).size(), 1u); // the open made the full score
    auto doubleClick = [&](int row) {
        Select(*e, row);
        Q_EMIT e->ListBox1->itemDoubleClicked(e->ListBox1->item(row));
        return e->ActiveChild();
    };
    TMyForm* second = doubleClick(1);
    ASSERT_EQ(Scores(*e).size(), 2u);
    EXPECT_EQ(second->Tag, 1);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Part 1"));
    EXPECT_EQ(doubleClick(0), Scores(*e).at(0));
    EXPECT_EQ(doubleClick(1), second);
    EXPECT_EQ(Scores(*e).size(), 2u);

    // A single click brings the entry's window to the front and names the
    // popup's score item.
    Select(*e, 2);
    e->EventList1Click();
    TMyForm* grid = e->ActiveChild();
    Select(*e, 1);
    Q_EMIT e->ListBox1->itemClicked(e->ListBox1->item(1));
    EXPECT_EQ(e->ActiveChild(), second);
    EXPECT_EQ(e->StuffView->text(), QStringLiteral("Part 1の楽譜表示(&S)"));
    Select(*e, 2);
    Q_EMIT e->ListBox1->itemClicked(e->ListBox1->item(2));
    EXPECT_EQ(e->ActiveChild(), grid);
    Select(*e, 0);
    e->ListBox1Click();
    EXPECT_EQ(e->StuffView->text(), QStringLiteral("全体の楽譜表示(&S)"));
}

TEST_F(SongCommands, PointerMovesOverTheWindowsOwnSurfaceAreSampled)
{
    auto e = Open(apptest::SongBytes(2));
    const TSONG::Clock saved = TSONG::clock;
    TSONG::clock = [] { return int64_t{1000}; }; // 960 ticks at 120 beats per minute
    TSONG* song = e->Song();
    song->sampleFrom = 0;
    song->sampleTo = 2000;
    // Move the full score aside, then point at the free background.
    QMdiSubWindow* sub = Scores(*e).at(0)->parentWidget() ? qobject_cast<QMdiSubWindow*>(Scores(*e).at(0)->parentWidget())
                                                          : nullptr;
    ASSERT_NE(sub, nullptr);
    sub->setGeometry(0, 0, 200, 150);
    QWidget* background = e->BaseImage->viewport();
    auto move = [&](QPoint at) {
        QMouseEvent m(QEvent::MouseMove, QPointF(at), background->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(background, &m);
    };
    move(QPoint(400, 300));
    ASSERT_NE(song->samples, nullptr);
    const QPoint expected = background->mapTo(e.get(), QPoint(400, 300));
    EXPECT_EQ(song->samples->tick, 960u);
    EXPECT_EQ(song->samples->x, expected.x());
    EXPECT_EQ(song->samples->y, expected.y());
    move(QPoint(50, 50)); // over the score window: not the window's own surface
    EXPECT_EQ(song->samples->next, nullptr);
    song->sampleTo = 500; // outside the sample window
    move(QPoint(400, 300));
    EXPECT_EQ(song->samples->next, nullptr);
    TSONG::clock = saved;
}

// ---------------------------------------------------------------------------
// Help, the version box and the trace window

TEST_F(SongCommands, HelpOpensTheDocumentBesideTheProgramWithTheDesktop)
{
    auto e = Open(apptest::SongBytes(2));
    const std::string help = home.program() + "/scorvexw.html";
    EXPECT_EQ(e->HelpFileName(), help);
    e->Item(QStringLiteral("Help"))->trigger(); // not there
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find(help), std::string::npos);

    testutil::WriteFile(help, "<html></html>");
    boxes.clear();
    e->Item(QStringLiteral("Help"))->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(help)));
    EXPECT_TRUE(boxes.shown().empty());
    openSucceeds = false; // no viewer
    e->Item(QStringLiteral("Help"))->trigger();
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(SongCommands, TheShippedHelpDocumentNamesEveryMenuItem)
{
    const std::string text = testutil::ReadFile(std::string(SVX_BINARY_DIR) + "/bin/scorvexw.html");
    ASSERT_FALSE(text.empty());
    const QString help = QString::fromStdString(text);
    auto e = Open(apptest::SongBytes(2));
    std::vector<QAction*> items;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            // The sequence editor's item shows only beside its launcher.
            const bool offered = a->isVisible() || a->objectName() == QLatin1String("RCPEDITOR");
            if (a->isSeparator() || !offered || a->objectName().startsWith(QStringLiteral("RecentFile")) ||
                a->objectName().isEmpty())
                continue;
            items.push_back(a);
            if (a->menu())
                walk(a->menu());
        }
    };
    for (QAction* top : e->menuBar()->actions())
        if (top->menu())
            walk(top->menu());
    walk(e->PopupMenu1);
    EXPECT_GT(items.size(), 50u);
    for (QAction* a : items) {
        QString caption = a->text();
        caption.remove(QRegularExpression(QStringLiteral("\\(&[^)]*\\)"))).remove(QLatin1Char('&'));
        if (a == e->StuffView)
            caption = QStringLiteral("全体の楽譜表示");
        EXPECT_TRUE(help.contains(caption)) << caption.toStdString();
    }
}

TEST(WebAddressTable, OnlyHttpAndHttpsAddressesWithAHostOpen)
{
    const struct {
        const char* text;
        bool opens;
    } cases[] = {
        {"https://scorvex.example.org/", true},
        {"http://example.com/a?b=c", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"  https://example.com/  ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"mailto:someone@example.com", false},
        {"http://", false},
        {"https:relative", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!WebAddress(QString::fromUtf8(c.text)).isEmpty(), c.opens) << c.text;
}

TEST_F(SongCommands, TheVersionBoxShowsItsTextsAndOpensOnlyWebAddresses)
{
    auto e = Open(apptest::SongBytes(2));
    struct Seen {
        QString caption, product, version, address;
        bool bold = false;
        int pixels = 0;
    };
    // Runs the box from the menu; `inside` acts on it while it is shown,
    // then OK closes it.
    auto run = [&](std::function<void(TAboutBox&)> inside) {
        Seen seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
            if (box) {
                seen = {box->windowTitle(), box->ProductName->text(), box->Version->text(), box->Label2->text(),
                        box->ProductName->font().bold(), box->ProductName->font().pixelSize()};
                inside(*box);
                box->OKButton->click();
            } else if (QWidget* w = QApplication::activeModalWidget()) {
                w->close();
            }
        });
        e->Item(QStringLiteral("HelpAboutItem"))->trigger();
        return seen;
    };
    auto click = [](QLabel* label) {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent m(t, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(label, &m);
        }
    };
    Seen seen = run([&](TAboutBox& box) { click(box.Label2); });
    EXPECT_EQ(seen.caption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    EXPECT_EQ(seen.product, QStringLiteral("Scorvex for Windows"));
    EXPECT_TRUE(seen.bold);
    EXPECT_EQ(seen.pixels, 19);
    EXPECT_EQ(seen.version, QStringLiteral("Version 8.0C "));
    EXPECT_EQ(seen.address, QString::fromLatin1(kDefaultHomePage));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(kDefaultHomePage)));
    EXPECT_TRUE(boxes.shown().empty());

    // The address is a setting: anything but a web address stays unopened.
    for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm"}) {
        ASSERT_TRUE(config::ConfigWriteString("Scorvex", kHomePageKey, address));
        opened.clear();
        boxes.clear();
        seen = run([&](TAboutBox& box) { click(box.Label2); });
        EXPECT_EQ(seen.address, QString::fromLatin1(address));
        EXPECT_TRUE(opened.empty()) << address;
        ASSERT_EQ(boxes.shown().size(), 1u) << address;
        EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find(address), std::string::npos);
    }
}

TEST(DebugWindow, TracesOnlyWhileShownAndAnEmptyTextClears)
{
    testutil::EnsureQtApplication();
    DebugPrint("before any window"); // nothing to write to
    auto w = std::make_unique<TDebugWindow>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("DebugWindow"));
    EXPECT_EQ(w->size(), QSize(666, 540));
    DebugPrint("hidden");
    EXPECT_EQ(w->ListBox1->count(), 0);
    w->show();
    DebugPrint("one");
    DebugPrint(platform::Utf8ToCp932("二"));
    ASSERT_EQ(w->ListBox1->count(), 2);
    EXPECT_EQ(w->ListBox1->item(1)->text(), QStringLiteral("二"));
    DebugPrint("");
    EXPECT_EQ(w->ListBox1->count(), 0);
    w.reset();
    DebugPrint("after the window"); // gone: nothing happens
}

} // namespace
