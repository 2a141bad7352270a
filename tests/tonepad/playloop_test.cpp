// The play screen, started by PLAY on the main screen with a stand-in player
// whose positions the script gives: leaving it by every way, the song's own
// end, the play monitor's values, mute and solo, tempo and bias keys, the
// monitor's track groups and parameters, the track views and the keys that
// choose them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "screenharness.h"
#include "trackbuild.h"
#include "common/ndx_if.h"
#include "platform/cp932.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/playloop.h"

using namespace tonepad;
using tonepad::screen::KeyCode;
using tonepadtest::EditorHarness;

namespace {

// Set up for one play of the editor: the harness, the screens and a scripted pump. The constructor
// puts its own hook in place of the screens' play loop, so PLAY on the main screen builds the
// PlayScreen here. While that screen runs, play points at it, and steps queued on the pump can
// reach it.
struct PlayFixture {
    EditorHarness h;
    EditorScreens screens{h.editor};
    // Points at a PlayScreen on the stack of the play loop hook. It is set back to null when the
    // hook returns or throws, so a step run after the play sees null.
    PlayScreen* play = nullptr; // while the play loop runs
    // While the song plays, a step waits until the walk has caught up with
    // the clock.
    tonepadtest::ScriptedPump pump{h.keys, [this] { return !play || play->walk().playTick > play->walk().playClock; }};
    // One key for each run of the play loop, in order: the key that ended it, such as 27 for
    // Escape, kKeyShiftHome or kPlayFailed.
    std::vector<KeyCode> loopResults;

    // Tests that need few tracks pass 1 or 2, and the track group tests pass 12 or 20. The pump is
    // set before anything is typed, and the song is cleared to this many tracks before the hook is
    // put in place.
    explicit PlayFixture(int tracks = 36)
    {
        h.keys.SetPump(&pump);
        h.model.ClearSong(tracks);
        screens.playLoop = [this](EditorScreens& s) {
            // Forget's destructor clears play on every way out of the hook, an exception included,
            // as in the failure case of EveryWayOut.
            struct Forget {
                PlayScreen*& p;
                ~Forget() { p = nullptr; }
            } forget{play};
            PlayScreen p(s);
            play = &p;
            // Run returns only when the play loop ends, and its key is recorded before it goes
            // back to the editor screens.
            const KeyCode key = p.Run();
            loopResults.push_back(key);
            return key;
        };
    }
    // Track is a 0-based index. RecalcTrack follows the fill, as it follows DeleteEvents in the
    // edit test of noteends.
    void Fill(int track, const std::string& events)
    {
        TrackRecord* t = h.model.TrackByIndex(track);
        tonepadtest::Fill(h.model, t, tonepadtest::Events(events));
        h.model.RecalcTrack(t);
    }
    // The 100 ms clock ticks with the player at a quarter note.
    void Tick(int32_t quarter, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            pump.Then([this, quarter] {
                h.player.positions.push_back(quarter);
                h.editor.OnClockTimer();
            });
    }
    // PLAY on the main screen, the script, then EXIT.
    void Run(const std::function<void()>& script)
    {
        // The script only queues steps: nothing of it runs until OnStartTimer drives the pump. The
        // steps run in order: P, the script's own steps, then Shift+F10 and y.
        pump.Type("P");
        script();
        pump.Type("{S-F10}y");
        h.editor.OnStartTimer();
        // Exactly one close: the Shift+F10 and y queued after the script end the editor once.
        EXPECT_EQ(h.host.closes, 1);
    }
    // Draws every column with something to show.
    void Flush()
    {
        // An ASSERT here returns only from Flush, so the caller's step goes on after a failure.
        ASSERT_NE(play, nullptr) << "the song still plays";
        // Eighteen draws, as many as the columns of one group of tracks, so that each column's
        // values are on the screen before its text is read.
        for (int i = 0; i < 18; ++i)
            play->monitor().Draw(PlayMonitor::kPartValues);
    }
    // Takes a column, a row and a count of characters. Attr returns the attribute that the tests
    // compare with colour numbers such as 15 for white.
    std::string Text(int c, int r, int n) const { return h.Text(c, r, n); }
    tonepad::screen::Attribute Attr(int c, int r) const { return h.editor.screen().cells().Attr(c, r); }
    // An exact match against each call the surface recorded, such as "fill 64,259-84,268 FFFFFF".
    bool Filled(const std::string& call) const
    {
        for (const std::string& c : h.surface.calls())
            if (c == call)
                return true;
        return false;
    }
    // What every exit from playing leaves: the player closed, its file gone,
    // the clock stopped, nothing sounding.
    void ExpectStopped(const std::string& how)
    {
        // The path must be set, to show that a play file was written at all, before its absence
        // means it was deleted.
        ASSERT_FALSE(h.player.initPath.empty()) << how;
        EXPECT_FALSE(std::filesystem::exists(h.player.initPath)) << how << ": the play file is deleted";
        EXPECT_EQ(h.editor.PlayerHandle(), 0) << how;
        EXPECT_FALSE(h.editor.ClockRunning()) << how;
        EXPECT_FALSE(h.host.clockTimer) << how;
        // Both the song's pending note-offs and each track's sounding count must be empty or zero,
        // so that no note is left hanging.
        EXPECT_TRUE(h.model.song.noteOffs.empty()) << how;
        for (int i = 0; i < h.model.TrackCount(); ++i)
            EXPECT_EQ(h.model.TrackByIndex(i)->cursor.sounding, 0) << how << ": track " << i + 1;
        EXPECT_EQ(h.editor.ui().GetPlayingFlag(), 0) << how;
    }
};

} // namespace

TEST(PlayLoop, ASongThatEndsEndsThePlayByItself)
{
    PlayFixture f(2);
    // Steps of 480 put the notes at 0, 480, 960 and 1440, and the last gate of 300 ends it at
    // 1740.
    f.Fill(0, "N60:480:400 N62:480:400 N64:480:400 N65:480:300 FD");
    f.Run([&] {
        f.Tick(1);
        f.pump.Then([&] {
            ASSERT_NE(f.play, nullptr);
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
            // One tick at quarter 1 puts the clock at 480, one quarter at time base 480.
            EXPECT_EQ(f.h.editor.PlayClock(), 480);
        });
        f.Tick(2);
        f.Tick(3);
        // The file ends at 1740 (the last note-off), in quarter 3: the
        // position stands still there while the walk would wait for 1920.
        f.Tick(3, 16);
        f.pump.Then([&] { EXPECT_EQ(f.Text(0, 1, 19), "    MAIN COMMAND   ") << "back on the main screen"; });
    });
    ASSERT_EQ(f.loopResults.size(), 1u);
    // Three player calls: the one before play, play from quarter 0, and term when the song ends.
    // No other call comes between.
    EXPECT_EQ(f.h.player.calls.size(), 3u);
    EXPECT_EQ(f.h.player.calls[1], "play 7 0");
    EXPECT_EQ(f.h.player.calls[2], "term 7");
    f.ExpectStopped("the song's end");
}

TEST(PlayLoop, EveryWayOutStopsThePlayerTheClockAndEveryNote)
{
    // Escape in the middle of a note.
    {
        PlayFixture f(2);
        f.Fill(0, "N60:1920:1900 FD");
        f.Run([&] {
            f.Tick(1);
            f.pump.Then([&] { EXPECT_EQ(f.h.model.TrackByIndex(0)->cursor.sounding, 1); });
            f.pump.Type("{Esc}");
        });
        // 27 is the code of Escape.
        EXPECT_EQ(f.loopResults, (std::vector<KeyCode>{27}));
        EXPECT_EQ(f.h.player.calls.back(), "term 7");
        f.ExpectStopped("Escape");
    }
    // Shift+Home: the player has stopped before the track editor opens.
    {
        PlayFixture f(2);
        // At quarter 5, tick 2400, the play is in N65, which starts at 1920 after the FD. That is
        // index 4, counting N60, N62, N64 and FD before it.
        f.Fill(0, "N60:480:400 N62:480:400 N64:960:400 FD N65:1920:400 FD");
        f.Run([&] {
            f.Tick(5);
            f.pump.Type("{S-Home}");
            f.pump.Then([&] {
                f.ExpectStopped("Shift+Home, in the track editor");
                EXPECT_EQ(f.Text(0, 1, 9), "  EDIT   ");
                EXPECT_EQ(f.h.model.TrackByIndex(0)->editCursor, 4) << "on the note the play reached";
            });
            f.pump.Type("{Esc}{Esc}");
        });
        EXPECT_EQ(f.loopResults, (std::vector<KeyCode>{tonepad::screen::kKeyShiftHome}));
    }
    // A player that could not open: a notice, and nothing plays.
    {
        PlayFixture f(1);
        f.h.player.handle = 0;
        f.Run([] {});
        EXPECT_EQ(f.loopResults, (std::vector<KeyCode>{kPlayFailed}));
        ASSERT_EQ(f.h.host.notices.size(), 1u);
        EXPECT_EQ(f.h.host.notices[0], platform::Utf8ToCp932(kNdxCannotPlayText));
        EXPECT_EQ(f.h.player.calls.size(), 2u) << "no play";
        f.ExpectStopped("a failed start");
    }
    // A failure inside the loop: the editor closes, and nothing is left.
    {
        PlayFixture f(2);
        f.Fill(0, "N60:1920:1900 FD");
        // The steps are queued by hand, without Run, because the thrown exception ends the editor
        // before a Shift+F10 could be typed.
        f.pump.Type("P");
        f.Tick(1);
        f.pump.Then([] { throw std::runtime_error("gone"); });
        f.h.editor.OnStartTimer();
        EXPECT_EQ(f.h.host.closes, 1);
        f.ExpectStopped("a failure");
    }
}

TEST(PlayLoop, ShiftHomeOpensTheEditorOnTheEventThePlayReached)
{
    // A chord and a program change take no time of their own; a
    // same-measure event after a note is a measure of its own and closes
    // the note's measure, as the editor numbers them.
    const char* chords = "C:EC:0:5 N60:0:400 N64:0:400 N67:480:400 N62:480:400 N64:480:400 N65:480:400 FD "
                         "N60:1920:1900 FD";
    // Measure 1 is N60 and N62, 1920 ticks long. Measure 2 is N64 alone, 480 ticks, closed by FC1.
    // Measure 3 is FC1 from 2400 to 4320, and measure 4 starts with N65 at 4320.
    const char* reference = "N60:960:900 N62:960:900 FD N64:480:400 FC1 N65:960:900 N67:480:400 FD";
    struct Case {
        const char* what;
        const char* events;
        int32_t quarter;
        const char* measure; // on the play monitor
        int32_t cursor;      // in the editor
        const char* line;
    } cases[] = {
        {"the third quarter after a chord", chords, 2, "MEASURE:  1", 5, "   1    3:E 4  64  480  400 100 "},
        {"measure 1 played again: on the same-measure event", reference, 6, "MEASURE:  3", 4,
         "   3    1:========   1 ======== "},
        {"the measure after it", reference, 10, "MEASURE:  4", 5, "   4    1:F 4  65  960  900 100 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayFixture f(1);
        f.Fill(0, c.events);
        TrackRecord* t = f.h.model.TrackByIndex(0);
        f.Run([&] {
            f.Tick(c.quarter);
            f.pump.Then([&] {
                f.Flush();
                EXPECT_EQ(f.Text(0, 10, 11), c.measure);
            });
            f.pump.Type("{S-Home}");
            f.pump.Then([&] {
                EXPECT_EQ(t->editCursor, c.cursor);
                // The editor's event lines start at screen row 4, so the cursor's line is its
                // offset from displayTop.
                EXPECT_EQ(f.Text(0, 4 + t->editCursor - t->displayTop, 32), c.line);
            });
            f.pump.Type("{Esc}{Esc}");
        });
        EXPECT_EQ(f.loopResults, (std::vector<KeyCode>{tonepad::screen::kKeyShiftHome}));
    }
}

TEST(PlayLoop, TheMonitorShowsEachTracksStateAtThePosition)
{
    PlayFixture f(2);
    // STEP 8 at quarter 1 comes from six control events, N60 and N64. N64 starts at 480 and is the
    // eighth event; its velocity of 127 drives the level bar.
    f.Fill(0, "C:EC:0:5 C:EB:0:7:100 C:EB:0:10:0 W:EE:0:8191 C:EB:0:64:127 C:EB:0:0:3 "
              "N60:480:400 N64:480:400:127 FD N67:960:900 FD");
    // A channel of 255 is shown as OFF in column 2.
    f.h.model.TrackByIndex(1)->channel = 255;
    f.Run([&] {
        f.Tick(1);
        f.pump.Then([&] {
            f.Flush();
            EXPECT_EQ(f.Text(0, 9, 16), "TRACK  :  1   2 ");
            EXPECT_EQ(f.Text(0, 10, 11), "MEASURE:  1");
            EXPECT_EQ(f.Text(0, 11, 11), "STEP   :  8") << "the eighth event of the measure";
            EXPECT_EQ(f.Text(0, 12, 11), "A 1 B 0:  1") << "one note on port A, and on the track";
            EXPECT_EQ(f.Text(0, 13, 15), "CHANNEL:A 1 OFF");
            EXPECT_EQ(f.Text(0, 14, 15), "PG.BANK:  3 ---");
            EXPECT_EQ(f.Text(0, 15, 11), "PROGRAM:  5");
            EXPECT_EQ(f.Text(0, 17, 11), "PEDAL  : ON");
            EXPECT_EQ(f.Text(0, 18, 11), "MODULAT:---");
            EXPECT_EQ(f.Text(0, 19, 11), "VOLUME :100");
            EXPECT_EQ(f.Text(0, 20, 11), "EXPRESS:---");
            EXPECT_EQ(f.Attr(8, 13), 15) << "a playing track is white";
            EXPECT_EQ(f.Attr(8, 12), 11) << "its notes cyan";
            EXPECT_EQ(f.Attr(8, 10), 10) << "measure and step green";
            // Bits 0x600 of an attribute mark the selection cursor. Column 10 is in track 1's
            // CHANNEL cell, "A 1".
            EXPECT_EQ(f.Attr(10, 13) & 0x600, 0x600) << "the selection cursor on CHANNEL";
            EXPECT_TRUE(f.Filled("fill 64,259-84,268 FFFFFF")) << "BENDER 8191 fills the bar";
            // Level 127: green up to level 100, red above it.
            EXPECT_TRUE(f.Filled("fill 72,353-87,376 FF0000"));
            // The bar is split where level 100 falls: the pixels above it are filled red, and the
            // rest green.
            EXPECT_TRUE(f.Filled("fill 72,377-87,462 00FF00"));
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
            EXPECT_EQ(f.Text(35, 3, 42), "[HOME] PAUSE [SHIFT]+[HOME] JUMP TO EDITOR");
        });
        f.pump.Type("{Esc}");
    });
}

TEST(PlayLoop, MuteAndSoloColourTheColumnsAndStopTheCounts)
{
    PlayFixture f(36);
    // Each track has a note of gate 0 at 0, then one at 480 lasting 1400. At quarter 2, tick 960,
    // just the second note sounds.
    for (int t = 0; t < 4; ++t)
        f.Fill(t, "N60:480:0 N60:1440:1400 FD");
    f.Run([&] {
        // Track 3 solo: every other playing track is muted (yellow).
        f.pump.Type("{Right}{Right}~");
        f.Tick(2);
        f.pump.Then([&] {
            f.Flush();
            EXPECT_EQ(f.h.model.TrackByIndex(0)->cursor.mute, 1);
            EXPECT_EQ(f.h.model.TrackByIndex(2)->cursor.mute, 0);
            EXPECT_EQ(f.Attr(8, 13), 14) << "track 1 yellow";
            EXPECT_EQ(f.Attr(8 + 4 * 2, 13), 15) << "track 3 white";
            EXPECT_EQ(f.Text(8, 12, 3), "  0") << "a muted track counts no note";
            EXPECT_EQ(f.Text(16, 12, 3), "  1");
            EXPECT_EQ(f.h.model.TrackByIndex(0)->mute, 0) << "the track's own mode stays";
        });
        // "=" mutes track 3 too; "|" unmutes them all.
        f.pump.Type("=");
        f.pump.Then([&] { EXPECT_EQ(f.h.model.TrackByIndex(2)->cursor.mute, 1); });
        f.pump.Type("=");
        f.pump.Then([&] { EXPECT_EQ(f.h.model.TrackByIndex(2)->cursor.mute, 0); });
        f.pump.Type("|");
        f.pump.Then([&] {
            for (int t = 0; t < 4; ++t)
                EXPECT_EQ(f.h.model.TrackByIndex(t)->cursor.mute, 0) << t + 1;
        });
        f.pump.Type("{Esc}");
    });
}

TEST(PlayLoop, TempoAndBiasKeysStopAtTheirLimitsAndThePlayerFollowsTheTempo)
{
    PlayFixture f(1);
    f.Fill(0, "N60:1920:1900 FD");
    f.h.model.SetSongTempo(299);
    f.h.model.song.currentTempo = 299;
    f.h.model.song.playBias = 35;
    f.Run([&] {
        // Three "+" take 299 to its limit of 300. Two Insert take the bias from 35 to its limit of
        // 36.
        f.pump.Type("+++{Ins}{Ins}");
        f.pump.Then([&] {
            EXPECT_EQ(f.h.model.song.songTempo, 300);
            EXPECT_EQ(f.h.model.song.playBias, 36);
            f.Flush();
            EXPECT_EQ(f.Text(11, 4, 3), "300");
            EXPECT_EQ(f.Text(11, 5, 3), " 36");
        });
        f.pump.Type("{Esc}");
    });
    // 300 over the song's 299 is 1.0033, sent as 1.003. The third "+" sends the same ratio again.
    EXPECT_EQ(f.h.player.calls[2], "tempo 7 1.003");
    EXPECT_EQ(f.h.player.calls[3], "tempo 7 1.003") << "at 300 it stays";
    EXPECT_EQ(f.h.model.song.currentTempo, 300) << "the song keeps the tempo the keys set";

    PlayFixture g(1);
    g.Fill(0, "N60:1920:1900 FD");
    g.h.model.SetSongTempo(10);
    // At a tempo of 10, "-" leaves it at 10, its lower limit.
    g.Run([&] { g.pump.Type("-{Esc}"); });
    EXPECT_EQ(g.h.model.song.songTempo, 10);
}

TEST(PlayLoop, TheTempoTheWalkReachedIsNotKeptAsTheSongsTempo)
{
    PlayFixture f(1);
    SeqEvent tempo;
    tempo.setKind(kKindTempo);
    tempo.setU8(10, 128);
    // The tempo event is filled first and the notes after it. At quarter 1 the walk has passed it,
    // so the shown tempo is 240, and after the play the song's tempo is back at 120.
    tonepadtest::Fill(f.h.model, f.h.model.TrackByIndex(0), {tempo});
    f.Fill(0, "N60:1920:1900 FD");
    f.Run([&] {
        f.Tick(1);
        f.pump.Then([&] {
            EXPECT_EQ(f.h.model.song.currentTempo, 240);
            f.Flush();
            EXPECT_EQ(f.Text(11, 4, 3), "240") << "the tempo shown";
        });
        f.pump.Type("{Esc}");
    });
    EXPECT_EQ(f.h.model.song.currentTempo, 120);
}

TEST(PlayLoop, TracksAreChosenByGroupsOfEighteenAndParametersChangeOnTheMonitor)
{
    PlayFixture f(20);
    f.Fill(0, "N60:1920:1900 FD");
    f.Run([&] {
        // Track 17 has no channel: Page Up gives port A channel 1.
        f.pump.Type("{S-Right}{Right}{Right}{Right}{Right}{Right}{Right}{PgUp}");
        f.pump.Then([&] {
            f.Flush();
            EXPECT_EQ(f.h.model.currentTrack, 16);
            EXPECT_EQ(f.Text(8 + 4 * 16, 13, 3), "A 1");
            EXPECT_EQ(f.Attr(8 + 4 * 16 + 2, 13) & 0x600, 0x600) << "the selection cursor";
            EXPECT_EQ(f.Text(0, 0, 7), " TR.17 ");
        });
        // Down to PG.BANK, Page Down from "---"; then on to the next group.
        f.pump.Type("{Down}{PgDn}{Right}{Right}");
        f.pump.Then([&] {
            EXPECT_EQ(f.h.model.TrackByIndex(16)->cursor.bank, 0);
            EXPECT_EQ(f.Text(0, 9, 16), "TRACK  : 19  20 ");
            EXPECT_EQ(f.Text(8 + 4 * 2, 9, 4), " 21 ") << "a column past the last track";
            EXPECT_EQ(f.Attr(8 + 4 * 2, 9), 0x90) << "drawn in blue";
            EXPECT_EQ(f.Text(8 + 4 * 2, 13, 3), "OFF");
        });
        f.pump.Type("{Right}{Right}");
        // Two more Rights from track 20, the last one, leave the cursor where it is.
        f.pump.Then([&] { EXPECT_EQ(f.h.model.currentTrack, 19) << "the last track stays"; });
        f.pump.Type("{Esc}");
    });
}

TEST(PlayLoop, TheTrackViewFollowsThePlayAndTheWideViewSpansTheScreen)
{
    PlayFixture f(2);
    f.Fill(0, "N60:480:400 N62:480:400 N64:480:400 N65:480:400 FD N67:1920:1900 FD");
    f.Run([&] {
        // The key codes 0x131 and 0x132 are Shift with the digit row's 1 and 2.
        f.pump.Type("{0x131}"); // Shift+1: the track view of track 1
        f.Tick(2);
        f.pump.Then([&] {
            f.play->RefreshDisplay();
            EXPECT_EQ(f.play->MonitorMode(), 1);
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
            EXPECT_EQ(f.Text(0, 2, 5), "ChA 1");
            // Quarter 2 is tick 960, where the third note, index 2, starts.
            EXPECT_EQ(f.h.model.TrackByIndex(0)->editCursor, 2) << "on the note at 960";
            EXPECT_EQ(f.Attr(0, 4 + 2), 240) << "its line is the cursor's";
            EXPECT_FALSE(f.h.surface.CallsStartingWith("copy 0,").empty());
        });
        f.pump.Type("@");
        f.pump.Then([&] {
            // Mode -1 is the wide view, mode 0 the monitor, and a positive mode the track view of
            // that track number.
            EXPECT_EQ(f.play->MonitorMode(), -1);
            bool wide = false;
            for (const std::string& c : f.h.surface.CallsStartingWith("copy "))
                wide = wide || c.find("640x") != std::string::npos;
            EXPECT_TRUE(wide) << "the staff over the whole width";
        });
        f.pump.Type(" ");
        f.pump.Then([&] {
            EXPECT_EQ(f.play->MonitorMode(), 0);
            EXPECT_EQ(f.Text(0, 10, 8), "MEASURE:");
        });
        f.pump.Type("{Esc}");
    });
    // Seven events: four notes, FD, N67 and FD.
    EXPECT_EQ(f.h.model.TrackByIndex(0)->eventCount, 7) << "the views add no event";
}

TEST(PlayLoop, TheDigitRowWithShiftOrAltChoosesATrackViewAndCharactersAreKeysOfTheirOwn)
{
    struct Case {
        const char* keys;
        int mode; // the monitor mode after them
    } cases[] = {
        {"{0x132}", 2}, {"{0x232}", 2}, {"{0x131}@", -1},
        {"{0x131}`", -1}, // "`" where a layout has "@" on the digit row only
        {"'", 0},         {"\"", 0},    {"!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        PlayFixture f(2);
        f.Fill(0, "N60:1920:1900 FD");
        f.Run([&] {
            f.pump.Type(c.keys);
            f.Tick(1);
            f.pump.Then([&] { EXPECT_EQ(f.play->MonitorMode(), c.mode); });
            f.pump.Type("{Esc}");
        });
    }
}

// With ten tracks or more the quick track key asks for a second digit; the
// clock that ticks meanwhile does not end the prompt.
TEST(PlayLoop, AQuickTrackKeyWaitsForItsSecondDigitWhileTheClockTicks)
{
    // With twelve tracks, Shift+1 waits for a second digit. The three ticks in between keep the
    // prompt, and Shift+2 then gives track 12, mode 12.
    PlayFixture f(12);
    f.Fill(0, "N60:1920:1900 FD");
    f.Run([&] {
        f.pump.Type("{0x131}");
        f.pump.Then([&] { EXPECT_EQ(f.Text(0, 2, 24), "QUICK TRACK CHANGE TR.=1"); });
        f.Tick(1, 3);
        f.pump.Type("{0x132}");
        f.Tick(1);
        f.pump.Then([&] { EXPECT_EQ(f.play->MonitorMode(), 12); });
        f.pump.Type("{Esc}");
    });
}

TEST(PlayLoop, HomeStopsThePlayerAndResumesFromTheQuarterItStoppedIn)
{
    PlayFixture f(1);
    f.Fill(0, "N60:1920:1900 FD");
    size_t callsAtPause = 0;
    int32_t tickAtPause = 0;
    f.Run([&] {
        f.Tick(1);
        f.Tick(2);
        f.pump.Type("{Home}");
        f.pump.Then([&] {
            EXPECT_EQ(f.Text(0, 1, 19), "        STOP       ");
            EXPECT_EQ(f.Attr(0, 1), 0xD0);
            EXPECT_EQ(f.h.player.calls.back(), "term 7") << "the sound stops";
            EXPECT_EQ(f.h.editor.PlayerHandle(), 0);
            EXPECT_FALSE(f.h.editor.ClockRunning());
            callsAtPause = f.h.player.calls.size();
            // After ticks at quarters 1 and 2 the walk stands between 960 and 1440: past the clock
            // of quarter 2, before quarter 3.
            tickAtPause = f.play->walk().playTick;
            EXPECT_GT(tickAtPause, 960);
            EXPECT_LT(tickAtPause, 1440);
        });
        // While paused, nothing moves.
        f.pump.Type("{Up}{Down}");
        f.pump.Then([&] {
            EXPECT_EQ(f.play->walk().playTick, tickAtPause);
            EXPECT_EQ(f.h.player.calls.size(), callsAtPause);
        });
        // A tempo set while paused is the tempo of the file played next.
        f.pump.Type("+{Home}");
        f.pump.Then([&] {
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
            ASSERT_EQ(f.h.player.calls.size(), callsAtPause + 3);
            // While paused the player is closed, so the tempo goes to handle 0. 121 over the
            // song's 120 is 1.0083, sent as 1.008.
            EXPECT_EQ(f.h.player.calls[callsAtPause], "tempo 0 1.008");
            EXPECT_EQ(f.h.player.calls[callsAtPause + 1], "init " + f.h.player.initPath);
            EXPECT_EQ(f.h.player.calls[callsAtPause + 2], "play 7 2") << "from the quarter the walk stood in";
            EXPECT_TRUE(f.h.editor.ClockRunning());
            // 60,000,000 / 121 is about 495868 microseconds a quarter, the three bytes after the
            // tempo meta event's FF 51 03.
            EXPECT_NE(f.h.player.initBytes.find(std::string("\xFF\x51\x03\x07\x90\xFC", 6)), std::string::npos)
                << "121 BPM: 495868 microseconds a quarter";
            EXPECT_EQ(f.Text(0, 2, 40), std::string(40, ' ')) << "writing the file again shows nothing";
            // The walk is where it was: its note still sounds.
            EXPECT_EQ(f.h.model.TrackByIndex(0)->cursor.sounding, 1);
            EXPECT_EQ(f.h.model.song.noteOffs.size(), 1u);
        });
        f.pump.Type("+");
        // 122 over 121 is 1.0083, which is again 1.008.
        f.pump.Then([&] { EXPECT_EQ(f.h.player.calls.back(), "tempo 7 1.008") << "122 over the file's 121"; });
        f.Tick(2);
        f.Tick(3);
        f.pump.Then([&] { EXPECT_GT(f.play->walk().playTick, 1440) << "the walk goes on with the player"; });
        // The song still ends by itself.
        f.Tick(3, 16);
        f.pump.Then([&] { EXPECT_EQ(f.Text(0, 1, 19), "    MAIN COMMAND   "); });
    });
    f.ExpectStopped("the end after a pause");
}

TEST(PlayLoop, AMuteMadeWhilePlayingIsHeardFromTheNextStartAndSaysSoUntilThen)
{
    PlayFixture f(2);
    f.Fill(0, "N60:480:400 N60:480:400 N60:480:400 N60:480:400 FD");
    f.Fill(1, "N64:480:400 N64:480:400 N64:480:400 N64:480:400 FD");
    // A note-on of channel 1 for key 60, as track 1 plays. The one for track 2 below is channel 2,
    // key 64.
    const std::string trackOneNote("\x90\x3C", 2);
    f.Run([&] {
        f.Tick(1);
        f.pump.Then([&] {
            EXPECT_NE(f.h.player.initBytes.find(trackOneNote), std::string::npos) << "track 1 is heard";
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
        });
        f.pump.Type("=");
        f.pump.Then([&] {
            EXPECT_EQ(f.h.model.TrackByIndex(0)->cursor.mute, 1);
            EXPECT_EQ(f.Text(0, 1, 19), "  PLAY MUTE PENDING");
            EXPECT_EQ(f.Text(35, 8, 34), "[HOME][HOME] TO HEAR THE MUTE/SOLO");
        });
        // Unmuting again leaves nothing to wait for; muting once more does.
        f.pump.Type("=");
        f.pump.Then([&] {
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
            EXPECT_EQ(f.Text(35, 8, 34), std::string(34, ' '));
        });
        // "=" mutes track 1 again and Home pauses, so the screen shows STOP with the mute pending.
        // The second Home writes the file again without track 1.
        f.pump.Type("={Home}");
        f.pump.Then([&] {
            EXPECT_EQ(f.Text(0, 1, 19), "  STOP MUTE PENDING");
            EXPECT_EQ(f.Text(35, 8, 28), "[HOME] TO HEAR THE MUTE/SOLO");
        });
        f.pump.Type("{Home}");
        f.pump.Then([&] {
            EXPECT_EQ(f.h.player.initBytes.find(trackOneNote), std::string::npos) << "the player's file leaves track 1 out";
            EXPECT_NE(f.h.player.initBytes.find(std::string("\x91\x40", 2)), std::string::npos) << "track 2 plays on";
            EXPECT_EQ(f.Text(0, 1, 19), "        PLAY       ");
            EXPECT_EQ(f.Text(35, 8, 34), std::string(34, ' '));
            EXPECT_EQ(f.h.model.TrackByIndex(0)->mute, 0) << "the track's own mode stays";
        });
        f.pump.Type("{Esc}");
    });
}
