// The rhythm grid: its columns and velocity classes on tracks built in the
// test, setting hits, and the grid editor with scripted keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editcheck.h"
#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/edit/rhythmcolumns.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/rhythmgrid.h"
#include "tonepad/editor/trackedit.h"

using namespace tonepad;
using namespace tonepad::edit;
using namespace tonepadtest;

TEST(RhythmColumns, AColumnEndsAtATimedEventOrIsAMarkByItself)
{
    SongFixture f;
    // 0 N36 1 N38 | 2 control 3 N42 | 4 FD | 5 FC1 | 6 N36 | 7 F9 | 8 N40
    TrackRecord* t = f.build("N36:0:10 N38:120:10 C:EB:0:7:1 N42:120:10 FD FC1 N36:0:10 F9 N40:0:10");
    // The column queries below run on the track after RecalcTrack.
    f.m.RecalcTrack(t);
    struct SpanCase {
        int32_t index, first, last;
    } spans[] = {{0, 0, 1}, {1, 0, 1}, {2, 2, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}, {99, 8, 8}};
    for (const SpanCase& c : spans) {
        const ColumnSpan s = ColumnAt(f.m, t, c.index);
        EXPECT_EQ(s.first, c.first) << c.index;
        EXPECT_EQ(s.last, c.last) << c.index;
    }
    struct StepCase {
        int32_t index, n, result;
    } steps[] = {{0, 1, 2}, {0, 3, 5}, {3, -1, 0}, {8, -2, 6}, {0, -1, 0}, {8, 1, 8}, {1, 100, 8}};
    for (const StepCase& c : steps)
        EXPECT_EQ(StepColumns(f.m, t, c.index, c.n), c.result) << c.index << " by " << c.n;
    struct InfoCase {
        int32_t index;
        ColumnType type;
        int32_t value;
    } infos[] = {{0, kColumnNote, 120}, {2, kColumnNote, 120}, {4, kColumnMeasureEnd, 240},
                 {5, kColumnSameMeasure, 1}, {7, kColumnRepeatStart, 0}, {8, kColumnNote, 0}};
    for (const InfoCase& c : infos) {
        const ColumnInfo info = DescribeColumn(f.m, t, ColumnAt(f.m, t, c.index));
        EXPECT_EQ(info.type, c.type) << c.index;
        EXPECT_EQ(info.value, c.value) << c.index;
    }
    // InstrumentEvent gives the index of the column's note with that number, here N38 at 1, or -1
    // when the column has none.
    EXPECT_EQ(InstrumentEvent(f.m, t, ColumnAt(f.m, t, 0), 38), 1);
    EXPECT_EQ(InstrumentEvent(f.m, t, ColumnAt(f.m, t, 0), 42), -1);
    SongFixture g;
    TrackRecord* u = g.build("N36:120:0 C:EB:60:7:1");
    // Event 2 is a new free event after both, forming a column of its own.
    ASSERT_EQ(g.m.InsertEvents(u, 2, 1), 0);
    // Neither a silent closer nor a command closer makes the column a note column.
    EXPECT_EQ(DescribeColumn(g.m, u, ColumnAt(g.m, u, 0)).type, kColumnOther) << "a silent closer";
    EXPECT_EQ(DescribeColumn(g.m, u, ColumnAt(g.m, u, 1)).type, kColumnOther) << "a command closer";
    EXPECT_EQ(DescribeColumn(g.m, u, ColumnAt(g.m, u, 2)).type, kColumnFree);
}

TEST(RhythmColumns, VelocityClassesAndNoteSymbols)
{
    struct {
        int velocity, digit;
    } classes[] = {{0, 0}, {1, 1}, {21, 1}, {22, 2}, {63, 4}, {64, 5}, {119, 8}, {120, 9}, {127, 9}};
    for (const auto& c : classes)
        EXPECT_EQ(VelocityClass(c.velocity), c.digit) << c.velocity;
    for (int d = 0; d <= 9; ++d)
        EXPECT_EQ(VelocityClass(ClassVelocity(d)), d) << "digit " << d << " enters a velocity of its class";
    EXPECT_EQ(ClassVelocity(5), 64);
    struct {
        int32_t steps;
        int glyph;
    } symbols[] = {{10, 0},  {19, 0},  {20, 50},  {120, 10},  {480, 6},  {640, 38},
                   {679, 38}, {680, 5}, {1920, 2}, {2400, 35}, {3119, 35}, {3120, 2}};
    for (const auto& c : symbols)
        EXPECT_EQ(ColumnSymbolGlyph(c.steps), c.glyph) << c.steps;
}

TEST(RhythmColumns, HitsAreSetChangedAndRemovedInTheirColumn)
{
    SongFixture f;
    TrackRecord* t = f.track();
    ASSERT_EQ(f.m.InsertEvents(t, 0, 1), 0); // a new column: one free event
    auto hit = [&](int note, int gate, int velocity) {
        return SetInstrumentHit(f.m, t, ColumnAt(f.m, t, 0), note, gate, velocity);
    };
    struct Step {
        const char* what;
        int note, gate, velocity;
        int32_t result;
        const char* after;
    } steps[] = {
        {"5 on a free column: a note of the default step", 36, 10, 64, 0, "N36:120:10:64"},
        {"6 on another row: the new note closes the column", 38, 12, 78, 1, "N36:0:10:64 N38:120:12:78"},
        {"a new velocity for a hit", 36, 10, 106, 0, "N36:0:10:106 N38:120:12:78"},
        {"0 removes a hit without a step", 36, 10, 0, -1, "N38:120:12:78"},
        {"0 on the closing hit leaves it silent", 38, 12, 0, 0, "N38:120:12:0"},
        {"a silent note is taken over", 42, 5, 50, 0, "N42:120:5:50"},
        {"0 where there is no hit changes nothing", 36, 10, 0, -1, "N42:120:5:50"},
    };
    // The steps run in order on one track, each starting from the state left by the one before. In
    // the second step, N36 hands its step of 120 to the new closer N38 and keeps 0.
    for (const Step& s : steps) {
        EXPECT_EQ(hit(s.note, s.gate, s.velocity), s.result) << s.what;
        EXPECT_EQ(Dump(f.m, t), s.after) << s.what;
    }
    // A column closed by a command gives its step to the new hit; a mark
    // column takes none; a column without a closer gets the default step.
    SongFixture g;
    TrackRecord* u = g.build("C:EB:240:7:1 FD N36:0:10");
    // The command at 0 closes column 0 with 240. The new N38 goes in at 1 and takes the 240,
    // leaving the command with 0.
    EXPECT_EQ(SetInstrumentHit(g.m, u, ColumnAt(g.m, u, 0), 38, 12, 64), 1);
    // After that insert the FD sits at 2, and a mark column takes no hit.
    EXPECT_EQ(SetInstrumentHit(g.m, u, ColumnAt(g.m, u, 2), 38, 12, 64), -1);
    // Column 3, the step-0 N36, has no closer, so N40 goes in at 4 with the default step of 120.
    EXPECT_EQ(SetInstrumentHit(g.m, u, ColumnAt(g.m, u, 3), 40, 9, 36), 4);
    EXPECT_EQ(Dump(g.m, u), "C:EB:0:7:1 N38:240:12:64 FD N36:0:10:100 N40:120:9:36");
    // Note 200 is held to 127, gate 20000 to 9999 and velocity 500 to 127; the new closer at 2
    // takes the 240 from N38.
    EXPECT_EQ(SetInstrumentHit(g.m, u, ColumnAt(g.m, u, 0), 200, 20000, 500), 2) << "values held to their fields";
    EXPECT_EQ(Dump(g.m, u), "C:EB:0:7:1 N38:0:12:64 N127:240:9999:127 FD N36:0:10:100 N40:120:9:36");

    // No room for a new hit: nothing changes ("Off Limit").
    SongFixture full;
    TrackRecord* w = full.build("N36:120:10");
    // Together with the one event from build, the track now holds kMaxTrackEvents events.
    ASSERT_EQ(full.m.InsertEvents(w, 0, kMaxTrackEvents - 1), 0);
    for (int32_t i = 0; i < kMaxTrackEvents - 1; ++i)
        *full.m.EventIfAny(w, i) = Events("N40:120:10").at(0);
    // The last column is the original N36, and adding N38 to it would need one more event.
    EXPECT_EQ(SetInstrumentHit(full.m, w, ColumnAt(full.m, w, kMaxTrackEvents - 1), 38, 12, 64), -1);
    EXPECT_EQ(w->eventCount, kMaxTrackEvents);
    EXPECT_EQ(full.m.EventIfAny(w, kMaxTrackEvents - 1)->step(), 120u);
    EXPECT_EQ(full.notices, std::vector<std::string>{"Off Limit"});
}

namespace {

// The editor with track 1 a rhythm track and the first instruments named.
struct GridFixture {
    EditorHarness h;
    EditorScreens screens{h.editor};
    TrackRecord* track = nullptr;

    explicit GridFixture(const std::string& events = "")
    {
        h.model.ClearSong(36);
        track = h.model.TrackByIndex(0);
        // 0x80 marks the track as a rhythm track; leaving the grid with N sets the flag back to 0.
        track->rhythmFlag = 0x80;
        Name(0, "BD", 36, 10);
        Name(1, "SD", 38, 12);
        Name(2, "HH", 42, 5);
        Fill(h.model, track, Events(events));
        h.model.RecalcTrack(track);
    }
    void Name(int i, const char* name, int note, int gate)
    {
        RhythmName& r = h.model.song.rhythmNames[i];
        std::memset(r.name, ' ', sizeof r.name);
        // The name field is padded with spaces and has no closing zero.
        std::memcpy(r.name, name, std::strlen(name));
        r.note = static_cast<uint8_t>(note);
        r.gate = static_cast<uint8_t>(gate);
    }
    void Run(const std::string& keys)
    {
        h.pump.Type(keys);
        // The loop starts only after the keys are queued and the pump hands them in. It must
        // return 0 and take every step, so a key left over fails the test.
        EXPECT_EQ(TrackEditLoop(screens, 1, 1), 0);
        EXPECT_EQ(h.pump.Remaining(), 0u) << "keys left over";
    }
    std::string dump() { return Dump(h.model, track); }
    RhythmGridState& grid() { return screens.track.grid; }
};

} // namespace

TEST(RhythmGrid, DigitsEnterHitsAndTheGridShowsThem)
{
    GridFixture f;
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(0, 3, 12), " RHYTHM NAME");
        EXPECT_EQ(f.h.Text(2, 4, 12), "BD          ");
        EXPECT_EQ(f.h.Text(2, 5, 2), "SD");
        EXPECT_EQ(f.h.Text(0, 25, 15), "---------------");
        EXPECT_EQ(f.h.Text(0, 26, 9), "GT  ----<");
    });
    // Digit 5 on the BD row enters 64; Down, then 6 on SD, enters 78. The SD note closes the
    // column, so BD's step becomes 0.
    f.h.pump.Type("5{Down}6");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.dump(), "N36:0:10:64 N38:120:12:78");
        EXPECT_EQ(f.h.Text(17, 3, 2), " 1") << "the ruler starts with the top measure";
        EXPECT_EQ(f.h.Text(17, 4, 3), " 5 ");
        EXPECT_EQ(f.h.Text(17, 5, 3), " 6 ");
        EXPECT_EQ(f.h.Text(17, 6, 3), " . ");
        EXPECT_EQ(f.h.editor.screen().cells().Attr(17, 5), 15 | screen::kAttrUnderline) << "the cursor row";
        EXPECT_EQ(f.h.Text(15, 26, 4), " 120");
        EXPECT_EQ(f.h.editor.screen().cells().Attr(15, 26), 224) << "the cursor column's value";
        EXPECT_EQ(f.h.Text(0, 26, 13), "GT    12<   0");
        EXPECT_EQ(f.h.Text(0, 27, 13), "VEL   78> 120");
        EXPECT_FALSE(f.h.surface.CallsStartingWith("xor 152,64-152,399").empty()) << "the cursor line";
        EXPECT_FALSE(f.h.surface.CallsStartingWith("glyph 10 136,").empty()) << "an eighth under 120";
    });
    // Right past the last column starts a free one; 9 there; back, and the
    // VEL field of the SD hit; F5 makes the first column a quarter long.
    f.h.pump.Type("{Right}9{Left}{Tab}{Tab}{Tab}100{Enter}{Esc}{F5}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.dump(), "N36:0:10:64 N38:480:12:100 N38:120:12:120");
        EXPECT_EQ(f.h.Text(17, 5, 5), " 7 9 ") << "100 is class 7, 120 class 9";
        EXPECT_EQ(f.h.Text(15, 26, 4), " 480");
        EXPECT_EQ(f.h.Text(17, 27, 4), " 120");
    });
    // 0 removes the BD hit (it has no step), Space the same on SD leaves a
    // silent closer; N goes back to the event lines.
    f.h.pump.Type("{Up}0{Down} ");
    // BD at 0 had step 0, so it is removed; the SD closer keeps 480 with velocity 0.
    f.h.pump.Then([&] { EXPECT_EQ(f.dump(), "N38:480:12:0 N38:120:12:120"); });
    f.Run("N{Esc}{Esc}");
    // Leaving the grid with N clears the rhythm flag and shows the event-line header again.
    EXPECT_EQ(f.track->rhythmFlag, 0);
    EXPECT_EQ(f.h.Text(0, 3, 32), "MEAS STEP:NOTE K#   ST   GT VEL ");
}

TEST(RhythmGrid, InstrumentsWrapAndColumnsScroll)
{
    std::string events;
    // Forty one-event columns, enough to make the grid scroll.
    for (int i = 0; i < 40; ++i)
        events += "N36:120:10 ";
    GridFixture f(events);
    f.h.pump.Type("{Up}");
    f.h.pump.Then([&] {
        // Up from instrument 0 wraps to 127, which becomes the top row, so BD shows on the second
        // row.
        EXPECT_EQ(f.track->rhythmRest, 127) << "above instrument 0: instrument 127";
        EXPECT_EQ(f.h.Text(2, 5, 2), "BD");
    });
    for (int i = 0; i < 21; ++i)
        f.h.pump.Type("{Down}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->rhythmRest, 0) << "below the last row: instrument 0 at the top again";
        // After 21 Downs the cursor is on row 20, and instrument 0 is back at the top.
        EXPECT_EQ(f.grid().gridRow, 20);
    });
    f.h.pump.Type("...");
    f.h.pump.Then([&] {
        // Each "." moves ten columns: three from 0 give 30, still in view with displayTop 0.
        EXPECT_EQ(f.track->editCursor, 30);
        EXPECT_EQ(f.track->displayTop, 0);
        EXPECT_EQ(f.grid().gridColumn, 61);
    });
    f.h.pump.Type("{Right}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->editCursor, 31);
        // At column 31 the view scrolls by one, and the cursor stays at grid column 61.
        EXPECT_EQ(f.track->displayTop, 1) << "the grid moves one column on";
        EXPECT_EQ(f.grid().gridColumn, 61);
    });
    f.h.pump.Type(",,,,");
    f.h.pump.Then([&] {
        // Four "," go back 40 columns and stop at 0.
        EXPECT_EQ(f.track->editCursor, 0);
        EXPECT_EQ(f.track->displayTop, 0);
    });
    f.Run("{Esc}{Esc}");
    EXPECT_EQ(f.track->eventCount, 40);
}

TEST(RhythmGrid, ShiftLeftAndRightMoveByMeasures)
{
    // Three measures, each ended by FD, so the second measure begins at event 3.
    GridFixture f("N36:480:10 N36:480:10 FD N38:480:10 N38:480:10 FD N42:480:10 FD");
    f.h.pump.Type("{S-Right}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->editCursor, 3);
        EXPECT_EQ(f.track->displayTop, 3);
        // S-Right goes to the first column of the next measure, measure 2, and the ruler follows.
        EXPECT_EQ(f.screens.track.cursorMeasure, 2);
        EXPECT_EQ(f.h.Text(17, 3, 2), " 2");
    });
    f.h.pump.Type("{S-Right}{S-Left}");
    // S-Left comes back from measure 3 to the start of measure 2.
    f.h.pump.Then([&] { EXPECT_EQ(f.track->editCursor, 3); });
    f.Run("{Esc}{Esc}");
}

TEST(RhythmGrid, RangesInsertAndDeleteWorkOnWholeColumns)
{
    {
        GridFixture f("N36:0:10 N38:120:10 N42:120:10 FD N36:120:10");
        const Snapshot original = Snap(f.h.model, f.track);
        // K starts a DELETE range at column 0 and Right stretches it over column 2, so both
        // columns are highlighted and the FD column is not.
        f.h.pump.Type("K{Right}");
        f.h.pump.Then([&] {
            EXPECT_EQ(f.h.Text(0, 2, 8), " DELETE ");
            EXPECT_EQ(f.h.editor.screen().cells().Attr(18, 5), 176);
            EXPECT_EQ(f.h.editor.screen().cells().Attr(20, 5), 176);
            EXPECT_EQ(f.h.editor.screen().cells().Attr(22, 5), 15);
        });
        f.h.pump.Type("{Enter}");
        // Both columns, three events in all, are removed; the FD and the last note remain.
        f.h.pump.Then([&] { EXPECT_EQ(f.dump(), "FD N36:120:10:100"); });
        // U undoes and y answers its question, so the track must equal the snapshot taken before.
        f.Run("Uy{Esc}{Esc}");
        EXPECT_TRUE(Snap(f.h.model, f.track) == original);
    }
    {
        // Delete takes a measure-end column, and the reference behind it
        // follows; Insert adds a silent column of the row's instrument.
        GridFixture f("N36:120:10 FD N38:120:10 FD FC2");
        // Del on the FD at 1 removes it, and FC2 becomes FC1. Down to SD, then Ins, puts a silent
        // N38 with step 120 before the cursor's column.
        f.Run("{Right}{Del}{Down}{Ins}{Esc}{Esc}");
        EXPECT_EQ(f.dump(), "N36:120:10:100 N38:120:0:0 N38:120:10:100 FD FC1");
    }
}

TEST(RhythmGrid, StructureKeysGoToTheTrackLoopAndQuickKeysChooseTracks)
{
    struct Case {
        const char* keys;
        const char* after;
        int track; // from 1
    } cases[] = {
        {"*", "FD N36:120:10:100 N38:120:10:100", 1},
        {"_", "FD N36:120:10:100 N38:120:10:100", 1}, // where "*" is on the digit row only
        {"[", "F9 N36:120:10:100 N38:120:10:100", 1},
        {"`~'\"!", "N36:120:10:100 N38:120:10:100", 1}, // no grid command
        {"{0x134}", "N36:120:10:100 N38:120:10:100", 4},
        {"{0x238}", "N36:120:10:100 N38:120:10:100", 8},
    };
    // Each case starts from a fresh fixture, so no change carries over to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        GridFixture f("N36:120:10 N38:120:10");
        // Two Esc follow the keys, to leave the grid and then the track loop.
        f.Run(std::string(c.keys) + "{Esc}{Esc}");
        EXPECT_EQ(f.dump(), c.after);
        // Key codes 0x134 and 0x238 make tracks 4 and 8 current and leave the events of track 1 as
        // they were.
        EXPECT_EQ(f.h.model.currentTrack + 1, c.track);
    }
}

TEST(RhythmGrid, HelpPagesHandTheirKeys)
{
    GridFixture f("N36:120:10 N38:120:10");
    f.h.pump.Type("?");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(34, 3, 23), " RHYTHM TRACK EDIT HELP");
        // "?" opens the help page, each item on a row with its key at the right.
        EXPECT_EQ(f.h.Text(35, 7, 40), "NORMAL EDIT" + std::string(26, ' ') + "\"N\"");
    });
    f.h.pump.Type("{Enter}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(35, 4, 40), "MEAS END" + std::string(22, ' ') + "\"*\" or \"_\""); });
    // Esc closes the page and "?" opens it again; Down, Enter and six Downs then reach the GT
    // EXP/COMP line.
    f.h.pump.Type("{Esc}?{Down}{Enter}{Down}{Down}{Down}{Down}{Down}{Down}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(35, 10, 40), "GT EXP/COMP" + std::string(25, ' ') + "\"XG\""); });
    f.h.pump.Type("{Enter}");
    // Enter on a help item starts that command.
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(0, 2, 25), "GT               EXP/COMP"); });
    f.Run("{Enter}50{Enter}{Esc}{Esc}");
    // Only the cursor's column changes: its gate goes from 10 to 15.
    EXPECT_EQ(f.dump(), "N36:120:15:100 N38:120:10:100") << "GT EXP/COMP on the cursor's column";
}
