// The track editor: event lines, the screen of a loaded track and moving
// through it.
#include <gtest/gtest.h>

#include <string>

#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/eventlines.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/editor/trackscreen.h"

using namespace tonepad;
using tonepadtest::EditorHarness;
using tonepadtest::Events;

namespace {

SeqEvent One(const std::string& text) { return Events(text).at(0); }

} // namespace

TEST(EventLines, EveryKindHasItsText)
{
    Model m;
    m.ClearSong(36);
    SeqEvent tied = One("N64:480:600");
    tied.setTie(1);
    SeqEvent tempo = One("C:E7:0:0");
    tempo.b[10] = 64;
    SeqEvent key = One("F5-2");
    SeqEvent unknown = One("C:C4:0:1:2");
    SeqEvent rest = One("N60:480:0");
    SeqEvent measureEnd = One("FD");
    measureEnd.setWide(1920);
    struct Case {
        const char* what;
        SeqEvent e;
        int measure, step;
        const char* line;
    } cases[] = {
        {"note", One("N60:480:450"), 1, 1, "   1    1:C 4  60  480  450 100 "},
        {"note of the lowest octave", One("N5:480:450"), 0, 0, "         :F -1  5  480  450 100 "},
        {"rest", rest, 0, 3, "        3:     60  480    0 100 "},
        {"no step time", One("N64:0:450"), 0, 0, "         :E 4  64       450 100 "},
        {"tie", tied, 0, 0, "         :E 4  64  480  600*100 "},
        {"volume", One("C:EB:0:7:100"), 0, 0, "         :VOLUME          7 100 "},
        {"other controller", One("C:EB:10:2:64"), 0, 0, "         :CONTROL   10    2  64 "},
        {"MIDI CH. port B", One("C:E6:0:17"), 0, 0, "         :MIDI CH.      B 2     "},
        {"MIDI CH. off", One("C:E6:0:255"), 0, 0, "         :MIDI CH.      OFF     "},
        {"MIDI CH. no port", One("C:E6:0:100"), 0, 0, "         :MIDI CH.      ---     "},
        {"tempo", tempo, 0, 0, "         :TEMPO          64   0 "},
        {"pitch", One("W:EE:0:-200"), 0, 0, "         :PITCH            -200 "},
        {"program", One("C:EC:0:5"), 0, 0, "         :PROGRAM         5     "},
        {"music key", key, 0, 0, "         :Music Key BbMAJOR     "},
        {"same measure", One("FC2"), 12, 1, "  12    1:========   2 ======== "},
        {"measure end", measureEnd, 0, 9, "        9:-----   1920 -------- "},
        {"repeat start", One("F9"), 0, 0, "         :     [                "},
        {"repeat end", One("F8*3"), 0, 0, "         :     ]     3          "},
        {"unknown kind", unknown, 0, 0, "         :      c         1   2 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatEventLine(m, c.e, c.measure, c.step), c.line) << c.what;

    // Notes are spelled in the song's key: C# up to one flat, Db from two.
    m.song.keys.front().sharps = -1;
    EXPECT_EQ(FormatEventLine(m, One("N61:480:450"), 0, 0).substr(10, 7), "C#4  61");
    m.song.keys.front().sharps = -2;
    EXPECT_EQ(FormatEventLine(m, One("N61:480:450"), 0, 0).substr(10, 7), "Db4  61");
}

TEST(EventLines, CommentsAreCutToTwentyBytesOfWholeCharacters)
{
    Model m;
    m.ClearSong(36);
    auto comment = [&](const std::string& text) {
        SeqEvent e;
        e.setKind(kKindComment);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        m.AttachBytes(e, bytes);
        return FormatEventLine(m, e, 0, 0).substr(10);
    };
    EXPECT_EQ(comment("hi"), "                  hi  ");
    EXPECT_EQ(comment("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrst  ");
    // The 20th byte starts a double-byte character: a blank takes its place.
    EXPECT_EQ(comment(std::string(19, 'a') + tonepadtest::J("あい")), std::string(19, 'a') + "   ");
    EXPECT_EQ(comment(std::string(18, 'a') + tonepadtest::J("あい")),
              std::string(18, 'a') + tonepadtest::J("あ") + "  ");
}

TEST(EventLines, PositionsCountMeasuresAndTimeSteps)
{
    tonepadtest::SongFixture f;
    TrackRecord* t = f.build("N60:0:10 N64:480:10 C:EB:0:7:100 N65:480:10 FD N60:480:10 FC1 FC1 N62:480:10");
    auto shown = [&](int i) {
        const EventPosition p = EventPosition::At(f.m, t, i).Shown(f.m, t);
        return std::to_string(p.measure) + "/" + std::to_string(p.step) + "/" + std::to_string(p.tick);
    };
    EXPECT_EQ(shown(0), "1/1/0");
    EXPECT_EQ(shown(1), "1/1/0") << "the first note had no step time";
    EXPECT_EQ(shown(2), "1/2/480");
    EXPECT_EQ(shown(3), "1/2/480");
    EXPECT_EQ(shown(4), "1/3/960");
    EXPECT_EQ(shown(5), "2/1/0");
    EXPECT_EQ(shown(6), "3/1/0") << "a same-measure event after a note is a measure of its own";
    EXPECT_EQ(shown(7), "4/1/0");
    EXPECT_EQ(shown(8), "5/1/0");
}

namespace {

// Six measures of eight eighth notes at time base 480 on track 1 (54 events).
struct TrackFixture {
    EditorHarness h;
    EditorScreens screens{h.editor};
    TrackRecord* track = nullptr;

    TrackFixture()
    {
        std::string events;
        for (int m = 0; m < 6; ++m)
            events += "N60:240:200 N62:240:200 N64:240:200 N65:240:200 N67:240:200 N69:240:200 N71:240:200 "
                      "N72:240:200 FD ";
        track = h.model.TrackByIndex(0);
        tonepadtest::Fill(h.model, track, Events(events));
        h.model.RecalcTrack(track);
    }
    std::string Row(int r) const { return h.editor.screen().cells().RowText(r); }
    std::string Line(int r) const { return h.Text(0, r, 32); }
    screen::Attribute Attr(int r) const { return h.editor.screen().cells().Attr(0, r); }
};

} // namespace

TEST(TrackEditor, ALoadedTrackShowsItsLinesAtTheTopAfterPagingAndAtTheEnd)
{
    TrackFixture f;
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(0, 0, 7), " TR. 1 ");
        EXPECT_EQ(f.h.Text(0, 1, 19), "  EDIT             ");
        EXPECT_EQ(f.h.Text(59, 1, 7), " 29196 ");
        EXPECT_EQ(f.h.Text(72, 1, 7), "    54 ");
        EXPECT_EQ(f.h.Text(0, 2, 30), " LOCATION:  1/  0/ 480/      0");
        EXPECT_EQ(f.Line(3), "MEAS STEP:NOTE K#   ST   GT VEL ");
        EXPECT_EQ(f.Line(4), "   1    1:C 4  60  240  200 100 ");
        EXPECT_EQ(f.Attr(4), kLineCursor);
        EXPECT_EQ(f.Line(5), "        2:D 4  62  240  200 100 ");
        EXPECT_EQ(f.Attr(5), kLineOther);
        EXPECT_EQ(f.Line(12), "        9:-----   1920 -------- ");
        EXPECT_EQ(f.Line(13), "   2    1:C 4  60  240  200 100 ");
        EXPECT_EQ(f.Line(28), "        7:B 4  71  240  200 100 ") << "25 lines: events 0 to 24";
        EXPECT_FALSE(f.h.surface.CallsStartingWith("copy 0,66 384x414 -> 256,49").empty())
            << "the staff view beside the lines";
    });
    // Three pages of ten lines: the cursor (event 30) leaves the list and
    // the list is centred on it.
    f.h.pump.Type("...");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->displayTop, 18);
        EXPECT_EQ(f.Line(4), "   3    1:C 4  60  240  200 100 ");
        EXPECT_EQ(f.Line(16), "   4    4:F 4  65  240  200 100 ");
        EXPECT_EQ(f.Attr(16), kLineCursor);
        EXPECT_EQ(f.screens.track.cursorMeasure, 4);
        EXPECT_EQ(f.screens.track.cursorStep, 4);
        EXPECT_EQ(f.h.Text(0, 2, 30), " LOCATION:  2/240/ 240/    720");
    });
    // Past the last event: a free event to write into, INSERT mode. The
    // cursor (event 54) is still inside the list that starts at event 38.
    f.h.pump.Type("...");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->eventCount, 55);
        EXPECT_EQ(f.track->displayTop, 38);
        EXPECT_EQ(f.h.Text(0, 1, 9), "  INSERT ");
        EXPECT_EQ(f.Line(4), "   5    3:E 4  64  240  200 100 ");
        EXPECT_EQ(f.Line(19), "        9:-----   1920 -------- ");
        EXPECT_EQ(f.Line(20), "   7    1:                      ");
        EXPECT_EQ(f.Attr(20), kLineCursor);
        EXPECT_EQ(f.Line(21), std::string(32, ' '));
    });
    // Escape leaves INSERT mode (the free event goes) and asks MEAS/STEP;
    // a position moves the cursor there.
    f.h.pump.Type("{Esc}3{Enter}5{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->eventCount, 54);
        EXPECT_EQ(f.track->editCursor, 22);
        EXPECT_EQ(f.h.Text(0, 1, 9), "  EDIT   ");
    });
    // Measure moves: next, back, and the top of the measure.
    f.h.pump.Type("{S-Down}");
    f.h.pump.Then([&] { EXPECT_EQ(f.track->editCursor, 27); });
    f.h.pump.Type("{S-Up}{S-Up}");
    f.h.pump.Then([&] { EXPECT_EQ(f.track->editCursor, 9); });
    f.h.pump.Type("{Down}{Down}");
    f.h.pump.Key(20); // Ctrl+T
    f.h.pump.Then([&] { EXPECT_EQ(f.track->editCursor, 9); });
    f.h.pump.Type("{Esc}{Esc}");
    EXPECT_EQ(TrackEditLoop(f.screens, 1, 1), 0);
    EXPECT_EQ(f.h.pump.Remaining(), 0u);
}

TEST(TrackEditor, TagsRememberPlacesAndJumpBack)
{
    TrackFixture f;
    // Set tag B at measure 2 step 3, then jump there from elsewhere.
    f.h.pump.Type("{Esc}2{Enter}3{Enter}{Home}{Down}{Enter}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.screens.tags[1].track, 0);
        EXPECT_EQ(f.screens.tags[1].measure, 2);
        EXPECT_EQ(f.screens.tags[1].step, 3);
        EXPECT_EQ(f.screens.tags[0].track, -1);
    });
    f.h.pump.Type("{Up}{Up}{S-Home}{Up}{Enter}"); // R (A wrapped up) is unset: nothing happens
    f.h.pump.Then([&] { EXPECT_EQ(f.track->editCursor, 9); });
    f.h.pump.Type("{S-Home}{Up}{Down}{Down}{Enter}"); // A to R, back to A, then B
    f.h.pump.Then([&] {
        EXPECT_EQ(f.track->editCursor, 11);
        EXPECT_EQ(f.h.Text(0, 2, 30), " LOCATION:  2/  0/ 480/    480");
    });
    f.h.pump.Type("{Esc}{Esc}");
    TrackEditLoop(f.screens, 1, 1);
    EXPECT_EQ(f.h.pump.Remaining(), 0u);
}

TEST(TrackEditor, TheSelectionScreenChoosesTheTrack)
{
    TrackFixture f;
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.Text(0, 3, 14), " TRACK EDITOR ");
        EXPECT_EQ(f.h.Text(0, 5, 2), " 1");
        EXPECT_EQ(f.h.Text(3, 5, 4), "Play");
        EXPECT_EQ(f.h.Text(8, 5, 3), "A 1");
        EXPECT_EQ(f.h.Text(61, 5, 5), "   54");
        EXPECT_EQ(f.h.Text(20, 14, 3), "RH1") << "track 10 is a rhythm track";
        EXPECT_EQ(f.h.Text(8, 21, 3), "OFF") << "track 17";
    });
    // Down past the last row scrolls the list by one.
    for (int i = 0; i < 23; ++i)
        f.h.pump.Type("{Down}");
    f.h.pump.Then([&] {
        EXPECT_EQ(f.h.model.currentTrack, 23);
        EXPECT_EQ(f.h.model.trackListTop, 1);
        EXPECT_EQ(f.h.Text(0, 5, 2), " 2");
    });
    f.h.pump.Type("{Esc}");
    EXPECT_EQ(TrackEditorMenu(f.screens), 0);
}

TEST(TrackEditor, TheCursorLineAndTheLocationLineAgreeWhereverTheCursorStands)
{
    // Measure 1: four quarters and its end. Measure 2: a note two measures
    // long, a comment and a note after it, closed by a same-measure event
    // (measure 3) that plays measure 1 again. Measure 4: one note and its
    // end. Measure 5: a same-measure event after a measure end. The
    // LOCATION line counts quarters within the cursor's measure, from 1;
    // a measure ends only at a measure end or a same-measure event.
    struct Case {
        const char* what;
        int downs;          // from the first event
        const char* line;   // the cursor's event line
        const char* location;
        int32_t measureTop; // where TOP MEAS (Ctrl+T) goes from there
    } cases[] = {
        {"the first event of the song", 0, "   1    1:C 4  60  480  450 100 ", " LOCATION:  1/  0/ 480/      0", 0},
        {"the last event before a measure end", 3, "   1    4:F 4  65  480  450 100 ",
         " LOCATION:  4/  0/ 480/   1440", 0},
        {"a measure end, played again later", 4, "   1    5:-----   1920 -------- ",
         " LOCATION:  5/  0/ 480/   1920", 0},
        {"the first event of a measure", 5, "   2    1:G 4  67 3840 3800 100 ", " LOCATION:  1/  0/ 480/      0",
         5},
        {"a comment after a note two measures long", 6, "   2    2:                  hi  ",
         " LOCATION:  9/  0/ 480/   3840", 5},
        {"a note at the comment's time", 7, "   2    2:A 4  69  240  200 100 ", " LOCATION:  9/  0/ 480/   3840",
         5},
        {"a same-measure event after a note", 8, "   3    1:========   1 ======== ",
         " LOCATION:  1/  0/ 480/      0", 8},
        {"the event after it", 9, "   4    1:C 5  72  480  450 100 ", " LOCATION:  1/  0/ 480/      0", 9},
        {"a measure end after one note", 10, "   4    2:-----    480 -------- ", " LOCATION:  2/  0/ 480/    480",
         9},
        {"a same-measure event after a measure end", 11, "   5    1:========   2 ======== ",
         " LOCATION:  1/  0/ 480/      0", 11},
        // Past the last event: a free event in a new measure; TOP MEAS
        // first leaves INSERT mode, which removes it.
        {"the song's end", 12, "   6    1:                      ", " LOCATION:  1/  0/ 480/      0", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorHarness h;
        EditorScreens screens{h.editor};
        h.model.ClearSong(36);
        TrackRecord* track = h.model.TrackByIndex(0);
        std::vector<SeqEvent> events = Events("N60:480:450 N62:480:450 N64:480:450 N65:480:450 FD N67:3840:3800");
        SeqEvent comment;
        comment.setKind(kKindComment);
        h.model.AttachBytes(comment, {'h', 'i', 0});
        events.push_back(comment);
        for (const SeqEvent& e : Events("N69:240:200 FC1 N72:480:450 FD FC2"))
            events.push_back(e);
        tonepadtest::Fill(h.model, track, events);
        h.model.RecalcTrack(track);
        for (int i = 0; i < c.downs; ++i)
            h.pump.Type("{Down}");
        h.pump.Then([&] {
            EXPECT_EQ(track->editCursor, c.downs);
            EXPECT_EQ(h.Text(0, 4 + track->editCursor - track->displayTop, 32), c.line);
            EXPECT_EQ(h.Text(0, 2, 30), c.location);
        });
        h.pump.Key(20); // Ctrl+T
        h.pump.Then([&] { EXPECT_EQ(track->editCursor, c.measureTop); });
        h.pump.Type("{Esc}{Esc}");
        EXPECT_EQ(TrackEditLoop(screens, 1, 1), 0);
        EXPECT_EQ(h.pump.Remaining(), 0u);
    }
}
