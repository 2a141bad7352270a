// The editor form: its start, the command loop in the start timer, closing,
// and the play glue.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "screenharness.h"
#include "tonepad/editor/editor.h"

using namespace tonepad;
using tonepadtest::EditorHarness;

TEST(EditorForm, CreationSetsUpTheScreenAndAnEmptySong)
{
    EditorHarness h;
    // The screen is 80 columns by 30 rows, a new song has 36 tracks, and the play flag starts at
    // zero.
    EXPECT_EQ(h.editor.screen().Columns(), 80);
    EXPECT_EQ(h.editor.screen().Rows(), 30);
    EXPECT_EQ(h.model.TrackCount(), 36);
    EXPECT_FALSE(h.host.startTimer) << "only the interactive mode arms the start timer";
    EXPECT_EQ(h.editor.ui().GetPlayingFlag(), 0);

    // This second editor is built by hand because only FormCreate(true) should arm the start timer
    // that the harness leaves off.
    tonepadtest::RecordingHost host;
    screen::RecordingSurface surface;
    screen::KeyInput keys;
    tonepadtest::FakePlayer player;
    Model model;
    RcpEditor interactive(model, surface, keys, host, player, h.dir.path());
    interactive.FormCreate(true);
    EXPECT_TRUE(host.startTimer);
}

TEST(EditorForm, TheStartTimerRunsTheCommandLoopOnceAndThenClosesTheWindow)
{
    EditorHarness h;
    int runs = 0;
    h.editor.mainLoop = [&](RcpEditor& e) {
        ++runs;
        EXPECT_TRUE(e.LoopRunning());
        EXPECT_FALSE(e.OnCloseRequest()) << "a close request is refused while the loop runs";
        e.OnStartTimer(); // a second start does not enter the loop again
        return 0;
    };
    h.host.startTimer = true;
    // One start runs the loop once, turns the timer off and asks the window to close once. Only
    // after that is a close request accepted.
    h.editor.OnStartTimer();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(h.host.startTimer) << "the timer disables itself";
    EXPECT_EQ(h.host.closes, 1);
    EXPECT_TRUE(h.editor.OnCloseRequest());
    h.editor.OnClose();
    EXPECT_EQ(h.model.TrackCount(), 0) << "closing frees the song";
}

TEST(EditorForm, TheMainScreenLeavesThroughTheExitQuestion)
{
    EditorHarness h;
    EditorScreens screens(h.editor);
    // The exit question must be on screen after Shift+F10. The remaining keys, ending with y, must
    // all be read and lead to a single close.
    h.pump.Type("{S-F10}");
    h.pump.Then([&] {
        EXPECT_EQ(h.Text(25, 9, 28), "#####  EXIT TO MS-DOS  #####");
        EXPECT_EQ(h.Text(26, 11, 26), "           QUIT           ");
        EXPECT_EQ(h.Text(26, 13, 18), "Are you sure(Y/N)?");
    });
    h.pump.Type("n{Space}{F10}y");
    h.editor.OnStartTimer();
    EXPECT_EQ(h.pump.Remaining(), 0u);
    EXPECT_EQ(h.host.closes, 1);
}

TEST(EditorForm, PlayingWritesTheSongToAFileOfItsOwnAndDeletesItAfterwards)
{
    EditorHarness h;
    h.model.song.workFileName = "/music/song.rcp";
    // PlaySong writes the song as a MIDI file under the editor's play folder and opens the player
    // on it. It leaves the song's own file name in place for later saves, and the editor keeps the
    // player's handle 7.
    ASSERT_TRUE(h.editor.PlaySong());
    const std::string played = h.player.initPath;
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(std::filesystem::path(played).parent_path(), std::filesystem::path(h.dir.path() + "/play"));
    EXPECT_EQ(std::filesystem::path(played).extension(), ".mid");
    EXPECT_EQ(h.player.initBytes.substr(0, 4), "MThd") << "the song was written before the player opened";
    EXPECT_EQ(h.model.song.workFileName, "/music/song.rcp") << "a later save still offers the song's file";
    EXPECT_EQ(h.editor.PlayerHandle(), 7);
    struct stat st {};
    ASSERT_EQ(stat(played.c_str(), &st), 0);

    // A second editor plays a file of another name.
    EditorHarness other;
    ASSERT_TRUE(other.editor.PlaySong());
    EXPECT_NE(other.player.initPath, played);

    h.editor.PlayStart();
    EXPECT_TRUE(h.host.clockTimer);
    // The player reports positions 3 then 4. Each clock tick turns the position into a clock at
    // 480 per quarter note, and pushes an Enter only when the key queue is empty, so the count
    // stays 1.
    h.player.positions = {3, 4};
    h.editor.OnClockTimer();
    EXPECT_EQ(h.editor.PlayClock(), 3 * 480) << "whole quarter notes at the song's time base";
    EXPECT_EQ(h.keys.KeyCount(), 1) << "an Enter wakes a waiting play loop";
    h.editor.OnClockTimer();
    EXPECT_EQ(h.editor.PlayClock(), 4 * 480);
    EXPECT_EQ(h.keys.KeyCount(), 1) << "but only into an empty queue";

    h.editor.StopMidiClock();
    EXPECT_FALSE(h.host.clockTimer);
    // PlayEnd terminates the player, clears the handle and deletes the play file. The call log
    // shows init, play and term in that order.
    h.editor.PlayEnd();
    EXPECT_EQ(h.editor.PlayerHandle(), 0);
    EXPECT_FALSE(std::filesystem::exists(played));
    EXPECT_EQ(h.player.calls, (std::vector<std::string>{"init " + played, "play 7 0", "term 7"}));
}

TEST(EditorForm, LeavingByAnyWayStopsTheClockAndThePlayer)
{
    // The command loop returns while playing.
    {
        EditorHarness h;
        // Each block leaves a different way while playing. Every way must end with the clock timer
        // off, the player terminated and the play file gone.
        h.editor.mainLoop = [](RcpEditor& e) {
            e.PlaySong();
            e.PlayStart();
            return 0;
        };
        h.editor.OnStartTimer();
        EXPECT_FALSE(h.host.clockTimer);
        EXPECT_EQ(h.player.calls.back(), "term 7");
        EXPECT_FALSE(std::filesystem::exists(h.player.initPath));
    }
    // The window closes (before the loop started) while playing.
    {
        EditorHarness h;
        h.editor.PlaySong();
        h.editor.PlayStart();
        h.editor.OnClose();
        EXPECT_FALSE(h.host.clockTimer);
        EXPECT_EQ(h.player.calls.back(), "term 7");
        EXPECT_FALSE(std::filesystem::exists(h.player.initPath));
        h.editor.OnClockTimer();
        EXPECT_EQ(h.keys.KeyCount(), 0) << "a stopped clock wakes nobody";
    }
    // The form goes away while playing.
    tonepadtest::FakePlayer player;
    // played outlives the harness so the file can be checked after the editor is destroyed.
    std::string played;
    {
        EditorHarness h;
        h.editor.PlaySong();
        played = h.player.initPath;
        EXPECT_TRUE(std::filesystem::exists(played));
    }
    EXPECT_FALSE(std::filesystem::exists(played));
    // A loop that fails (no memory) tells so and leaves the same way.
    {
        EditorHarness h;
        h.editor.mainLoop = [](RcpEditor& e) -> int {
            e.PlaySong();
            e.PlayStart();
            throw std::bad_alloc();
        };
        // OnStartTimer catches the bad_alloc from the loop, shows "Memory empty!" and still closes
        // the window once.
        h.editor.OnStartTimer();
        EXPECT_EQ(h.host.notices, std::vector<std::string>{"Memory empty!"});
        EXPECT_FALSE(h.host.clockTimer);
        EXPECT_EQ(h.player.calls.back(), "term 7");
        EXPECT_EQ(h.host.closes, 1);
    }
}

TEST(EditorForm, APlayFileThatCannotBeMadeOpensNoPlayer)
{
    EditorHarness h;
    // A plain file named play stands where the play folder must go, so PlaySong fails before any
    // player call and shows one notice.
    testutil::WriteFile(h.dir.path() + "/play", "a file where the folder should be");
    EXPECT_FALSE(h.editor.PlaySong());
    EXPECT_TRUE(h.player.calls.empty());
    ASSERT_EQ(h.host.notices.size(), 1u);
    // rfind from position 0 returns 0 only when the notice starts with "Open Error : ".
    EXPECT_EQ(h.host.notices[0].rfind("Open Error : ", 0), 0u);
}

TEST(EditorForm, TheFileDialogAndNoticesGoThroughTheWindow)
{
    EditorHarness h;
    std::string name = "old.rcp";
    // There is one queued answer: the first dialog takes it and returns 13, and the second finds
    // none and returns 27 with the name unchanged.
    h.host.fileAnswers.push_back("/tmp/new.rcp");
    EXPECT_EQ(h.editor.SelectFileDialog("LOAD(SONG)", "RCP|*.rcp", name), 13);
    EXPECT_EQ(name, "/tmp/new.rcp");
    EXPECT_EQ(h.editor.SelectFileDialog("LOAD(SONG)", "RCP|*.rcp", name), 27);
    EXPECT_EQ(name, "/tmp/new.rcp");
    // The host records each dialog as title, filter and starting name.
    EXPECT_EQ(h.host.dialogs.front(), "LOAD(SONG) | RCP|*.rcp | old.rcp");
    EXPECT_EQ(h.editor.ShowNotice("Off Limit"), 13);
    // Notices from the model go to the same host list as the editor's own.
    h.model.ShowNotice("Memory empty!");
    EXPECT_EQ(h.host.notices, (std::vector<std::string>{"Off Limit", "Memory empty!"}));
    h.editor.OnClose();
    EXPECT_EQ(h.editor.SelectFileDialog("LOAD(SONG)", "RCP|*.rcp", name), 27) << "no form, no dialog";
}
