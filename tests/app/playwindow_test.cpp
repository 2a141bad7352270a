// The play menu of the main window over a scripted stand-in player, the
// play-with-score dialog over a real score window, the wave-link dialog,
// the tempo graph, and one real play of a sample song through the playback
// library on SDL's disk driver.
#include "appfixture.h"
#include "apptest.h"
#include "diskaudio.h"

#include "app/children/playback/playcursor.h"
#include "app/children/playback/shuffle.h"
#include "app/children/score/stuff.h"
#include "app/children/score/svxmaster.h"
#include "app/children/tempo/tempowin.h"
#include "app/dialogs/wavelink.h"
#include "app/model/songfile.h"
#include "engine/draw/logfont.h"
#include "engine/model/miditext.h"
#include "engine/draw/pagedraw.h"
#include "engine/layout/paginate.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtprinter.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include "app/widgets/nstringgrid.h"
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

// Checks the editor's play commands against ScriptedPlayer, which logs each Init, Play and Term,
// keeps the bytes of every file it is handed and answers positions from a queue, so each test
// compares the call log and the played bytes with what a menu command should cause. Probe and
// ProbeEditor give the editor score or non-score child windows with a fixed selection start, and
// the PlayMenu fixture swaps the play-with-score dialog for a recorder of its handle, window tag
// and mode. The Shuffle tests drive TChangeShuffle over a real score window by stopping its timer,
// queueing a position and calling Timer1Timer by hand. The WaveLink tests run TWaveLinkForm with
// scripted page-view and wave-chooser callbacks, the tempo test reads pixels of the graph, and the
// last test plays a sample song through the library in NDMLIB_DIR and checks the recorded sound.
// The function here tells LeakSanitizer to ignore leaks reported in libfontconfig.so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

using testutil::ReadFile;

// The text of the box shown for a failed start must begin with this message, converted to CP932 as
// the scripted boxes receive it.
const std::string kCannotPlay = platform::Utf8ToCp932("DirectX9 が使えないみたいです。");
// The sysex written at tick 0 of both tracks of the GS-reset song; the editor's GsReset() is
// expected to report it after opening.
const smfbuild::Bytes kGsReset = {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};

// A player that plays nothing: it writes down every call, keeps a copy of
// each file it was given and answers positions from a script.
class ScriptedPlayer : public NdxPlayer {
public:
    // Logs the call and keeps the path; with failInit it returns 0, the handle the editor treats
    // as no player. Otherwise it hands out 1, 2, 3 in turn and stores the file's bytes under that
    // handle, so a test can read back what was played even after the editor has deleted a
    // temporary copy.
    int32_t Init(NdxWindow, const std::string& path) override
    {
        log.push_back("init " + path);
        paths.push_back(path);
        if (failInit)
            return 0;
        const int32_t handle = next++;
        played[handle] = ReadFile(path);
        return handle;
    }
    void Play(int32_t handle, int32_t quarter) override
    {
        log.push_back("play " + std::to_string(handle) + " " + std::to_string(quarter));
    }
    // Each call takes the next queued position if there is one and keeps it, so later calls repeat
    // the last; a queue of {8} answers 8, then 8 again. isMidi tells the caller whether the number
    // is a MIDI position or wave milliseconds.
    int32_t GetPos(int32_t handle, bool* isMidi) override
    {
        *isMidi = midi;
        if (!positions.empty()) {
            position = positions.front();
            positions.pop_front();
        }
        return position;
    }
    void TempoChange(int32_t handle, float ratio) override { ratios.push_back(ratio); }
    void Term(int32_t handle) override { log.push_back("term " + std::to_string(handle)); }
    // Gives text only while failInit is set; the tests expect this text inside the error box.
    std::string LastError() const override { return failInit ? "no audio output" : ""; }

    std::vector<std::string> log;
    std::vector<std::string> paths;
    // Keyed by handle; SongFromBytes turns an entry back into a song so its tracks can be checked.
    std::map<int32_t, std::string> played;
    // Every ratio passed to TempoChange, in order; empty means the play's speed was never changed.
    std::vector<float> ratios;
    std::deque<int32_t> positions;
    int32_t position = 0;
    // The next handle Init gives; it starts at 1 so that 0 keeps meaning no player.
    int32_t next = 1;
    bool midi = true;
    bool failInit = false;
};

// A child window with a selection of its own.
class Probe : public TMyForm {
public:
    // score decides IsScoreView; start is what SelectedTicks reports as the selection's first
    // tick, -1 meaning none. The end it reports is always -1.
    explicit Probe(bool score, int32_t start = -1) : score_(score), start_(start) {}
    // Counts refreshes so a test sees whether a saved change reached the open windows.
    void RefreshSong() override { ++refreshes; }
    bool IsScoreView() const override { return score_; }
    void SelectedTicks(int32_t* start, int32_t* end) const override
    {
        if (start)
            *start = start_;
        if (end)
            *end = -1;
    }
    int refreshes = 0;

private:
    bool score_;
    int32_t start_;
};

// A main window whose score windows are probes.
class ProbeEditor : public TSmfEditor {
public:
    using TSmfEditor::TSmfEditor;
    // The selection start given to every score probe this editor creates, so it must be set before
    // the song is opened.
    int32_t selection = -1;

protected:
    // Called for each score window the editor opens; the int argument is ignored.
    TMyForm* CreateStuffChild(int) override { return new Probe(true, selection); }
};

std::unique_ptr<TSONG> SongFromBytes(const std::string& bytes)
{
    return apptest::Read(smfbuild::Bytes(bytes.begin(), bytes.end()));
}

// Track names in file order, following the next links from the first track.
std::vector<std::string> TrackNames(const TSONG& song)
{
    std::vector<std::string> out;
    for (TTRACK* t = song.tracks; t; t = t->next)
        out.push_back(t->name);
    return out;
}

// Every Init comes after a Term that followed the Init before it.
void ExpectTermBeforeEveryInit(const std::vector<std::string>& log)
{
    // Set by a Term and used up by the next Init, so two Inits with a single Term between them
    // fail; rfind(x, 0) == 0 is a starts-with test.
    bool termed = false;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("term", 0) == 0)
            termed = true;
        if (log[i].rfind("init", 0) == 0) {
            EXPECT_TRUE(termed) << "call " << i << ": " << log[i];
            termed = false;
        }
    }
}

class PlayMenu : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        songs = apptest::MakeSongsFolder(home);
    }

    std::unique_ptr<ProbeEditor> Make()
    {
        TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
        o.player = &player;
        // Replaces the modal dialog with a recorder: it notes the handle, the window's Tag (-99
        // when there is no window), the mode and how many player calls came before, then returns 0
        // at once so the command goes straight on to end the player.
        o.shuffleDialog = [this](int32_t handle, TMyForm* window, int mode, std::function<void(int)>) {
            dialogs.push_back({handle, window ? window->Tag : -99, mode, player.log.size()});
            return 0;
        };
        return std::make_unique<ProbeEditor>(o);
    }

    std::string Song(const std::string& name, const smfbuild::Bytes& bytes)
    {
        apptest::WriteBytes(songs + name, bytes);
        return songs + name;
    }

    void Open(TSmfEditor& e, const std::string& path)
    {
        apptest::OpenThroughMenu(e, chooser, path);
        ASSERT_NE(e.Song(), nullptr);
    }

    // A play is on when stop is enabled; the play command must be disabled at the same time and
    // enabled when stop is not, so the two never disagree.
    bool Playing(TSmfEditor& e)
    {
        const bool stop = e.Item("stop")->isEnabled();
        EXPECT_EQ(stop, !e.Item("cur")->isEnabled());
        return stop;
    }

    struct DialogRun {
        int32_t handle;
        int tag;
        int mode;
        size_t calls; // player calls before it
    };
    enginetest::TestHome home;
    apptest::ScriptedChooser chooser;
    platform::ScriptedMessages boxes;
    ScriptedPlayer player;
    std::vector<DialogRun> dialogs;
    std::string songs;
};

TEST_F(PlayMenu, PlaysFromTheSelectionsQuarterAndEndsEachPlayerBeforeTheNext)
{
    const std::string song = Song("song.mid", apptest::SongBytes(3));
    auto e = Make();
    e->selection = 1000;
    Open(*e, song);
    EXPECT_FALSE(Playing(*e));

    // The editor ends handle 0 before its first Init, then plays from quarter 2 for the probe's
    // selection starting at tick 1000.
    e->Item("cur")->trigger();
    EXPECT_EQ(player.log, (std::vector<std::string>{"term 0", "init " + song, "play 1 2"}));
    EXPECT_EQ(e->PlayerHandle(), 1);
    EXPECT_TRUE(Playing(*e));
    EXPECT_TRUE(boxes.shown().empty());

    // Play with the score while the background play runs: the first
    // player ends, the dialog follows the second, and stops it.
    e->Item("KP1")->trigger();
    // The dialog got handle 2: background player 1 was ended, a new player was started for the
    // dialog and ended as soon as the recorder returned.
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].handle, 2);
    EXPECT_EQ(dialogs[0].mode, kShuffleFollow);
    EXPECT_EQ(e->PlayerHandle(), 0);
    EXPECT_EQ(player.log.back(), "term 2");
    EXPECT_FALSE(Playing(*e));
    // The selection's start is kept in the song as sampleFrom.
    EXPECT_EQ(e->Song()->sampleFrom, 1000);

    // Stop twice, play again: every Init follows a Term.
    e->Item("cur")->trigger();
    // Stopped by the menu and then once more by stopClick; the second stop must leave the menus
    // stopped and not upset the next start.
    e->Item("stop")->trigger();
    e->stopClick();
    EXPECT_FALSE(Playing(*e));
    e->Item("cur")->trigger();
    ExpectTermBeforeEveryInit(player.log);

    // Without a child window: the background play starts at the beginning,
    // the score commands do nothing.
    e->Item("stop")->trigger();
    e->BaseImage->closeAllSubWindows();
    QCoreApplication::processEvents();
    ASSERT_EQ(e->ActiveChild(), nullptr);
    player.log.clear();
    e->Item("cur")->trigger();
    // Handles 1 to 4 are used up (background, dialog, two restarts), so this start gets 5; with no
    // window there is no selection and the play begins at quarter 0.
    EXPECT_EQ(player.log, (std::vector<std::string>{"term 0", "init " + song, "play 5 0"}));
    const size_t before = player.log.size();
    // With no active child neither command calls the player or the dialog recorder.
    e->KP1Click();
    e->KaraokeClick();
    EXPECT_EQ(player.log.size(), before);
    EXPECT_EQ(dialogs.size(), 1u);

    // Closing the main window ends the player too.
    e.reset();
    // Destroying the editor ends handle 5.
    EXPECT_EQ(player.log.back(), "term 5");
}

TEST_F(PlayMenu, KaraokePlaysACopyWithoutTheSilencedTrackAndLeavesSongAndFileAlone)
{
    const std::string song = Song("five.mid", apptest::SongBytes(5));
    const std::string onDisk = ReadFile(song);
    auto e = Make();
    Open(*e, song);
    const std::string inMemory = apptest::Dump(*e->Song());
    const int listed = e->ListBox1->count();

    // The Tag of the active score window names the track to silence: with Tag 3, Part 3 is missing
    // from what was played.
    auto* track3 = new Probe(true);
    track3->Tag = 3;
    e->AddChild(track3);
    e->Item("Karaoke")->trigger();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].tag, 3);
    ASSERT_EQ(player.paths.size(), 1u);
    // The played path is a temporary copy under the settings folder, not the song file.
    const std::string copy = player.paths[0];
    EXPECT_NE(copy, song);
    EXPECT_EQ(copy.rfind(home.settingsFolder(), 0), 0u) << copy;
    // Handle 1 was the only Init, so its bytes are those of the copy.
    auto played = SongFromBytes(player.played[1]);
    EXPECT_EQ(TrackNames(*played), (std::vector<std::string>{"Conductor", "Part 1", "Part 2", "Part 4"}));
    // The copy is gone with the player; song, file and list are as they were.
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(e->PlayCopy().empty());
    EXPECT_EQ(apptest::Dump(*e->Song()), inMemory);
    EXPECT_EQ(ReadFile(song), onDisk);
    EXPECT_EQ(e->ListBox1->count(), listed);
    // The list's row 3 still shows the silenced track.
    EXPECT_EQ(e->ListBox1->item(3)->text(), QStringLiteral("Tr.3 Part 3"));

    // From the full score the song's own file plays.
    player.paths.clear();
    // Tag 0 is the full score, so nothing is dropped and the song's own file is played without a
    // copy.
    track3->Tag = 0;
    e->KaraokeClick();
    ASSERT_EQ(player.paths.size(), 1u);
    EXPECT_EQ(player.paths[0], song);
}

TEST_F(PlayMenu, AGsResetSongPlaysACleanCopyReadIntoASongOfItsOwn)
{
    smfbuild::Track conductor;
    // Both tracks start with the GS reset sysex.
    conductor.name("Conductor").sysex(0, kGsReset).tempoBpm(0, 120).meter(0, 4, 4);
    smfbuild::Track part;
    part.name("Part").sysex(0, kGsReset).note(0, 0, 60, 100, 480).note(480, 0, 62, 100, 480);
    const std::string song = Song("gs.mid", smfbuild::File(1, 480, {conductor, part}));
    const std::string onDisk = ReadFile(song);
    auto e = Make();
    Open(*e, song);
    ASSERT_TRUE(e->GsReset());
    // An edit not yet saved: the list shows it, the player will not hear it.
    e->Song()->AddTrack("Unsaved");
    // The row is added by hand as the editor would show it, giving three rows.
    e->ListBox1->addItem(QStringLiteral("Tr.2 Unsaved"));
    const std::string inMemory = apptest::Dump(*e->Song());

    // Background play of a GS-reset song hands the player a new path; read back, that copy has no
    // reset, only the two saved tracks and both notes, so the unsaved track is never heard.
    e->Item("cur")->trigger();
    ASSERT_EQ(player.paths.size(), 1u);
    EXPECT_NE(player.paths[0], song);
    auto played = SongFromBytes(player.played[1]);
    EXPECT_FALSE(songfile::HasGsReset(*played));
    EXPECT_EQ(TrackNames(*played), (std::vector<std::string>{"Conductor", "Part"}));
    int notes = 0;
    for (TEVENT* ev = played->TrackAt(1)->events; ev; ev = ev->next)
        notes += ev->IsNoteStart() ? 1 : 0;
    EXPECT_EQ(notes, 2);
    EXPECT_TRUE(std::filesystem::exists(player.paths[0])); // playing
    e->Item("stop")->trigger();
    // The copy is deleted when stop ends the player.
    EXPECT_FALSE(std::filesystem::exists(player.paths[0]));
    EXPECT_EQ(apptest::Dump(*e->Song()), inMemory);
    EXPECT_EQ(ReadFile(song), onDisk);
    EXPECT_EQ(e->ListBox1->count(), 3);
    // The editor still reports the reset, since only the copy lost it.
    EXPECT_TRUE(e->GsReset());
}

TEST_F(PlayMenu, TheWaveOfTheSongPlaysInsteadOfItWhenThereIsOne)
{
    smfbuild::Track conductor;
    // The conductor names take.wav by a SyncWave text; the wave is then looked for in the song's
    // folder.
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).text(0, "SyncWave:take.wav");
    smfbuild::Track part;
    part.name("Part").note(0, 0, 60, 100, 480);
    const std::string song = Song("waved.mid", smfbuild::File(1, 480, {conductor, part}));
    auto e = Make();
    Open(*e, song);
    auto* track1 = new Probe(true);
    track1->Tag = 1;
    e->AddChild(track1);

    // No wave file yet: the wave command plays like karaoke.
    EXPECT_EQ(e->WaveFileFor(""), "");
    // With no such file yet, the command silences track 1 of the active window like karaoke, so
    // only the conductor is played.
    e->Item("WavePlay")->trigger();
    ASSERT_EQ(player.paths.size(), 1u);
    EXPECT_EQ(TrackNames(*SongFromBytes(player.played[1])), std::vector<std::string>{"Conductor"});

    // The content only has to exist; the scripted player just reads the bytes.
    testutil::WriteFile(songs + "take.wav", "RIFF....WAVE");
    e->Item("WavePlay")->trigger();
    ASSERT_EQ(player.paths.size(), 2u);
    // The wave file is played in place of the song, and the dialog follows window 1.
    EXPECT_EQ(player.paths[1], songs + "take.wav");
    EXPECT_EQ(dialogs.back().tag, 1);
    // The flag is the command's only: the background play is the song.
    EXPECT_EQ(e->WaveFileFor(""), "");
    EXPECT_FALSE(e->WaveFlag());
    // The background play still plays the song itself.
    e->Item("cur")->trigger();
    EXPECT_EQ(player.paths.back(), song);
}

TEST_F(PlayMenu, AFailedInitTellsTheUserAndLeavesTheMenusStopped)
{
    const std::string song = Song("song.mid", apptest::SongBytes(2));
    auto e = Make();
    Open(*e, song);
    player.failInit = true;
    // Init returns 0; the box text begins with kCannotPlay and carries LastError's text.
    e->Item("cur")->trigger();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind(kCannotPlay, 0), 0u);
    EXPECT_NE(boxes.shown()[0].text.find("no audio output"), std::string::npos);
    EXPECT_FALSE(Playing(*e));
    EXPECT_EQ(e->PlayerHandle(), 0);
    // No dialog follows a player that did not start.
    e->Item("KP1")->trigger();
    EXPECT_TRUE(dialogs.empty());
    // The failed start behind KP1 shows a second box and never opens the dialog.
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_FALSE(Playing(*e));
}

TEST_F(PlayMenu, TheWaveLinkCommandStopsTheBackgroundPlayAndSavesWhenConfirmed)
{
    const std::string song = Song("song.mid", apptest::SongBytes(2));
    int answer = 0;
    std::vector<int32_t> playerWhenShown;
    TSmfEditor* self = nullptr;
    TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
    o.player = &player;
    // The dialog callback records the player handle at the moment it is shown and returns answer:
    // 0 cancels, 1 confirms.
    o.waveLinkDialog = [&](TSONG&, const std::string& path) {
        EXPECT_EQ(path, song);
        playerWhenShown.push_back(self->PlayerHandle());
        return answer;
    };
    auto w = std::make_unique<ProbeEditor>(o);
    // Set after construction; the callback only runs once the command is triggered.
    self = w.get();
    Open(*w, song);
    auto* probe = new Probe(false);
    w->AddChild(probe);
    w->Item("cur")->trigger();
    ASSERT_TRUE(Playing(*w));

    const size_t requests = chooser.requests.size();
    w->Item("WaveConfig")->trigger();
    // The background player was ended before the dialog appeared.
    EXPECT_EQ(playerWhenShown, std::vector<int32_t>{0});
    EXPECT_FALSE(Playing(*w));
    EXPECT_EQ(chooser.requests.size(), requests); // cancelled: no save
    EXPECT_EQ(probe->refreshes, 0);

    answer = 1;
    // Confirming refreshes the open window once and asks the chooser for a save under the song's
    // own path.
    w->Item("WaveConfig")->trigger();
    EXPECT_EQ(probe->refreshes, 1);
    ASSERT_EQ(chooser.requests.size(), requests + 1);
    EXPECT_TRUE(chooser.requests.back().save);
    EXPECT_EQ(chooser.requests.back().fileName, song);
}

TEST_F(PlayMenu, SyncPointsNeedAScoreWindowAndPassTheClickedMeasuresOn)
{
    const std::string song = Song("song.mid", apptest::SongBytes(2));
    TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
    o.player = &player;
    std::vector<int> taken;
    int modeSeen = -1;
    // The dialog is expected to get handle 42 unchanged and passes measure 4 to the onSync
    // callback it is given.
    o.shuffleDialog = [&](int32_t handle, TMyForm*, int mode, std::function<void(int)> onSync) {
        modeSeen = mode;
        EXPECT_EQ(handle, 42);
        onSync(4);
        return 0;
    };
    auto e = std::make_unique<ProbeEditor>(o);
    Open(*e, song);
    // The score probe created when the song opened is active, so the call goes through and measure
    // 4 reaches taken.
    EXPECT_TRUE(e->SetSyncPoints(42, [&](int m) { taken.push_back(m); }));
    EXPECT_EQ(modeSeen, kShuffleSyncPoints);
    EXPECT_EQ(taken, std::vector<int>{4});
    // With a non-score probe active SetSyncPoints refuses, and its callback is never called.
    e->AddChild(new Probe(false));
    EXPECT_FALSE(e->SetSyncPoints(42, [&](int m) { taken.push_back(m); }));
    EXPECT_EQ(taken.size(), 1u);
}

// The binding over the stand-in library of the binding's own tests: the
// program's folder holds it.
TEST_F(PlayMenu, ThroughTheLibraryBindingFromTheProgramsFolder)
{
    // The library under FAKE_NDMLIB_DIR writes each call it gets into the file named by
    // NDX_FAKE_LOG.
    const std::string log = home.file("ndx.log");
    ::setenv("NDX_FAKE_LOG", log.c_str(), 1);
    const std::string song = Song("song.mid", apptest::SongBytes(2));
    TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
    // The binding looks for the library in the program's folder, so the program path is set inside
    // that folder.
    o.programPath = std::string(FAKE_NDMLIB_DIR) + "/scorvexw";
    auto e = std::make_unique<ProbeEditor>(o);
    e->selection = 1920;
    Open(*e, song);
    e->Item("cur")->trigger();
    EXPECT_EQ(e->PlayerHandle(), 7);
    e->Item("stop")->trigger();
    // The editor is destroyed before the log is read so the library's unload is already written.
    e.reset();
    ::unsetenv("NDX_FAKE_LOG");
    const std::string calls = ReadFile(log);
    EXPECT_NE(calls.find("load\ninit "), std::string::npos) << calls;
    // The selection at tick 1920 gives quarter 4; the calls run load, init with the song's path,
    // play, term and unload in that order.
    EXPECT_NE(calls.find(song + "\nplay 7 4\nterm 7\nunload\n"), std::string::npos) << calls;
}

// --------------------------------------------------------------------------
// The play-with-score dialog over a real score window

// Eight eighths a bar over `measures` bars of 4/4 at division 480, with a
// lyric and a marker now and then; extra texts go into the first track.
smfbuild::Bytes ScoreSong(int measures, const std::vector<std::pair<uint32_t, std::string>>& texts = {})
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).key(0, 0, false);
    for (const auto& [tick, text] : texts)
        conductor.text(tick, text);
    smfbuild::Track melody;
    melody.name("Melody");
    // Bar m starts at m * 1920 and its k-th eighth at m * 1920 + k * 240, with the pitch cycling
    // through 67 to 73; bar 1, eighth 6 is tick 3360 at pitch 67 + 7 % 7 = 67.
    for (int m = 0; m < measures; ++m) {
        for (int k = 0; k < 8; ++k)
            melody.note(m * 1920 + k * 240, 0, 67 + (m + k) % 7, 90, 240);
        // A lyric on the first beat of bars 0, 4, 8 and so on.
        if (m % 4 == 0)
            melody.lyric(m * 1920, "la");
    }
    return smfbuild::File(1, 480, {conductor, melody});
}

class Shuffle : public apptest::ScoreWindowTest {
protected:
    // Writes the bytes to score.mid and opens it through a new main window in a shown score window
    // of 1000 by 800, returning that window or null.
    TStuffChild* Open(const smfbuild::Bytes& bytes)
    {
        const std::string path = songs + "score.mid";
        apptest::WriteBytes(path, bytes);
        TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
        o.player = &player;
        editor = std::make_unique<TSmfEditor>(o);
        return apptest::ShowAndOpenScore(*editor, chooser, path, {1000, 800});
    }

    std::unique_ptr<TChangeShuffle> Dialog(TStuffChild* w, int mode, ShuffleOptions o = {})
    {
        // The dialog watches handle 1 of the scripted player.
        auto d = std::make_unique<TChangeShuffle>(player, 1, w, mode, std::move(o));
        d->resize(700, 500);
        d->show();
        d->Timer1->stop(); // the test turns the clock
        return d;
    }

    ScriptedPlayer player;
};

TEST_F(Shuffle, MarksTheMeasureAMidiPositionFallsInAndTurnsThePages)
{
    TStuffChild* w = Open(ScoreSong(80));
    ASSERT_NE(w, nullptr);
    ASSERT_GE(w->PageCount(), 2);
    player.midi = true;
    auto d = Dialog(w, kShuffleFollow);
    EXPECT_TRUE(d->IsMidi());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("演奏開始"));
    EXPECT_EQ(d->Timer1->interval(), 62); // eight ticks a beat at 120
    EXPECT_TRUE(d->Edit1->isVisible());
    // The tempo control starts at the song's own 120.
    EXPECT_EQ(d->Edit1->value(), 120);
    EXPECT_TRUE(player.ratios.empty()); // the song plays at its own tempo

    // Quarter 8 at division 480: tick 3600, measure 2.
    player.positions = {8};
    // One step of following: the page picture is scaled to the view's width with the page's
    // proportions.
    d->Timer1Timer();
    const QSize page(w->Engine()->GetPageWidth(), w->Engine()->GetPageHeight());
    EXPECT_EQ(d->PagePicture().size(), playcursor::FitToWidth(page, d->Image1->width()));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("演奏中：2 小節目"));
    // MeasureMarked counts from 0, so 1 goes with the title's measure 2.
    EXPECT_EQ(d->MeasureMarked(), 1);
    EXPECT_EQ(d->PageShown(), 1);
    const QRect mark = d->MarkRect();
    ASSERT_FALSE(mark.isNull());
    // The mark's centre lies on the picture and its top left corner inside the visible part of the
    // view.
    EXPECT_TRUE(QRect(QPoint(0, 0), d->PagePicture().size()).contains(mark.center()));
    EXPECT_TRUE(QRect(d->ViewOrigin(), d->Image1->size()).contains(mark.topLeft()));

    // The start: never a tick before it.
    player.positions = {0};
    d->Timer1Timer();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("演奏中：1 小節目"));
    // Position 0 gives measure 1, whose mark lies left of measure 2's.
    EXPECT_LT(d->MarkRect().left(), mark.left());

    // Measure 79: a later page, scrolled to the mark.
    player.positions = {4 * 78 + 1};
    d->Timer1Timer();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("演奏中：79 小節目"));
    // Measure 79 of 80 is on the last page, which is shown and scrolled so the mark is visible.
    EXPECT_EQ(d->PageShown(), w->PageCount());
    EXPECT_GT(d->PageShown(), 1);
    EXPECT_TRUE(QRect(d->ViewOrigin(), d->Image1->size()).contains(d->MarkRect().topLeft()));
}

TEST_F(Shuffle, TheFollowedPageFitsTheViewsWidthSoNoMeasureLeavesIt)
{
    TStuffChild* w = Open(ScoreSong(16));
    ASSERT_NE(w, nullptr);
    player.midi = true;
    auto d = Dialog(w, kShuffleFollow);
    d->resize(520, 400); // narrower than the score window's page picture
    QCoreApplication::processEvents();
    ASSERT_LT(d->Image1->width(), w->PageImage().width());
    // Every measure of the first page, the last of each row included: the
    // view never scrolls sideways (the staff names stay in sight) and the
    // whole mark lies inside it.
    const int lastOnPage = GetPageFirstMeasure(w->Engine(), 1, 1);
    ASSERT_GE(lastOnPage, 8);
    for (int m = 1; m <= lastOnPage; ++m) {
        // Position 4 * (m - 1) + 2 falls in measure m: m = 3 queues 10 and expects index 2 marked.
        player.positions = {4 * (m - 1) + 2};
        d->Timer1Timer();
        ASSERT_EQ(d->MeasureMarked(), m - 1);
        EXPECT_EQ(d->PagePicture().width(), d->Image1->width()) << m;
        EXPECT_EQ(d->ViewOrigin().x(), 0) << m;
        EXPECT_GE(d->MarkRect().left(), 0) << m;
        EXPECT_LT(d->MarkRect().right(), d->Image1->width()) << m;
        EXPECT_TRUE(QRect(d->ViewOrigin(), d->Image1->size()).contains(d->MarkRect().topLeft())) << m;
    }
    // The page keeps its proportions; a wider window draws it anew.
    const QSize page(w->Engine()->GetPageWidth(), w->Engine()->GetPageHeight());
    EXPECT_EQ(d->PagePicture().size(), playcursor::FitToWidth(page, d->Image1->width()));
    // A wider dialog redraws the page at the new width instead of scaling the old picture.
    d->resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->PagePicture().size(), playcursor::FitToWidth(page, d->Image1->width()));
    EXPECT_EQ(d->PageShown(), 1);
    // Every second pixel of the top third is sampled; more than 50 that are not white show the
    // page was drawn.
    int inked = 0;
    for (int x = 0; x < d->PagePicture().width(); x += 2)
        for (int y = 0; y < d->PagePicture().height() / 3; y += 2)
            inked += d->PagePicture().pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(inked, 50); // drawn again, not left blank
    player.positions = {2};
    d->Timer1Timer();
    EXPECT_LT(d->MarkRect().right(), d->Image1->width());
}

TEST_F(Shuffle, FollowsAWaveThroughTheSyncTimesWithTheTempoControlsHidden)
{
    // Sync times: 10 s at tick 1920 and 20 s at tick 3840.
    TStuffChild* w = Open(ScoreSong(8, {{1920, "SyncTime:0'10\""}, {3840, "SyncTime:0'20\""}}));
    ASSERT_NE(w, nullptr);
    // Positions are now wave milliseconds.
    player.midi = false;
    auto d = Dialog(w, kShuffleFollow);
    EXPECT_FALSE(d->IsMidi());
    EXPECT_FALSE(d->Edit1->isVisible());
    EXPECT_FALSE(d->Label1->isVisible());
    // 15 s lies halfway between the two sync times, giving tick 2880 in measure 2; 5 s lies
    // halfway from the origin to the first, giving tick 960 in measure 1.
    const struct {
        int32_t ms;
        const char* title;
    } cases[] = {
        {15000, "演奏中：2 小節目"}, // tick 2880
        {25400, "演奏中：3 小節目"}, // tick 4800
        {5000, "演奏中：1 小節目"},  // tick 960, from the origin
    };
    for (const auto& c : cases) {
        player.positions = {c.ms};
        d->Timer1Timer();
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.title)) << c.ms;
    }
    // A wave is not sped up.
    d->Edit1->setValue(200);
    // Setting 200 in the control causes no TempoChange call for a wave.
    EXPECT_TRUE(player.ratios.empty());
}

TEST_F(Shuffle, SpaceTapsSetTheTempoWithinTheControlsRange)
{
    TStuffChild* w = Open(ScoreSong(8));
    ASSERT_NE(w, nullptr);
    int64_t now = 5000;
    ShuffleOptions o;
    // The dialog's clock reads now, so the tap times are exact.
    o.clock = [&] { return now; };
    auto d = Dialog(w, kShuffleFollow, o);
    d->Edit1->setFocus();
    // Every key goes to the focused tempo control.
    auto key = [&](QEvent::Type type, int k, const QString& text = {}, bool repeat = false) {
        QKeyEvent e(type, k, Qt::NoModifier, text, repeat);
        QCoreApplication::sendEvent(d->Edit1, &e);
    };
    // One tap: a press, an auto-repeat press 20 ms later that must not count, the release after
    // hold ms, then a wait until the next beat; tap(500, 250) is a 500 ms beat held for half of
    // it.
    auto tap = [&](int beat, int hold) {
        key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
        now += 20;
        key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "), true);
        now += hold - 20;
        key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));
        now += beat - hold;
    };
    tap(500, 250);
    tap(500, 250);
    // The third press closes the second interval: beats of 500 ms give 60000 / 500 = 120 BPM, and
    // holding 250 of 500 ms gives a share of 50.
    key(QEvent::KeyPress, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(d->Label1->text(), QStringLiteral("tempo=120"));
    EXPECT_EQ(d->Taps().Ratio(), 50);
    EXPECT_EQ(d->Edit1->value(), 120); // a tempo, not the held share
    key(QEvent::KeyRelease, Qt::Key_Space, QStringLiteral(" "));

    // Another key starts over; fast taps stop at the top of the range.
    key(QEvent::KeyPress, Qt::Key_A, QStringLiteral("a"));
    key(QEvent::KeyRelease, Qt::Key_A, QStringLiteral("a"));
    // A one-second pause keeps the new series apart from the A key.
    now += 1000;
    // Three taps 150 ms apart give 60000 / 150 = 400 BPM in the label, while the control stops at
    // kMaxPlayTempo, which shows as 250.
    for (int i = 0; i < 3; ++i)
        tap(150, 50);
    EXPECT_EQ(d->Label1->text(), QStringLiteral("tempo=400"));
    EXPECT_EQ(d->Edit1->value(), kMaxPlayTempo);
    ASSERT_FALSE(player.ratios.empty());
    // The player's ratio is the control's value over the song's 120, here 250 / 120.
    EXPECT_FLOAT_EQ(player.ratios.back(), 250.0f / 120.0f);
    // The blank never reached the control.
    EXPECT_EQ(d->Edit1->text(), QStringLiteral("250"));

    // Expected intervals: 62 ms at 120, kMinCursorInterval for a very large tempo and 7500 ms for
    // 0.
    EXPECT_EQ(CursorInterval(120), 62);
    EXPECT_EQ(CursorInterval(60000000), kMinCursorInterval);
    EXPECT_EQ(CursorInterval(0), 7500);
}

TEST_F(Shuffle, SyncPointModeShowsThePagesAndHandsOnTheClickedMeasure)
{
    TStuffChild* w = Open(ScoreSong(80));
    ASSERT_NE(w, nullptr);
    const int pages = w->PageCount();
    ASSERT_GE(pages, 2);
    player.midi = false;
    std::vector<int> clicked;
    ShuffleOptions o;
    o.onSyncPoint = [&](int m) { clicked.push_back(m); };
    auto d = Dialog(w, kShuffleSyncPoints, o);
    // The page buttons stay hidden until the first timer step.
    EXPECT_FALSE(d->PageUp->isVisible());
    d->Timer1->start();
    d->Timer1Timer();
    // In this mode the timer shows the pages once and stops itself.
    EXPECT_FALSE(d->Timer1->isActive()); // once
    EXPECT_TRUE(d->PageUp->isVisible());
    EXPECT_TRUE(d->PageDown->isVisible());
    EXPECT_EQ(d->PageShown(), 1);
    // PageUp sits at the view's right edge with PageDown directly to its left.
    EXPECT_EQ(d->PageUp->geometry().right(), d->Image1->width() - 1);
    EXPECT_EQ(d->PageDown->geometry().right() + 1, d->PageUp->x());

    // Page buttons stay within the pages.
    d->PageDown->click();
    EXPECT_EQ(d->PageShown(), 1);
    for (int i = 0; i < pages + 3; ++i)
        d->PageUp->click();
    EXPECT_EQ(d->PageShown(), pages);
    // A negative step moves back by that many pages.
    d->PageUpClick(-(pages - 1));
    EXPECT_EQ(d->PageShown(), 1);

    // The lyric line of measure 3 on the stretched page picture.
    SVX_ENGN* engine = w->Engine();
    int left = 0, top = 0, right = 0, bottom = 0;
    // The lyric rectangle of page 1 for measure index 2, that is measure 3, in page coordinates;
    // PageToPicture maps it onto the stretched picture using the page size and the engine's
    // reduction.
    ASSERT_TRUE(GetWordsRect(engine, 1, 0, 2, &left, &top, &right, &bottom));
    QRect box;
    box.setCoords(left, top, right, bottom);
    const QRect onScreen = playcursor::PageToPicture(box, d->Image1->size(),
                                                     QSize(engine->GetPageWidth(), engine->GetPageHeight()),
                                                     engine->GetReduction());
    d->Image1MouseMove(onScreen.center());
    // Hovering a measure names it in the title and shows a pointing hand; releasing there hands
    // its number on.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("3小節目を同期ポイントに設定します。"));
    EXPECT_EQ(d->Image1->cursor().shape(), Qt::PointingHandCursor);
    d->Image1MouseUp(onScreen.center());
    EXPECT_EQ(clicked, std::vector<int>{3});

    // A point outside every measure brings back the prompt, and a release there passes nothing on.
    d->Image1MouseMove(QPoint(1, 1));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("演奏している小節をクリックすれば同期ポイントの設定を行います。"));
    d->Image1MouseUp(QPoint(1, 1));
    EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(Shuffle, KaraokeRunsTheDialogInTheKaraokeViewAndStopsAfterIt)
{
    TStuffChild* w = Open(ScoreSong(12));
    ASSERT_NE(w, nullptr);
    player.midi = true;
    // Every position answered is 4.
    player.position = 4;
    bool sawDialog = false;
    // The modal dialog as the user sees it: maximised, following the play;
    // it ends when the user closes it. It is closed as soon as it is up,
    // whatever the checks find, so that a fault fails here instead of
    // leaving the dialog open: the play is followed by one step of the
    // dialog's own timer, taken at once rather than waited for.
    auto* closer = new QTimer;
    closer->setInterval(20);
    // Polls every 20 ms for the modal dialog; once it is up the timer stops so the checks run only
    // once.
    QObject::connect(closer, &QTimer::timeout, [&, closer] {
        auto* d = qobject_cast<TChangeShuffle*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        closer->stop();
        sawDialog = true;
        EXPECT_TRUE(d->Timer1->isActive()) << "the dialog follows the play by its timer";
        d->Timer1Timer();
        EXPECT_GE(d->MeasureMarked(), 0) << "the play's measure is marked";
        EXPECT_TRUE(d->windowState() & Qt::WindowMaximized);
        EXPECT_FALSE(Master()->IsShown(5)); // the karaoke view: this window alone
        // The karaoke page, laid out for the screen, across the view's width.
        const QSize page(w->Engine()->GetPageWidth(), w->Engine()->GetPageHeight());
        EXPECT_EQ(d->PagePicture().size(), playcursor::FitToWidth(page, d->Image1->width()));
        EXPECT_EQ(d->ViewOrigin().x(), 0);
        // reject ends the dialog's modal loop so the trigger below can return.
        d->reject();
    });
    closer->start();
    // Blocks until the dialog is closed by the timer above.
    editor->Item("Karaoke")->trigger();
    // The timer has no parent, so it is deleted here.
    delete closer;
    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(editor->PlayerHandle(), 0);
    // The player started for the dialog is ended after it closes, and the view that IsShown(5)
    // reports comes back.
    EXPECT_EQ(player.log.back(), "term 1");
    EXPECT_TRUE(Master()->IsShown(5));
}

TEST_F(Shuffle, LeavingTheKaraokeViewGivesTheScoreWindowBackAsItWas)
{
    // The real engine reads the doubled font sizes back from the text it
    // regenerates for the view: leaving it must still give every size back,
    // and the settings text must not keep the doubled ones.
    const std::string path = songs + "grace.mid";
    std::filesystem::copy_file(testutil::SourcePath("sample/03-amazing-grace.mid"), path);
    TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
    o.player = &player;
    std::vector<int> pointsInView;
    TStuffChild* w = nullptr;
    o.shuffleDialog = [&](int32_t, TMyForm*, int, std::function<void(int)>) {
        // Reads font 1's point size while the karaoke view is in place.
        pointsInView.push_back(w->Engine()->fonts[1]->GetPoint());
        return 0;
    };
    editor = std::make_unique<TSmfEditor>(o);
    w = apptest::ShowAndOpenScore(*editor, chooser, path, {1000, 800});
    ASSERT_NE(w, nullptr);
    SVX_ENGN* engine = w->Engine();
    // copy() gives a picture of its own that later drawing into the window cannot change.
    const QImage before = w->PageImage().copy();
    const std::string text = engine->GetMidiText()->GetText();
    // Index 0 is unused; fonts are numbered 1 to kScoreFonts.
    int points[kScoreFonts + 1] = {};
    for (int k = 1; k <= kScoreFonts; ++k)
        points[k] = engine->fonts[k]->GetPoint();

    // Two rounds show that leaving the view leaves nothing behind for the next entry.
    for (int round = 0; round < 2; ++round) {
        editor->KaraokeClick();
        ASSERT_EQ(pointsInView.size(), static_cast<size_t>(round + 1));
        // Inside the view font 1 is at twice its size.
        EXPECT_EQ(pointsInView.back(), points[1] * 2);
        for (int k = 1; k <= kScoreFonts; ++k)
            EXPECT_EQ(engine->fonts[k]->GetPoint(), points[k]) << "font " << k << ", round " << round;
        EXPECT_EQ(engine->GetMidiText()->GetText(), text) << round;
        EXPECT_FALSE(engine->GetMidiText()->IsModified()) << round;
        EXPECT_TRUE(w->PageImage() == before) << round;
    }
}

// --------------------------------------------------------------------------
// The wave-link dialog

class WaveLink : public testing::Test {
protected:
    void SetUp() override
    {
        testutil::EnsureQtApplication();
        songs = dir.file("songs") + "/";
        std::filesystem::create_directories(songs);
        songPath = songs + "tune.mid";
        // A wave in the song's folder with the song's base name is found without asking.
        testutil::WriteFile(songs + "tune.wav", "RIFF");
        smfbuild::Track conductor;
        // The marker at tick 1920 labels measure 2, and the SyncTime at 3840 gives measure 3 a
        // time of 0'8".
        conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).marker(1920, "Verse").text(3840, "SyncTime:0'8\"");
        smfbuild::Track part;
        // One note of 4 * 1920 - 1 ticks makes the song exactly four measures long.
        part.note(0, 0, 60, 100, 4 * 1920 - 1);
        song = apptest::Read(smfbuild::File(1, 480, {conductor, part}));
        options.player = &player;
        // The page view records the handle, feeds each measure of measuresClicked to the dialog
        // and returns pageViewShown.
        options.syncPoints = [this](int32_t handle, std::function<void(int)> onMeasure) {
            pageViews.push_back(handle);
            for (int m : measuresClicked)
                onMeasure(m);
            return pageViewShown;
        };
        // The wave chooser records the path offered and returns chosen.
        options.chooseWave = [this](const std::string& current) {
            asked.push_back(current);
            return chosen;
        };
    }

    testutil::TempDir dir;
    std::string songs, songPath;
    std::unique_ptr<TSONG> song;
    ScriptedPlayer player;
    platform::ScriptedMessages boxes;
    WaveLinkOptions options;
    std::vector<int32_t> pageViews;
    std::vector<int> measuresClicked;
    bool pageViewShown = true;
    std::vector<std::string> asked;
    std::optional<std::string> chosen;
};

TEST_F(WaveLink, FillsTheTableAndTakesTheWaveTimeOfEachClickedMeasure)
{
    TWaveLinkForm f(*song, songPath, options);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Waveファイルとの同期情報設定"));
    // A header row plus one row for each of the four measures.
    ASSERT_EQ(f.LinkInfoGrid->RowCount(), 1 + 4);
    EXPECT_EQ(f.LinkInfoGrid->Cell(2, 0), QStringLiteral("時間"));
    // Cell takes the column first: column 0 of row 2 holds the measure number, column 1 its
    // marker.
    EXPECT_EQ(f.LinkInfoGrid->Cell(0, 2), QStringLiteral("2"));
    EXPECT_EQ(f.LinkInfoGrid->Cell(1, 2), QStringLiteral("Verse"));
    EXPECT_EQ(f.TimeCell(3), QStringLiteral("0'8\""));
    EXPECT_EQ(f.WavePath(), songs + "tune.wav");
    EXPECT_EQ(f.PlayBtn->toolTip(), QString::fromStdString(songs + "tune.wav"));

    // Play: the wave from its start, the page view, two measures clicked at
    // 83 s; the view closes and the wave ends with it.
    player.midi = false;
    // 83000 ms is 83 s, written 1'23".
    player.position = 83000;
    measuresClicked = {2, 4};
    f.PlayBtn->click();
    // The wave plays from 0, and its player ends as soon as the page view returns.
    EXPECT_EQ(player.log, (std::vector<std::string>{"init " + songs + "tune.wav", "play 1 0", "term 1"}));
    EXPECT_EQ(pageViews, std::vector<int32_t>{1});
    EXPECT_EQ(f.TimeCell(2), QStringLiteral("1'23\""));
    EXPECT_EQ(f.TimeCell(4), QStringLiteral("1'23\""));
    // The set button names the last measure clicked.
    EXPECT_EQ(f.SetBtn->text(), QStringLiteral("4小節目の設定"));
    EXPECT_FALSE(f.Playing());

    // OK writes one text per timed measure; the song is marked changed.
    f.BitBtn1Click();
    EXPECT_EQ(f.Result(), 1);
    int times = 0, waves = 0;
    for (TEVENT* e = song->tracks->events; e; e = e->next)
        if (std::optional<std::string> t = syncmeta::TextOf(*e)) {
            times += syncmeta::HasPrefix(*t, syncmeta::kSyncTime) ? 1 : 0;
            if (syncmeta::HasPrefix(*t, syncmeta::kSyncWave)) {
                ++waves;
                EXPECT_EQ(*t, "SyncWave:tune.wav");
            }
        }
    EXPECT_EQ(times, 3);
    EXPECT_EQ(waves, 1);
    EXPECT_TRUE(song->IsChanged());
}

TEST_F(WaveLink, WithoutAPageViewTheWavePlaysOnForSetUntilPlayOrCancel)
{
    pageViewShown = false;
    TWaveLinkForm f(*song, songPath, options);
    player.midi = false;
    // 61500 ms becomes 61 s with the half second dropped, written 1'1".
    player.position = 61500;
    f.PlayBtn->click();
    EXPECT_TRUE(f.Playing());
    EXPECT_EQ(f.PlayerHandle(), 1);
    // Set takes the current position for the selected row.
    f.LinkInfoGrid->SetRow(1);
    f.SetBtn->click();
    EXPECT_EQ(f.TimeCell(1), QStringLiteral("1'1\""));
    // A MIDI position is no wave time.
    player.midi = true;
    f.LinkInfoGrid->SetRow(2);
    f.SetBtn->click();
    // While the position is MIDI, Set leaves the cell empty.
    EXPECT_EQ(f.TimeCell(2), QString());
    // Play while playing stops and ends the player.
    f.PlayBtn->click();
    EXPECT_FALSE(f.Playing());
    EXPECT_EQ(player.log.back(), "term 1");

    f.PlayBtn->click();
    EXPECT_TRUE(f.Playing());
    // Cancel ends handle 2 and returns 0.
    f.BitBtn2->click();
    EXPECT_EQ(player.log.back(), "term 2");
    EXPECT_EQ(f.Result(), 0);
    // Cancel changed nothing.
    for (TEVENT* e = song->tracks->events; e; e = e->next)
        if (std::optional<std::string> t = syncmeta::TextOf(*e); t && syncmeta::HasPrefix(*t, syncmeta::kSyncWave))
            ADD_FAILURE() << *t;
    EXPECT_FALSE(song->IsChanged());

    // Closing the dialog while it plays ends the wave too.
    {
        // g is destroyed at the brace with its wave still playing.
        TWaveLinkForm g(*song, songPath, options);
        g.PlayBtn->click();
        ASSERT_TRUE(g.Playing());
    }
    EXPECT_EQ(player.log.back(), "term 3");
}

TEST_F(WaveLink, AMissingWaveIsAskedForAndAnUnplayableOneToldOf)
{
    std::filesystem::remove(songs + "tune.wav");
    testutil::WriteFile(songs + "other.wav", "RIFF");
    chosen = songs + "other.wav";
    TWaveLinkForm f(*song, songPath, options);
    // The chooser is offered the missing tune.wav; the chosen file is played and kept as the
    // dialog's wave.
    f.PlayBtn->click();
    EXPECT_EQ(asked, std::vector<std::string>{songs + "tune.wav"});
    EXPECT_EQ(player.paths, std::vector<std::string>{songs + "other.wav"});
    EXPECT_EQ(f.WavePath(), songs + "other.wav");

    player.failInit = true;
    // With Init failing, Play shows the cannot-play box and nothing plays.
    f.PlayBtn->click();
    EXPECT_FALSE(f.Playing());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.rfind(kCannotPlay, 0), 0u);
}

TEST_F(WaveLink, ATimeThatCannotBeReadKeepsTheDialogOpenAndTheSongAsItWas)
{
    TWaveLinkForm f(*song, songPath, options);
    const std::string before = apptest::Dump(*song);
    // 75" without minutes is read as 0'75" and kept in that form; "1:30" cannot be read.
    f.SetTimeCell(1, QStringLiteral("75\""));
    f.SetTimeCell(2, QStringLiteral("1:30"));
    // OK refuses: the box names measure 2, row 2 is selected and the song is untouched.
    f.BitBtn1Click();
    EXPECT_EQ(f.Result(), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(platform::Cp932ToUtf8(boxes.shown()[0].text).find("2小節目"), std::string::npos);
    EXPECT_EQ(f.LinkInfoGrid->Row(), 2);
    EXPECT_EQ(apptest::Dump(*song), before);

    // An empty cell means no time for that measure.
    f.SetTimeCell(2, QString());
    f.BitBtn1Click();
    EXPECT_EQ(f.Result(), 1);
    std::vector<std::string> texts;
    for (TEVENT* e = song->tracks->events; e; e = e->next)
        if (std::optional<std::string> t = syncmeta::TextOf(*e))
            texts.push_back(*t);
    // The wave's text comes first, then the times in measure order.
    EXPECT_EQ(texts, (std::vector<std::string>{"SyncWave:tune.wav", "SyncTime:0'75\"", "SyncTime:0'8\""}));
}

// --------------------------------------------------------------------------
// The tempo graph

TEST_F(PlayMenu, TheTempoGraphOpensOnceAndDrawsTheCurve)
{
    smfbuild::Track conductor;
    conductor.name("Conductor").tempoBpm(0, 120).meter(0, 4, 4).marker(3840, "Fine");
    const std::string song = Song("song.mid", smfbuild::File(1, 480, {conductor}));
    auto e = Make();
    Open(*e, song);
    e->resize(1000, 800);
    e->show();
    // The first ShowTempo opens the graph.
    e->Item("ShowTempo")->trigger();
    auto* graph = qobject_cast<TTempoChild*>(e->ActiveChild());
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Tag, kTempoGraphTag);
    EXPECT_EQ(graph->windowTitle(), QStringLiteral("テンポの全体表示"));
    // With another window active, the command brings back the same graph instead of opening a
    // second.
    e->BaseImage->setActiveSubWindow(e->BaseImage->subWindowList().first());
    e->Item("ShowTempo")->trigger();
    EXPECT_EQ(e->ActiveChild(), graph);
    int graphs = 0;
    for (TMyForm* c : e->Children())
        graphs += c->Tag == kTempoGraphTag ? 1 : 0;
    EXPECT_EQ(graphs, 1);

    QCoreApplication::processEvents();
    const QImage& picture = graph->Picture();
    ASSERT_FALSE(picture.isNull());
    // At 120 BPM the curve is red at this row and white 3 pixels below, so it is drawn thin.
    const int level = TempoLevel(picture.height(), 120);
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, level), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, level + 3), QColor(Qt::white));

    // The scale's numbers stand over the grid lines at the left edge; the
    // bottom edge marks the measures.
    auto inked = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += picture.pixelColor(x, y) != QColor(Qt::white) ? 1 : 0;
        return n;
    };
    const int line = picture.height() / 5; // the 200 BPM line
    // A 24 by 10 box above the line at the left edge holds ink from the scale's number; the same
    // box in the middle holds none.
    EXPECT_GT(inked(QRect(2, line - 12, 24, 10)), 10);
    EXPECT_EQ(inked(QRect(picture.width() / 2, line - 12, 24, 10)), 0); // no text out in the picture
    // MakeTempoCurve gives measure positions for the picture's size; the second measure's x has a
    // mark on the bottom edge and its number beside it.
    const TempoCurve curve = MakeTempoCurve(*e->Song(), picture.width(), picture.height());
    ASSERT_GE(curve.measures.size(), 2u);
    const TempoMeasureMark second = curve.measures[1];
    EXPECT_NE(picture.pixelColor(second.x, picture.height() - 2), QColor(Qt::white));
    EXPECT_GT(inked(QRect(second.x + 2, picture.height() - 18, 12, 12)), 5);

    // The pointer's place and tempo go to the main window's status bar.
    const QPoint at(second.x + 1, picture.height() / 2);
    // A move over the second measure puts that measure and 120 BPM into the status bar in
    // TempoReadingText's form.
    QMouseEvent move(QEvent::MouseMove, at, graph->Image1->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(graph->Image1, &move);
    const std::optional<TempoReading> reading = TempoAt(*e->Song(), graph->Image1->width(), at.x());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->measure, second.measure);
    EXPECT_EQ(reading->bpm, 120);
    EXPECT_EQ(e->StatusBar->currentMessage(), TempoReadingText(*reading));
}

// --------------------------------------------------------------------------
// A real play

TEST_F(PlayMenu, TheBackgroundPlayOfASampleSongRecordsSound)
{
    const std::string raw = home.file("played.raw");
    // Records what SDL's disk driver writes into raw while this object lives.
    const testutil::DiskAudioRecording recording(raw);
    const std::string song = songs + "ode.mid";
    std::filesystem::copy_file(testutil::SourcePath("sample/02-ode-to-joy.mid"), song);
    TSmfEditor::Options o = apptest::EditorOptions(home, &chooser);
    o.programPath = std::string(NDMLIB_DIR) + "/scorvexw"; // the library beside the program
    auto e = std::make_unique<ProbeEditor>(o);
    Open(*e, song);
    e->Item("cur")->trigger();
    // The streamed message is only built when the assertion fails, that is when a box exists.
    ASSERT_TRUE(boxes.shown().empty()) << platform::Cp932ToUtf8(boxes.shown()[0].text);
    ASSERT_NE(e->PlayerHandle(), 0);

    // Waits for half a second of sound in the file before stopping.
    const bool heard = testutil::WaitForSound(raw, 0.5);
    e->Item("stop")->trigger();
    ASSERT_TRUE(heard) << "no half second of sound was recorded";
    const std::string played = testutil::SoundIn(ReadFile(raw));
    const testutil::DiskAudioLevel level = testutil::LevelOf(played);
    std::printf("recorded %zu bytes of sound, peak %.3f\n", played.size(), static_cast<double>(level.peak));
    EXPECT_FALSE(level.nonFiniteAt) << "at byte " << *level.nonFiniteAt;
    // The recorded sound must hold no non-finite sample and peak above 0.01.
    EXPECT_GT(level.peak, 0.01f);
}

} // namespace
