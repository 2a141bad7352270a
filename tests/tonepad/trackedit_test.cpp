// The track editor's commands with scripted keys on songs built in the
// test: field editing (note names, numbers held to their ranges, double-byte
// memos), note lengths and INSERT mode, inserting and deleting across block
// boundaries, ranges with their undo, same-measure references when measures
// go and come back, the quick track change and the help pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editcheck.h"
#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/fieldedit.h"
#include "tonepad/editor/trackcommands.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/formats/dispatch.h"

using namespace tonepad;
using namespace tonepadtest;

namespace {

constexpr KeyCode kCtrlK = 11;

// The editor with track 1 built from the notation (the song's other tracks
// empty), entered with Run.
struct EditFixture {
    EditorHarness h;
    EditorScreens screens{h.editor};
    TrackRecord* track = nullptr;

    explicit EditFixture(const std::string& events, int tracks = 36)
    {
        h.model.ClearSong(tracks);
        track = h.model.TrackByIndex(0);
        Fill(h.model, track, Events(events));
        h.model.RecalcTrack(track);
    }
    // Types the keys into the editor entered at (measure, step); the keys
    // must leave it.
    void Run(const std::string& keys, int32_t measure = 1, int32_t step = 1)
    {
        h.pump.Type(keys);
        EXPECT_EQ(TrackEditLoop(screens, measure, step), 0);
        EXPECT_EQ(h.pump.Remaining(), 0u) << "keys left over";
    }
    std::string dump() { return Dump(h.model, track); }
    std::string Line(int row) const { return h.Text(0, row, 32); }
    TrackEditorState& st() { return screens.track; }
};

} // namespace

TEST(TrackEditFields, KeysEditEachFieldHeldToItsRange)
{
    const char* track = "N64:480:450:90 N67:480:450:90 FD";
    struct Case {
        const char* what;
        const char* keys;
        const char* after;
    } cases[] = {
        {"note name, flat and octave", "Bb3{Enter}", "N58:480:450:90 N67:480:450:90 FD"},
        {"a letter keeps the octave shown", "C{Enter}", "N60:480:450:90 N67:480:450:90 FD"},
        {"lower case, sharp, octave", "g#5{Right}", "N80:480:450:90 N67:480:450:90 FD"},
        {"a letter again starts over", "DF{Enter}", "N65:480:450:90 N67:480:450:90 FD"},
        {"digits on NOTE go to K#", "72{Enter}", "N72:480:450:90 N67:480:450:90 FD"},
        {"K# down an octave", "{Right}{S-PgDn}", "N52:480:450:90 N67:480:450:90 FD"},
        {"K# held to 127", "{Right}300{Enter}", "N127:480:450:90 N67:480:450:90 FD"},
        {"ST typed", "{Right}{Right}960{Enter}", "N64:960:450:90 N67:480:450:90 FD"},
        {"ST by ten", "{Right}{Right}{S-PgUp}", "N64:490:450:90 N67:480:450:90 FD"},
        {"GT down one", "{Right}{Right}{Right}{PgDn}", "N64:480:449:90 N67:480:450:90 FD"},
        {"VEL held to 127", "{Right}{Right}{Right}{Right}200{Enter}", "N64:480:450:127 N67:480:450:90 FD"},
        {"a command letter is the loop's", "J", "N64:480:450:90 N67:480:450:90 FD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(track);
        f.Run(std::string(c.keys) + "{Esc}{Esc}");
        EXPECT_EQ(f.dump(), c.after);
    }
    {
        // Escape drops an entry (and goes on as Escape: the MEAS/STEP prompt).
        EditFixture f(track);
        f.Run("A{Esc}{Esc}");
        EXPECT_EQ(f.dump(), "N64:480:450:90 N67:480:450:90 FD");
    }

    // Right past the last field goes to the next line's NOTE; Left from the
    // first to the previous line's VEL.
    EditFixture f(track);
    f.h.pump.Type("{Right}{Right}{Right}{Right}{Right}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->editCursor, 1);
        EXPECT_EQ(f.st().editField, 0);
    });
    f.h.pump.Type("{Left}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->editCursor, 0);
        EXPECT_EQ(f.st().editField, 4);
    });
    f.Run("{Esc}{Esc}");

    // A bend: its fields are ST and VEL, held to -8192..8191.
    EditFixture p("W:EE:0:-200 FD");
    p.Run("{Right}-9000{Enter}{Esc}{Esc}");
    EXPECT_EQ(p.dump(), "W:EE:0:-8192 FD");
    // A same-measure event: ST is the measure it repeats.
    EditFixture q("N60:480:450 FD N62:480:450 FD FC1");
    q.Run("2{Enter}{Esc}{Esc}", 3, 1);
    EXPECT_EQ(q.dump(), "N60:480:450:100 FD N62:480:450:100 FD FC2");
    EXPECT_EQ(q.h.model.EventIfAny(q.track, 4)->step(), 2u);
}

TEST(TrackEditFields, NoteLengthsAndNoteNamesFillFreeEventsFromTheLastNote)
{
    // Down past the end opens INSERT mode on a free event; F5 makes it the
    // last note with the F5 length, E a note E near it, and the Shift keys
    // a triplet and a double-dotted length.
    EditFixture f("N62:240:200:70");
    f.h.pump.Type("{Down}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(0, 1, 9), "  INSERT "); });
    f.Run("{F5}E{Enter}{S-F5}{S-F4}{Esc}{Esc}");
    EXPECT_EQ(f.dump(), "N62:240:200:70 N62:480:450:70 N64:480:450:70 N64:320:300:70 N64:840:793:70");

    // With the Shift-rest switch on, Shift+F5 is a rest of the plain length;
    // the chord notes before a timed one take the gate.
    EditFixture r("N60:0:100 N64:240:100 FD");
    r.h.model.setup.playOptions[2] = 1;
    r.Run("{S-F5}{Esc}{Esc}");
    EXPECT_EQ(r.dump(), "N60:0:0:100 N64:480:0:100 FD");
    EditFixture g("N60:0:100 N64:240:100 FD");
    g.Run("{F3}{Esc}{Esc}");
    EXPECT_EQ(g.dump(), "N60:0:920:100 N64:960:920:100 FD");
}

TEST(TrackEditFields, TheMemoTakesDoubleByteTextAndKeepsWhatLiesPastTheLine)
{
    EditFixture f("N60:480:450");
    f.h.pump.Type("@");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(10, 4, 20), std::string(20, ' ')); });
    f.Run("あいう{Enter}{Esc}{Esc}");
    EXPECT_EQ(f.dump(), "M:0:" + J("あいう") + std::string(14, ' ') + " N60:480:450:100");

    EditFixture g("N60:480:450");
    SeqEvent memo;
    memo.setKind(kKindComment);
    const std::string text = "abcdefghijklmnopqrstuvwxy";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    g.h.model.AttachBytes(memo, bytes);
    ASSERT_EQ(g.h.model.InsertEvents(g.track, 0, 1), 0);
    *g.h.model.EventIfAny(g.track, 0) = memo;
    g.h.model.RecalcTrack(g.track);
    g.h.pump.Type("@");
    g.h.pump.Then([&] { EXPECT_EQ(g.h.Text(10, 4, 20), "abcdefghijklmnopqrst"); });
    g.Run("XY{Enter}@Z{Esc}{Esc}{Esc}");
    EXPECT_EQ(g.dump(), "M:0:XYcdefghijklmnopqrstuvwxy N60:480:450:100") << "the tail stays; Escape keeps the text";
}

TEST(TrackEditInsertDelete, InsertingAndDeletingAcrossABlockBoundary)
{
    // One measure of 1200 notes: the first block of the track holds 1170.
    std::string events;
    for (int i = 0; i < 1200; ++i)
        events += 'N' + std::to_string(i % 100) + ':' + std::to_string(i + 1) + ":1 ";
    EditFixture f(events);
    const Snapshot original = Snap(f.h.model, f.track);
    const SeqEvent before1168 = *f.h.model.EventIfAny(f.track, 1168);
    const SeqEvent before1169 = *f.h.model.EventIfAny(f.track, 1169);

    // I at event 1169 (the last of the first block), ":" copies the note
    // before it there, Escape leaves INSERT mode (its new free event goes).
    f.Run("I:{Esc}{Esc}", 1, 1170);
    ASSERT_EQ(f.track->eventCount, 1201);
    EXPECT_EQ(*f.h.model.EventIfAny(f.track, 1169), before1168);
    EXPECT_EQ(*f.h.model.EventIfAny(f.track, 1170), before1169);
    EXPECT_EQ(f.h.model.EventIfAny(f.track, 1200)->step(), 1200u);

    // K over eleven events across the boundary, then the undo.
    const Snapshot inserted = Snap(f.h.model, f.track);
    f.h.pump.Type("K");
    for (int i = 0; i < 10; ++i)
        f.h.pump.Type("{Down}");
    f.h.pump.Type("{Enter}");
    f.h.pump.Then([&] {
        ASSERT_EQ(f.track->eventCount, 1190);
        EXPECT_EQ(f.h.model.EventIfAny(f.track, 1164)->step(), 1175u);
        EXPECT_EQ(f.h.model.EventIfAny(f.track, 1169)->step(), 1180u);
        EXPECT_EQ(f.track->editCursor, 1164);
    });
    f.Run("Uy{Esc}{Esc}", 1, 1165);
    EXPECT_TRUE(Snap(f.h.model, f.track) == inserted);
    EXPECT_FALSE(Snap(f.h.model, f.track) == original);
}

TEST(TrackEditRanges, MarkExtendRunAndUndoExactly)
{
    const char* track = "N60:480:450 N62:480:450 N64:480:450 N65:480:450 FD N67:480:450 FD";
    struct Case {
        const char* what;
        std::function<void(EditorHarness&)> keys;
        const char* after;
        const char* undoName; // null: no undo
    } cases[] = {
        {"K, two Downs, Enter deletes three",
         [](EditorHarness& h) { h.pump.Type("K{Down}{Down}{Enter}"); },
         "N65:480:450:100 FD N67:480:450:100 FD", "command : Delete"},
        {"Ctrl+K deletes the cursor's event at once", [](EditorHarness& h) { h.pump.Key(kCtrlK); },
         "N62:480:450:100 N64:480:450:100 N65:480:450:100 FD N67:480:450:100 FD", "command : Delete"},
        {"T over two, bias 12", [](EditorHarness& h) { h.pump.Type("T{Down}{Enter}12{Enter}"); },
         "N72:480:450:100 N74:480:450:100 N64:480:450:100 N65:480:450:100 FD N67:480:450:100 FD",
         "command : Transpose"},
        {"Space: to the end at once", [](EditorHarness& h) { h.pump.Type("V{Space}{Enter}-30{Enter}"); },
         "N60:480:450:70 N62:480:450:70 N64:480:450:70 N65:480:450:70 FD N67:480:450:70 FD",
         "command : Velocity Shift"},
        {"X with a letter not in the list cancels", [](EditorHarness& h) { h.pump.Type("xb{Down}{Enter}"); },
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD N67:480:450:100 FD", nullptr},
        {"Escape cancels the range", [](EditorHarness& h) { h.pump.Type("k{Down}{Esc}"); },
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD N67:480:450:100 FD", nullptr},
        {"S copies, Y pastes at the cursor", [](EditorHarness& h) { h.pump.Type("S{Down}{Enter}{Down}Y"); },
         "N60:480:450:100 N60:480:450:100 N62:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:480:450:100 FD",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(track);
        const Snapshot original = Snap(f.h.model, f.track);
        c.keys(f.h);
        f.h.pump.Then([&] {
            EXPECT_EQ(f.dump(), c.after);
            EXPECT_EQ(f.st().editMode, kModeEdit);
            EXPECT_EQ(f.st().rangeStart, -1);
        });
        if (c.undoName) {
            f.h.pump.Type("U");
            f.h.pump.Then([&] {
                EXPECT_EQ(f.h.Text(27, 14, static_cast<int>(std::string(c.undoName).size())), c.undoName);
            });
            f.h.pump.Type("y");
        }
        f.Run("{Esc}{Esc}");
        if (c.undoName) {
            EXPECT_TRUE(Snap(f.h.model, f.track) == original) << f.dump();
        }
    }

    // An edit of the track after the command (here a gate) would leave the
    // saved span off its place: the undo forgets it and offers nothing.
    EditFixture g(track);
    g.Run("T{Enter}12{Enter}{Right}{Right}{Right}{PgDn}U{Esc}{Esc}");
    EXPECT_EQ(g.dump(), "N72:480:449:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD N67:480:450:100 FD");
    // A free event added and removed at the end changes nothing of it.
    EditFixture e(track);
    const Snapshot original = Snap(e.h.model, e.track);
    e.Run("T{Enter}12{Enter}........{Up}Uy{Esc}{Esc}");
    EXPECT_TRUE(Snap(e.h.model, e.track) == original) << e.dump();
}

TEST(TrackEditRanges, EraseGoesThroughTheFilterAndSoDoesTheCopyAfterIt)
{
    // H: the ERASE filter (VOLUME switched on), then the range. The copy
    // that follows an H goes through the same filter.
    EditFixture f("C:EB:0:7:100 N60:480:450 C:EB:0:10:64 N62:480:450 C:EB:0:7:90 FD");
    const Snapshot original = Snap(f.h.model, f.track);
    f.h.pump.Type("H");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(29, 7, 9), "    ERASE"); });
    f.h.pump.Type("{Down}{Down}{Down}{PgUp}{Enter}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(0, 2, 5), "ERASE"); });
    f.h.pump.Type("{Space}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.dump(), "N60:480:450:100 C:EB:0:10:64 N62:480:450:100 FD");
        EXPECT_EQ(f.screens.edits.CopyBufferCount(), 2) << "the two volumes, the first carrying the notes' time";
    });
    f.h.pump.Type("S{Space}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(Dump(f.h.model, f.screens.edits.CopyBuffer()), "N0:960:0:0 FD") << "no volume left: the time";
    });
    // A copy saves no undo: U still undoes the erase.
    f.Run("Uy{Esc}{Esc}");
    EXPECT_TRUE(Snap(f.h.model, f.track) == original) << f.dump();
}

TEST(TrackEditRanges, CopyTakesTheMeasuresFromTopThroughEnd)
{
    // R copies measures TOP to END of track 2, END included, into the
    // cursor's place in track 1, TIMES times, transposed by BIAS.
    struct Case {
        const char* what;
        const char* keys; // the prompt's fields after R: track, TOP, END, TIMES, BIAS
        const char* after;
    };
    const char* const four = "N60:480:450:100 FD N62:480:450:100 FD N64:480:450:100 FD N65:480:450:100 FD";
    const Case cases[] = {
        {"two measures", "2{Enter}2{Enter}3{Enter}{Enter}{Enter}", "N62:480:450:100 FD N64:480:450:100 FD"},
        {"one measure: TOP and END alike", "2{Enter}3{Enter}{Enter}{Enter}{Enter}", "N64:480:450:100 FD"},
        {"up to the last measure, twice, an octave up", "2{Enter}3{Enter}4{Enter}2{Enter}12{Enter}",
         "N76:480:450:100 FD N77:480:450:100 FD N76:480:450:100 FD N77:480:450:100 FD"},
        {"the whole track", "2{Enter}1{Enter}4{Enter}{Enter}{Enter}", four},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f("");
        TrackRecord* source = f.h.model.TrackByIndex(1);
        Fill(f.h.model, source, Events(four));
        f.h.model.RecalcTrack(source);
        f.Run(std::string("R") + c.keys + "{Esc}{Esc}");
        EXPECT_EQ(f.dump(), c.after);
        EXPECT_EQ(Dump(f.h.model, source), four) << "the source stays";
    }
}

TEST(TrackEditRanges, TheRangeShowsOnRowTwoAndInTheLines)
{
    EditFixture f("N60:480:450 N62:480:450 N64:480:450 FD");
    f.h.pump.Type("XG{Down}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(0, 2, 25), "GT               EXP/COMP");
        EXPECT_EQ(f.h.editor.screen().cells().Attr(0, 4), kLineRange);
        EXPECT_EQ(f.h.editor.screen().cells().Attr(0, 5), kLineRange);
        EXPECT_EQ(f.h.editor.screen().cells().Attr(0, 6), kLineOther);
    });
    f.h.pump.Type("{Enter}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(26, 2, 4), "BIAS"); });
    f.Run("50{Enter}{Esc}{Esc}");
    EXPECT_EQ(f.dump(), "N60:480:675:100 N62:480:675:100 N64:480:450:100 FD");
}

TEST(SameMeasureLinks, DeletedMeasuresParkTheirReferencesAndNeverPointElsewhere)
{
    // Measures: 1 N60, 2 N62, 3 N64, 4 = 2, 5 N65, 6 = 3.
    const char* track = "N60:480:450 FD N62:480:450 FD N64:480:450 FD FC2 N65:480:450 FD FC3";
    const std::string original = "N60:480:450:100 FD N62:480:450:100 FD N64:480:450:100 FD FC2 N65:480:450:100 FD FC3";
    {
        // Deleting measure 2 parks the reference to it and moves the one
        // behind; pasting it back (the delete left it in the copy buffer)
        // brings both back.
        EditFixture f(track);
        f.h.pump.Type("K{Down}{Enter}");
        f.h.pump.Then([&] {
            EXPECT_EQ(f.dump(), "N60:480:450:100 FD N64:480:450:100 FD FC9998(2) N65:480:450:100 FD FC2");
            // The parked reference plays as an empty measure, and the song
            // still saves in a format of references to measures 1 to 256.
            f.h.model.song.workFileName = f.h.dir.path() + "/parked.rcp";
            EXPECT_TRUE(SaveSongFile(f.h.model, kSaveSequencer, 0))
                << (f.h.host.notices.empty() ? "" : f.h.host.notices.back());
        });
        f.Run("Y{Esc}{Esc}", 2, 1);
        EXPECT_EQ(f.dump(), original);
        Model back;
        back.noticeSink = [](const std::string&) {};
        back.ClearSong(0);
        back.song.workFileName = f.h.dir.path() + "/parked.rcp";
        ASSERT_TRUE(LoadSongFile(back, 0));
        EXPECT_EQ(Dump(back, back.TrackByIndex(0)),
                  "N60:480:450:100 FD N64:480:450:100 FD FD N65:480:450:100 FD FC2");
    }
    {
        // A measure end before measure 1 moves every reference on by one;
        // a same-measure event inserted there by two (it closes the open
        // measure and is one).
        EditFixture f(track);
        f.Run("*{Esc}{Esc}");
        EXPECT_EQ(f.dump(), "FD N60:480:450:100 FD N62:480:450:100 FD N64:480:450:100 FD FC3 N65:480:450:100 FD FC4");
        EditFixture g(track);
        g.Run("{Down}\\{Esc}{Esc}");
        EXPECT_EQ(g.dump(),
                  "N60:480:450:100 FC1 FD N62:480:450:100 FD N64:480:450:100 FD FC4 N65:480:450:100 FD FC5");
    }
    {
        // Undo of the delete gives the references their bytes back.
        EditFixture f(track);
        f.Run("K{Down}{Enter}Uy{Esc}{Esc}", 2, 1);
        EXPECT_EQ(f.dump(), original);
        // O writes measure 2 out in place of its reference; the reference
        // behind still names measure 3.
        EditFixture o(track);
        o.Run("O{Esc}{Esc}", 4, 1);
        EXPECT_EQ(o.dump(), "N60:480:450:100 FD N62:480:450:100 FD N64:480:450:100 FD N62:480:450:100 FD "
                            "N65:480:450:100 FD FC3");
        // A reference to a reference is followed to the measure with events;
        // a parked one is left as it is.
        EditFixture c("N60:480:450 FD FC1 FC2");
        c.Run("O{Esc}{Esc}", 3, 1);
        EXPECT_EQ(c.dump(), "N60:480:450:100 FD FC1 N60:480:450:100 FD");
    }
}

TEST(TrackEditKeys, QuickTrackChangeAsksForASecondDigitWhenThereAreTracksForIt)
{
    struct Case {
        int tracks;
        const char* keys;
        int track; // from 1
    } cases[] = {
        {12, "{0x131}2", 12}, {12, "{0x131}{Enter}", 1}, {9, "{0x131}", 1}, {12, "{0x131}x", 2},
        {36, "{0x132}5", 25}, {12, "{0x233}", 3}, {12, "{0x230}", 10}, {12, "{0x131}{0x232}", 12},
        {3, "{0x135}", 3},
        // The characters a layout may have on the digit row, typed from keys
        // of their own, choose nothing.
        {12, "!\"'%", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditFixture f("N60:480:450", c.tracks);
        f.h.model.currentTrack = 1; // start on track 2
        f.h.pump.Type(c.keys);
        f.h.pump.Then([&] {
            EXPECT_EQ(f.h.model.currentTrack + 1, c.track);
            EXPECT_EQ(f.h.Text(0, 0, 7), " TR." + std::string(c.track < 10 ? " " : "") + std::to_string(c.track) + " ");
        });
        f.Run("{Esc}{Esc}");
    }
}

TEST(TrackEditKeys, TheDigitRowWithShiftChoosesTracksWhateverTheLayoutPrintsOnIt)
{
    // Shift+2, 6, 8, 0 of a US keyboard: "@" (memo), "^" (key set) and "*"
    // (measure end) are commands of the editor, but from these keys they
    // choose tracks 2, 6, 8 and 10 and add no event.
    struct Case {
        int digit;
        KeyCode layoutGives;
        int track;
    } cases[] = {{2, '@', 2}, {6, '^', 6}, {8, '*', 8}, {9, '(', 9}, {0, ')', 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        EditFixture f("N60:480:450 FD", 9);
        f.h.pump.Then([&] { f.h.keys.PutKey(screen::ShiftDigitKey(c.digit), c.layoutGives); });
        f.h.pump.Then([&] { EXPECT_EQ(f.h.model.currentTrack + 1, std::min(c.track, 9)); });
        f.Run("{Esc}{Esc}");
        EXPECT_EQ(f.dump(), "N60:480:450:100 FD") << "nothing typed into track 1";
        // The track chosen shows an empty slot to type into, nothing more.
        for (int t = 1; t < 9; ++t) {
            const TrackRecord* other = f.h.model.TrackByIndex(t);
            for (int32_t i = 0; i < other->eventCount; ++i)
                EXPECT_EQ(f.h.model.EventKind(other, i), kKindFree) << "track " << t + 1;
        }
    }
}

TEST(TrackEditKeys, TabBuildsAChordAndTheCursorMovesPastIt)
{
    EditFixture f("N60:480:450:90 FD");
    f.h.pump.Type("{Tab}{F2}{Enter}");
    f.h.pump.Then([&] { EXPECT_EQ(f.track->editCursor, 3); });
    f.Run("{Esc}{Esc}");
    EXPECT_EQ(f.dump(), "N70:0:450:90 N67:0:450:90 N64:0:450:90 N60:480:450:90 FD");
    // A free event becomes the last note first.
    EditFixture g("N60:480:450:90");
    g.Run("{Down}{Tab}{Enter}{Esc}{Esc}");
    EXPECT_EQ(g.dump(), "N60:480:450:90 N67:0:450:90 N64:0:450:90 N60:480:450:90");
}

TEST(TrackEditKeys, StructureEventsAtTheCursor)
{
    struct Case {
        const char* keys;
        const char* after;
    } cases[] = {
        {"[", "F9 N60:480:450:100"},
        {"]", "F8*2 N60:480:450:100"},
        {"^", "F50 N60:480:450:100"},
        {">", "C:E5:0:0:0 N60:480:450:100"},
        {"{Down}*", "N60:480:450:100 FD"},
        {":", "N60:240:220:64"},
        {"{Down}:", "N60:480:450:100 N60:480:450:100"},
        {"=", "N60:480:450:100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditFixture f("N60:480:450");
        f.Run(std::string(c.keys) + "{Esc}{Esc}");
        EXPECT_EQ(f.dump(), c.after);
    }
    EditFixture f("N60:480:450");
    f.Run("===={Esc}{Esc}");
    EXPECT_EQ(f.st().inputMode, 4);
    EXPECT_EQ(f.h.Text(0, 1, 19), "  EDIT   MIDI(Poly)");
}

TEST(TrackEditKeys, AtTheEventLimitNothingIsInsertedAndOffLimitIsSaid)
{
    EditFixture f("N60:480:450");
    ASSERT_EQ(f.h.model.InsertEvents(f.track, 1, kMaxTrackEvents - 1), 0);
    for (int32_t i = 1; i < kMaxTrackEvents; ++i)
        *f.h.model.EventIfAny(f.track, i) = Events("N62:240:200").at(0);
    f.h.model.RecalcTrack(f.track);
    const Snapshot full = Snap(f.h.model, f.track);
    f.screens.edits.CopyToBuffer(f.track, 0, 0, false);
    f.Run("*[]^>@{Tab}IY{Esc}{Esc}");
    EXPECT_TRUE(Snap(f.h.model, f.track) == full);
    EXPECT_EQ(f.h.host.notices, std::vector<std::string>(9, "Off Limit")) << "one for each of the nine keys";
}

TEST(TrackEditHelp, PagesOpenAndALineHandsItsKeysToTheEditor)
{
    EditFixture f("N60:480:450 N62:480:450 FD");
    f.h.pump.Type("?");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(34, 3, 16), " TRACK EDIT HELP");
        EXPECT_EQ(f.h.Text(35, 4, 40), "TRACK DATA GROUP                        ");
        EXPECT_EQ(f.h.editor.screen().cells().Attr(36, 4), 240) << "the chosen line";
        EXPECT_EQ(f.h.editor.screen().cells().Attr(36, 5), 15);
        EXPECT_EQ(f.h.Text(35, 8, 40), "CHORD INPUT" + std::string(24, ' ') + "\"TAB\"");
    });
    // Group 2 (line 3 of page 0), its line "GT EXP/COMP": X then G.
    f.h.pump.Type("{Down}{Down}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(34, 3, 38), " EDIT COMMAND GROUP 2 (EXP/COMP,SET..)");
        EXPECT_EQ(f.h.Text(35, 6, 40), "GT EXP/COMP" + std::string(25, ' ') + "\"XG\"");
    });
    f.h.pump.Type("{Down}{Down}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.st().editMode, kModeRange);
        EXPECT_EQ(f.h.Text(0, 2, 25), "GT               EXP/COMP");
    });
    // End pages on (page 1 after page 0), and the DELETE 1 STEP line hands K.
    f.h.pump.Type("{Esc}?{End}{End}{Down}{Down}{Down}{Down}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.Text(35, 8, 40), "DELETE 1 STEP" + std::string(24, ' ') + "\"K\""); });
    f.Run("{Enter}{Down}{Enter}{Esc}{Esc}");
    EXPECT_EQ(f.dump(), "FD");
}

TEST(TrackEditHelp, TheKeysThatStandInForDigitRowCharactersStandBesideThem)
{
    EditFixture f("N60:480:450 FD");
    f.h.pump.Type("?{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(34, 3, 17), " TRACK DATA GROUP");
        EXPECT_EQ(f.h.Text(35, 4, 40), "MEAS END" + std::string(22, ' ') + "\"*\" or \"_\"");
        EXPECT_EQ(f.h.Text(35, 8, 40), "KEY SET" + std::string(23, ' ') + "\"^\" or \"~\"");
        EXPECT_EQ(f.h.Text(35, 9, 40), "MEMO" + std::string(26, ' ') + "\"@\" or \"`\"");
        EXPECT_EQ(f.h.Text(35, 5, 40), "SAME MEAS" + std::string(28, ' ') + "\"\\\"");
    });
    // The MEMO line hands "@": the memo opens on the cursor's line.
    f.h.pump.Type("{Down}{Down}{Down}{Down}{Down}{Enter}");
    f.h.pump.Then([&] { EXPECT_EQ(f.h.model.EventKind(f.track, 0), kKindComment); });
    f.Run("{Esc}{Esc}{Esc}");
}

TEST(TrackEditKeys, StandInKeysRunTheCommandsTheyStandFor)
{
    // "`", "~" and "_" are typed off the digit row on US and Japanese
    // keyboards alike.
    struct Case {
        const char* keys;
        std::string after;
    } cases[] = {
        {"~", "F50 N60:480:450:100"},
        {"{Down}_", "N60:480:450:100 FD"},
        {"`memo{Enter}", "M:0:memo" + std::string(16, ' ') + " N60:480:450:100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditFixture f("N60:480:450");
        f.Run(std::string(c.keys) + "{Esc}{Esc}");
        EXPECT_EQ(f.dump(), c.after);
    }
}

TEST(TrackEditKeys, HoldingShiftShowsTheShiftLabels)
{
    EditFixture f("N60:480:450");
    f.h.pump.Then([&] {
        f.h.surface.clear();
        f.h.keys.KeyDown(screen::kVkShift, screen::kModShift);
    });
    f.h.pump.Then([&] {
        EXPECT_TRUE(f.st().shiftLabelsShown);
        EXPECT_FALSE(f.h.surface.CallsStartingWith("glyph 40 ").empty()) << "Shift+F5's triplet quarter";
        f.h.keys.KeyUp(screen::kVkShift, 0);
    });
    f.h.pump.Then([&] {
        EXPECT_FALSE(f.st().shiftLabelsShown);
        f.h.surface.clear();
    });
    f.h.pump.Then([&] { EXPECT_TRUE(f.h.surface.CallsStartingWith("glyph 40 ").empty()); });
    f.Run("{Esc}{Esc}");
}
