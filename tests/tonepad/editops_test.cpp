// The edit operations of the track editor on tracks built in the test: the
// event filter, copy, erase, delete, paste and merge paste.
#include <gtest/gtest.h>

#include "editfixture.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

using namespace tonepad;
using namespace tonepad::edit;
using namespace tonepadtest;

namespace {

// Notes switched on with a key range; below, 0..127 selects no note, Lo 72 with Hi 60 selects only
// 61 to 71, and 128..128 selects every note.
EditFilter NotesFilter(int lo, int hi)
{
    EditFilter f = EraseFilterDefaults();
    f[kFilterNotes] = 1;
    f[kFilterKeyLow] = lo;
    f[kFilterKeyHigh] = hi;
    return f;
}

} // namespace

// FilterMatch gives 1 for a selected event, -1 for one left out, and 0 for repeat marks,
// same-measure events and measure ends, which no switch reaches.
TEST(FilterMatch, SelectsNotesByTheKeyRangeAndCommandsByTheirRow)
{
    SongFixture f;
    auto match = [](const std::string& event, const EditFilter& filter) {
        return FilterMatch(Events(event).at(0), filter);
    };
    // Notes: Lo above Hi selects between them, else outside Lo..Hi.
    for (int note : {0, 60, 127})
        EXPECT_EQ(match('N' + std::to_string(note) + ":0:1", NotesFilter(0, 127)), -1) << note;
    // With Lo above Hi both ends are excluded: of 55..75 only 61 to 71 match.
    for (int note = 55; note <= 75; ++note)
        EXPECT_EQ(match('N' + std::to_string(note) + ":0:1", NotesFilter(72, 60)), note > 60 && note < 72 ? 1 : -1)
            << note;
    for (int note : {0, 60, 127})
        EXPECT_EQ(match('N' + std::to_string(note) + ":0:1", NotesFilter(128, 128)), 1) << note;
    // With the notes switch off even the all-notes range selects nothing.
    EditFilter notesOff = NotesFilter(128, 128);
    notesOff[kFilterNotes] = 0;
    EXPECT_EQ(match("N60:0:1", notesOff), -1);

    // Which row selects each kind: controllers 64, 7, 11, 1 and 10 have rows of their own and
    // another controller such as 91 falls to the control row, while kinds 90, 98, 9A, C0 and DF
    // all go to the exclusive row.
    struct Row {
        const char* event;
        FilterWord row;
    } rows[] = {
        {"W:EE:0:5", kFilterPitch},       {"C:EC:0:5", kFilterProgram},     {"C:EB:0:64:1", kFilterPedal},
        {"C:EB:0:7:1", kFilterVolume},    {"C:EB:0:11:1", kFilterExpression}, {"C:EB:0:1:1", kFilterModulation},
        {"C:EB:0:91:1", kFilterControl},  {"C:EA:0:5", kFilterAfterChannel}, {"C:ED:0:60:5", kFilterAfterKey},
        {"C:E7:0:64", kFilterTempo},      {"C:E6:0:3", kFilterMidiChannel}, {"C:90:0:1", kFilterExclusive},
        {"C:98:0:0", kFilterExclusive},   {"C:9A:0:0", kFilterExclusive},   {"C:C0:0:1", kFilterExclusive},
        {"C:DF:0:1", kFilterExclusive},   {"C:EB:0:10:1", kFilterPanpot},   {"C:F6:0:0", kFilterMemo},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.event);
        EditFilter on = EraseFilterDefaults();
        EXPECT_EQ(match(r.event, on), -1);
        on[r.row] = 1;
        EXPECT_EQ(match(r.event, on), 1);
        // Only its own row selects it.
        EditFilter others = QuantizeFilterDefaults();
        for (int w = kFilterPitch; w < kFilterWords; ++w)
            others[w] = w == r.row ? 0 : 1;
        EXPECT_EQ(match(r.event, others), -1);
    }
    EditFilter all = QuantizeFilterDefaults();
    for (int w = kFilterPitch; w < kFilterWords; ++w)
        all[w] = 1;
    // Even with every row on these kinds stay at 0.
    for (const char* never : {"F8*2", "F9", "FC1", "FD"})
        EXPECT_EQ(match(never, all), 0) << never;
    // Of these kinds only DD, between C0 and DF, is matched; 99, between 98 and 9A, is not, nor
    // are E5, E1, F5 and FF.
    for (const char* unknown : {"C:E5:0:1", "C:E1:0:1", "C:99:0:0", "F5-2", "C:FF:0:0", "C:DD:0:0"})
        EXPECT_EQ(match(unknown, all), unknown == std::string("C:DD:0:0") ? 1 : -1) << unknown;
}

// A new session copies the erase filter from setup.eraseFilter and the second filter from
// setup.spareFilter, and starts the quantize filter at its defaults.
TEST(EditFilters, StartFromTheSetupBlockAndTheQuantizeDefaults)
{
    SongFixture f;
    f.m.setup.eraseFilter[kFilterPitch] = 1;
    f.m.setup.spareFilter[kFilterMemo] = 1;
    EditSession s(f.m);
    EXPECT_EQ(s.filters.erase[kFilterPitch], 1);
    EXPECT_EQ(s.filters.erase[kFilterKeyHigh], 127);
    EXPECT_EQ(s.filters.second[kFilterMemo], 1);
    EXPECT_EQ(s.filters.quantize, QuantizeFilterDefaults());
    s.filters.erase[kFilterPitch] = 0;
    f.m.setup.eraseFilter[kFilterTempo] = 1;
    // TakeFiltersFromSetup copies again, overwriting the session's own change to pitch and picking
    // up tempo.
    s.TakeFiltersFromSetup();
    EXPECT_EQ(s.filters.erase[kFilterPitch], 1);
    EXPECT_EQ(s.filters.erase[kFilterTempo], 1);
}

TEST(EraseRange, MovesTheErasedEventsToTheBufferAndKeepsEveryOtherTime)
{
    // In the second case N62 starts at 100: its 110 steps go to N60 (210), the controller that
    // stays takes the 30 + 240 + 480 after it (750), the buffer's first note spans 110 + 30 = 140,
    // and the offset is -110, the steps handed to the event before the range.
    struct Case {
        const char* what;
        const char* track;
        int first, last;
        EditFilter filter;
        const char* after;
        const char* buffer;
        int offset;
    } cases[] = {
        {"the first event of a track becomes a rest with its step", "N60:480:450 N62:480:450 FD", 0, 0,
         NotesFilter(128, 128), "N0:480:0:0 N62:480:450:100 FD", "N60:480:450:100", 0},
        {"steps move to the event before; the offset counts only the leading ones",
         "N60:100:90 N62:110:90 C:EB:30:7:50 N64:240:90 N65:480:90 FD", 1, 4, NotesFilter(128, 128),
         "N60:210:90:100 C:EB:750:7:50 FD", "N62:140:90:100 N64:240:90:100 N65:480:90:100", -110},
        {"after a measure end the first erased note stays as a rest", "N60:480:450 FD N62:240:200 N64:240:200 FD",
         2, 3, NotesFilter(72, 60), "N60:480:450:100 FD N0:480:0:0 FD", "N62:240:200:100 N64:240:200:100", 0},
        {"only the selected rows go; the others' steps extend the buffer",
         "N60:0:100 C:EB:120:7:90 C:EB:0:10:64 N64:360:300 FD", 1, 3, SingleRowFilter(kFilterVolume),
         "N60:120:100:100 C:EB:0:10:64 N64:360:300:100 FD", "C:EB:480:7:90", -120},
        {"a step that would pass 9999 stays on a rest", "N60:9000:100 N62:2000:100 N64:100:100", 1, 1,
         NotesFilter(128, 128), "N60:9000:100:100 N0:2000:0:0 N64:100:100:100", "N62:2000:100:100", 0},
        {"repeats, same measures and measure ends are never erased", "F9 N60:480:100 FD FC1 F8*2 N62:480:100", 0, 5,
         EditFilter{}, "F9 N0:480:0:0 FD FC1 F8*2 N0:480:0:0", "N60:480:100:100 N62:480:100:100", 0},
    };
    // In the fourth case the erased volume's 120 steps go to N60, the buffer event spans 120 + 0 +
    // 360 = 480 and the offset is -120; in the fifth 9000 + 2000 would pass 9999, so N62 becomes a
    // rest carrying its 2000.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(c.track);
        const std::vector<int64_t> before = Times(f.m, f.t);
        // An all-zero filter stands for erasing everything and is passed as a null filter.
        const bool all = c.filter == EditFilter{};
        EXPECT_EQ(f.s.EraseRange(f.t, c.first, c.last, all ? nullptr : &c.filter), EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
        EXPECT_EQ(f.buffer(), c.buffer);
        EXPECT_EQ(f.s.LeadingOffset(), c.offset);
        // The end time, the last event's start plus its step, is compared with that of the built
        // track.
        EXPECT_EQ(Times(f.m, f.t).back() + static_cast<int64_t>(f.m.EventIfAny(f.t, f.t->eventCount - 1)->step()),
                  before.back() + static_cast<int64_t>(Events(c.track).back().step()))
            << "the track's length stays";
    }
}

TEST(MergePaste, PutsErasedEventsBackAtTheirTimes)
{
    // Erase moves notes into the buffer; merging the buffer back where the
    // range began restores what sounds when (events at one time may come in
    // another order).
    const char* track = "N48:0:200 C:EB:120:7:90 N60:100:90 N62:260:240 C:EB:0:10:30 N64:480:450 FD "
                        "N65:240:200 N67:720:700 FD";
    // Ranges inside the first measure, across its measure end, inside the second measure and over
    // the whole track.
    for (auto [first, last] : {std::pair{0, 5}, {2, 3}, {2, 8}, {6, 8}, {0, 9}}) {
        SCOPED_TRACE(testing::Message() << first << ".." << last);
        EditFixture f(track);
        auto before = Timeline(f.m, f.t);
        // Erasing through the quantize filter and merging back at the range's first index must
        // give the same timeline.
        ASSERT_EQ(f.s.EraseRange(f.t, first, last, &f.s.filters.quantize), EditResult::kDone);
        ASSERT_EQ(f.s.MergePaste(f.t, first), EditResult::kDone);
        auto after = Timeline(f.m, f.t);
        // Both timelines are sorted whole, since events at one time may come back in another
        // order.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

TEST(MergePaste, PlacesPastTheEndInMeasuresOfSilence)
{
    EditFixture f("N60:480:450 FD");
    // A 3/4 metre makes a measure 1440 steps long.
    f.m.SetMetre(0, 3, 4);
    // A buffer whose note lies 2000 steps in: one measure of 3/4 (1440) is
    // added past the measure end, and the note lands 80 steps into the next.
    ASSERT_EQ(f.s.CopyToBuffer(f.t, 0, 0, false), EditResult::kDone);
    f.s.CopyBuffer();
    SeqEvent* head = f.m.EventIfAny(f.s.CopyBuffer(), 0);
    head->setGate(0); // now a rest that only carries time
    head->setStep(2000);
    // EventAt at index 1 gives the buffer a second event, overwritten below with the note to
    // place.
    ASSERT_TRUE(f.m.EventAt(f.s.CopyBuffer(), 1));
    *f.m.EventIfAny(f.s.CopyBuffer(), 1) = Events("N72:240:200").at(0);
    EXPECT_EQ(f.s.MergePaste(f.t, 0), EditResult::kDone);
    // The track ends at 480, so a measure of rests (480 to 1920) is added, and the note at 2000
    // sits 80 steps into the next one, with 1360 after it to fill that measure's 1440; the rests
    // keep the head's key 60.
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD N60:1440:0:0 FD N60:80:0:0 N72:1360:200:100 FD");
    // Index 5 is N72, at 480 + 1440 + 80.
    EXPECT_EQ(Times(f.m, f.t)[5], 2000);
}

TEST(MergePaste, AnEventOnABarLineJoinsTheMeasureThatStartsThere)
{
    // The buffer: a rest that carries the time, then the event to place.
    // The time it lands at is taken whole by the event before it, so an
    // event on a bar line goes past the measure end into the next measure,
    // after the first event there that carries time.
    const char* const twoMeasures = "N60:480:450 N62:480:450 N64:480:450 N65:480:450 FD "
                                    "N67:480:450 N69:480:450 N71:480:450 N72:480:450 FD";
    // A step before the bar line, N65's 480 splits into 479 and the 1 that N76 carries to the
    // measure end; a step after, N67 keeps 1 and N76 takes the 479 up to the next note.
    struct Case {
        const char* what;
        const char* track;
        const char* buffer;
        const char* after;
    } cases[] = {
        {"a note on the bar line", twoMeasures, "N0:1920:0:0 N76:240:200",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:0:450:100 N76:480:200:100 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD"},
        {"a program change on the bar line", twoMeasures, "N0:1920:0:0 C:EC:0:5",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:0:450:100 C:EC:480:5:0 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD"},
        {"a note a step before the bar line stays in the measure before it", twoMeasures, "N0:1919:0:0 N76:240:200",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:479:450:100 N76:1:200:100 FD "
         "N67:480:450:100 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD"},
        {"a note a step after the bar line", twoMeasures, "N0:1921:0:0 N76:240:200",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:1:450:100 N76:479:200:100 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD"},
        {"on the bar line that closes the track: a measure of its own", twoMeasures, "N0:3840:0:0 N76:240:200",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:480:450:100 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD N76:1920:200:100 FD"},
        {"a measure opening with a controller and a chord: after the chord's last member",
         "N60:1920:1900 FD C:EB:0:7:90 N67:0:450 N71:480:450 N72:1440:1400 FD", "N0:1920:0:0 N76:240:200",
         "N60:1920:1900:100 FD C:EB:0:7:90 N67:0:450:100 N71:0:450:100 N76:480:200:100 N72:1440:1400:100 FD"},
        {"two events on one bar line, in the buffer's order", twoMeasures, "N0:1920:0:0 C:EC:0:5 N76:240:200",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:0:450:100 C:EC:0:5:0 N76:480:200:100 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD"},
        {"events on two bar lines", twoMeasures, "N0:1920:0:0 C:EC:1920:5 N76:240:200",
         "N60:480:450:100 N62:480:450:100 N64:480:450:100 N65:480:450:100 FD "
         "N67:0:450:100 C:EC:480:5:0 N69:480:450:100 N71:480:450:100 N72:480:450:100 FD N76:1920:200:100 FD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(c.track);
        // The buffer is cleared and filled directly, so no leading offset is carried in.
        f.s.ClearCopyBuffer();
        Fill(f.m, f.s.CopyBuffer(), Events(c.buffer));
        ASSERT_EQ(f.s.LeadingOffset(), 0);
        ASSERT_EQ(f.s.MergePaste(f.t, 0), EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
    }
}

TEST(Paste, InsertsTheBufferAllOrNothing)
{
    EditFixture f("N60:480:450 FD N62:240:200 N64:240:200 FD");
    ASSERT_EQ(f.s.CopyToBuffer(f.t, 2, 3, false), EditResult::kDone);
    EXPECT_EQ(f.s.CopySource(), f.t);
    EXPECT_EQ(f.s.CopyStart(), 2);
    // Pasting at index 1 twice puts in two copies of the two buffered events, and four events are
    // reported.
    EXPECT_EQ(f.s.Paste(f.t, 1, 2), 4);
    EXPECT_EQ(f.dump(), "N60:480:450:100 N62:240:200:100 N64:240:200:100 N62:240:200:100 N64:240:200:100 FD "
                        "N62:240:200:100 N64:240:200:100 FD");
    // Three more times would pass the limit of a track: nothing happens.
    while (f.t->eventCount + 2 <= kMaxTrackEvents)
        ASSERT_TRUE(f.m.EventAt(f.t, f.t->eventCount + 1));
    // The loop leaves at most one free place below kMaxTrackEvents, too few for the six events of
    // three copies.
    const Snapshot full = Snap(f.m, f.t);
    f.notices.clear();
    // Nothing goes in: the result is 0, one Off Limit notice is given and the track keeps its
    // bytes.
    EXPECT_EQ(f.s.Paste(f.t, 0, 3), 0);
    EXPECT_EQ(f.notices, std::vector<std::string>{"Off Limit"});
    EXPECT_TRUE(Snap(f.m, f.t) == full);
}

TEST(CopyToBuffer, ThroughTheFilterKeepsTheTimeOfWhatItLeavesOut)
{
    EditFixture f("N60:120:100 C:EB:120:7:90 N62:240:200 C:EB:0:11:80 FD N64:480:450");
    // A free event in the range is never copied.
    ASSERT_EQ(f.m.InsertEvents(f.t, 3, 1), 0);
    f.s.filters.erase = NotesFilter(128, 128);
    // Through the notes filter each left-out controller's step goes to the note before it: 120 +
    // 120 = 240 and 240 + 0 = 240; the measure end is kept.
    ASSERT_EQ(f.s.CopyToBuffer(f.t, 0, 6, true), EditResult::kDone);
    EXPECT_EQ(f.buffer(), "N60:240:100:100 N62:240:200:100 FD N64:480:450:100");
    // Raising by 70 holds every key at 127.
    f.s.TransposeBuffer(70);
    EXPECT_EQ(f.buffer(), "N127:240:100:100 N127:240:200:100 FD N127:480:450:100");
    ASSERT_EQ(f.s.CopyToBuffer(f.t, 0, 6, false), EditResult::kDone);
    EXPECT_EQ(f.buffer(), "N60:120:100:100 C:EB:120:7:90 N62:240:200:100 C:EB:0:11:80 FD N64:480:450:100");
    // Lowering by 61 takes 60 to 0 (-1 held), 62 to 1 and 64 to 3; the controllers are not
    // changed.
    f.s.TransposeBuffer(-61);
    EXPECT_EQ(f.buffer(), "N0:120:100:100 C:EB:120:7:90 N1:240:200:100 C:EB:0:11:80 FD N3:480:450:100");
}

TEST(Quantize, MovesTheSelectedEventsToTheGridFromTheRangesStart)
{
    // Each case quantizes first..last to a grid of resolution steps counted from the range's first
    // event, moving each selected event rate percent of the way, then checks that undo restores
    // the bytes.
    struct Case {
        const char* what;
        const char* track;
        int first, last, resolution, rate;
        const char* after;
    } cases[] = {
        // Notes at 110, 250 and 470 (a rest carries the first 110 steps).
        {"rate 100 brings them to 120, 240, 480", "N0:110:0:0 N60:140:100 N62:220:100 N64:490:100 FD", 0, 3, 120,
         100, "N0:120:0:0 N60:120:100:100 N62:240:100:100 N64:480:100:100 FD"},
        {"rate 50 half way: 115, 245, 475", "N0:110:0:0 N60:140:100 N62:220:100 N64:490:100 FD", 0, 3, 120, 50,
         "N0:115:0:0 N60:130:100:100 N62:230:100:100 N64:485:100:100 FD"},
        {"a note before the range: the grid starts at the range's first event",
         "N48:110:100 N60:140:100 N62:220:100 N64:490:100 FD", 1, 3, 120, 100,
         "N48:110:100:100 N60:120:100:100 N62:240:100:100 N64:490:100:100 FD"},
        {"a controller the filter leaves keeps its time", "N60:100:90 C:EB:40:7:60 N62:340:300 FD", 0, 2, 240, 100,
         "N60:100:90:100 C:EB:140:7:60 N62:240:300:100 FD"},
        {"rate 0 changes no time", "N0:110:0:0 N60:140:100 N62:220:100 N64:490:100 FD", 0, 3, 120, 0,
         "N0:110:0:0 N60:140:100:100 N62:220:100:100 N64:490:100:100 FD"},
    };
    // With the grid from 110, N62 at 250 goes to 230 and N64 at 470 is already on it; in the
    // controller case N62 at 140 goes to 240 while the controller stays at 100, so its step grows
    // to 140.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(c.track);
        const Snapshot original = Snap(f.m, f.t);
        EXPECT_EQ(f.s.Quantize(f.t, c.first, c.last, c.resolution, c.rate), EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
        EXPECT_EQ(f.s.UndoName(), kUndoQuantize);
        EXPECT_EQ(f.s.Undo(), EditResult::kDone);
        EXPECT_TRUE(Snap(f.m, f.t) == original) << f.dump();
    }
    EditFixture f("N60:0:100 N64:96:100 FD");
    EXPECT_EQ(f.s.QuantizeResolution(f.t, 0), 1) << "a first step of 0 gives 1";
    // The resolution offered is the step of the event at the index.
    EXPECT_EQ(f.s.QuantizeResolution(f.t, 1), 96);
}

TEST(ExpComp, ScalesEachLettersValuesWithinTheirFields)
{
    // Velocity scales its distance from 64 by (100 + bias) percent: 100 becomes 64 + 36 × 1.5 =
    // 118, 20 becomes -2 and is held at 0, and the rest with gate 0 is left alone.
    struct Case {
        char letter;
        int bias;
        const char* before;
        const char* after;
    } cases[] = {
        {'V', 50, "N60:480:450:100 N62:0:450:20 N64:0:0:100", "N60:480:450:118 N62:0:450:0 N64:0:0:100"},
        {'V', -50, "N60:480:450:100 N62:480:0:0", "N60:480:450:82 N62:480:0:0"},
        // The gate is bounded by its field, so a chord member (step 0) keeps
        // a gate; a tied note keeps its own.
        {'G', 50, "N60:0:300:90 N64:480:450:90", "N60:0:450:90 N64:480:675:90"},
        {'G', 99, "N60:480:9000:90 N62:480:400:90", "N60:480:9999:90 N62:480:796:90"},
        {'G', 50, "N60:480:600:90 N60:480:400:90", "N60:480:600:90~ N60:480:600:90"},
        {'P', 99, "W:EE:0:5000 W:EE:0:-5000 W:EE:0:100", "W:EE:0:8191 W:EE:0:-8192 W:EE:0:199"},
        {'S', 99, "N60:6000:100 C:EB:480:7:1 FD", "N60:9999:100:100 C:EB:955:7:1 FD"},
        {'S', -50, "N60:480:100 N62:1:100", "N60:240:100:100 N62:0:100:100"},
        {'C', 50, "C:EB:0:91:100 C:EB:0:7:40 N60:0:100:100", "C:EB:0:91:127 C:EB:0:7:60 N60:0:100:100"},
        {'E', -50, "C:EB:0:11:100 C:EB:0:7:100", "C:EB:0:11:50 C:EB:0:7:100"},
        {'M', -50, "C:EB:0:1:100 C:EB:0:11:100", "C:EB:0:1:50 C:EB:0:11:100"},
        {'O', -50, "C:EB:0:7:100 C:EB:0:10:100", "C:EB:0:7:50 C:EB:0:10:100"},
        {'A', 50, "C:EA:0:100 C:ED:0:60:100", "C:EA:0:127:0 C:ED:0:60:100"},
    };
    // Gate, bend, step and controller values scale from 0 and are held to their fields: 9000 ×
    // 1.99 stops at 9999, 5000 at 8191, -5000 at -8192, 480 × 1.99 gives 955, and 1 × 0.5
    // truncates to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << c.bias << " " << c.before);
        // C scales every controller, here 91 and 7, while E, M and O take only 11, 1 and 7, and A
        // only channel aftertouch.
        EditFixture f(c.before);
        const Snapshot original = Snap(f.m, f.t);
        EXPECT_EQ(f.s.ExpComp(f.t, c.letter, 0, f.t->eventCount - 1, c.bias), EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
        EXPECT_EQ(f.s.Undo(), EditResult::kDone);
        EXPECT_TRUE(Snap(f.m, f.t) == original) << f.dump();
    }
    // The tempo factor scales and the resulting tempo follows it.
    EditFixture f("C:E7:0:0 N60:480:450");
    SeqEvent& tempo = *f.m.EventIfAny(f.t, 0);
    // Byte 10 holds the factor 64 and the wide value the tempo 120.
    tempo.setU8(10, 64);
    tempo.setWide(120);
    // The factor goes 64 to 96 and the tempo follows it: 120 × 96 / 64 = 180.
    EXPECT_EQ(f.s.ExpComp(f.t, 't', 0, 1, 50), EditResult::kDone);
    EXPECT_EQ(f.dump(), "T:0:180:96 N60:480:450:100");
    // Here 96 × 1.99 is held at 127, and the tempo 120 × 127 / 64 truncates to 238.
    EXPECT_EQ(f.s.ExpComp(f.t, 'T', 0, 1, 99), EditResult::kDone);
    EXPECT_EQ(f.dump(), "T:0:238:127 N60:480:450:100") << "the factor stays within 127";
    EXPECT_EQ(f.s.ExpComp(f.t, 'V', 0, 1, 0), EditResult::kNothing) << "bias 0 does nothing";
    EXPECT_EQ(f.s.ExpComp(f.t, 'Q', 0, 1, 10), EditResult::kNothing) << "no such letter";
}

TEST(TransposeAndVelocityShift, MoveNotesAndKeysAndLeaveControllers)
{
    // Transpose moves every note key, rests included, and the key of key aftertouch, holding
    // results in 0..127; volume and pitch bend stay.
    struct Case {
        bool transpose;
        int bias;
        const char* before;
        const char* after;
    } cases[] = {
        {true, 5, "N60:480:450 N0:480:0:0 C:ED:0:60:30 C:EB:0:7:100 N125:0:10 W:EE:0:100",
         "N65:480:450:100 N5:480:0:0 C:ED:0:65:30 C:EB:0:7:100 N127:0:10:100 W:EE:0:100"},
        {true, -99, "N60:480:450 C:ED:0:10:30", "N0:480:450:100 C:ED:0:0:30"},
        {false, 30, "N60:480:450:100 N62:480:450:90 N64:480:0:0 C:EB:0:7:100",
         "N60:480:450:127 N62:480:450:120 N64:480:0:0 C:EB:0:7:100"},
        {false, -99, "N60:480:450:100 N62:480:450:90", "N60:480:450:1 N62:480:450:0"},
    };
    // Velocity shift adds the bias held to 127 and 0: 100 + 30 gives 127, 90 + 30 = 120, 100 - 99
    // = 1, 90 - 99 gives 0, while the rest with gate 0 keeps velocity 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        EditFixture f(c.before);
        const Snapshot original = Snap(f.m, f.t);
        const int last = f.t->eventCount - 1;
        EXPECT_EQ(c.transpose ? f.s.Transpose(f.t, 0, last, c.bias) : f.s.VelocityShift(f.t, 0, last, c.bias),
                  EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
        EXPECT_EQ(f.s.UndoName(), c.transpose ? kUndoTranspose : kUndoVelocityShift);
        EXPECT_EQ(f.s.Undo(), EditResult::kDone);
        EXPECT_TRUE(Snap(f.m, f.t) == original);
    }
}
