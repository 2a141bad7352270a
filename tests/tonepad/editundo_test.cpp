// The one-level undo of the edit commands, the same-measure references
// across deletes, the per-track event limit, value curves and the chord.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <functional>
#include <random>

#include "editfixture.h"
#include "tonepad/edit/editsession.h"

using namespace tonepad;
using namespace tonepad::edit;
using namespace tonepadtest;

namespace {

// Two measures and a half of everything a track holds.
constexpr const char* kRich = "F9 N60:480:450:90 N64:0:300:20 C:EB:0:7:100 N67:240:200 W:EE:0:-300 FD "
                              "N62:480:450 C:EB:120:11:80 N65:360:300 N65:240:600 FD FC1 F8*2 "
                              "C:EA:0:50 C:ED:0:62:40 N60:960:900 C:EB:0:1:20 N72:960:900 FD";

} // namespace

// Runs each edit command on the same rich track, with a comment attached to event 8, and checks
// that one undo restores both the dump and the full snapshot. It then checks that no undo is left,
// the copy buffer is empty and only one attachment is live. Each case builds its own fixture, so
// filter settings made inside one command never reach the next case.
TEST(Undo, GivesBackTheTrackByteForByteAfterEachCommand)
{
    // One command under test: a label for the trace, the call itself, and the undo name the
    // session must report for it.
    struct Case {
        const char* what;
        std::function<EditResult(EditSession&, TrackRecord*)> command;
        const char* name;
    } cases[] = {
        {"erase through the filter", [](EditSession& s, TrackRecord* t) {
             s.filters.erase[kFilterNotes] = 1;
             s.filters.erase[kFilterKeyLow] = 128;
             s.filters.erase[kFilterKeyHigh] = 128;
             return s.Erase(t, 2, 9, true);
         }, kUndoErase},
        {"erase of everything", [](EditSession& s, TrackRecord* t) { return s.Erase(t, 0, 21, false); }, kUndoErase},
        {"delete", [](EditSession& s, TrackRecord* t) { return s.Delete(t, 3, 12, false); }, kUndoDelete},
        {"delete through the filter", [](EditSession& s, TrackRecord* t) {
             // The volume and memo rows of the erase filter are set before Delete runs with its
             // filter flag true, so the filtered path of Delete is the one being undone.
             s.filters.erase[kFilterVolume] = 1;
             s.filters.erase[kFilterMemo] = 1;
             return s.Delete(t, 0, 21, true);
         }, kUndoDelete},
        {"quantize", [](EditSession& s, TrackRecord* t) { return s.Quantize(t, 1, 10, 120, 100); }, kUndoQuantize},
        {"quantize to the end", [](EditSession& s, TrackRecord* t) { return s.Quantize(t, 8, 21, 480, 60); },
         kUndoQuantize},
        {"transpose", [](EditSession& s, TrackRecord* t) { return s.Transpose(t, 0, 21, 12); }, kUndoTranspose},
        {"velocity shift", [](EditSession& s, TrackRecord* t) { return s.VelocityShift(t, 2, 9, -40); },
         kUndoVelocityShift},
        {"exp/comp of steps", [](EditSession& s, TrackRecord* t) { return s.ExpComp(t, 'S', 2, 9, 80); },
         kUndoExpComp},
        {"exp/comp of gates", [](EditSession& s, TrackRecord* t) { return s.ExpComp(t, 'G', 0, 21, -30); },
         kUndoExpComp},
        {"exp/comp of bends", [](EditSession& s, TrackRecord* t) { return s.ExpComp(t, 'P', 0, 21, 50); },
         kUndoExpComp},
        {"value set of volume", [](EditSession& s, TrackRecord* t) {
             ValueSetParams p;
             // ValueSetBegin fills p from the range first; the curve fields are overwritten only
             // afterwards, and Apply both writes the curve and records the undo.
             EXPECT_EQ(s.ValueSetBegin(t, 'O', 1, 9, p), EditResult::kDone);
             p.top = 20;
             p.end = 110;
             p.curve = 3;
             p.periods = 2;
             return s.ValueSetApply(p);
         }, kUndoValueSet},
        {"value set of pitch from a bend", [](EditSession& s, TrackRecord* t) {
             ValueSetParams p;
             // Only end is changed, so top keeps the value Begin read from the range.
             EXPECT_EQ(s.ValueSetBegin(t, 'P', 5, 14, p), EditResult::kDone);
             p.end = 8191;
             return s.ValueSetApply(p);
         }, kUndoValueSet},
        {"value set of velocities", [](EditSession& s, TrackRecord* t) {
             ValueSetParams p;
             EXPECT_EQ(s.ValueSetBegin(t, 'V', 0, 21, p), EditResult::kDone);
             p.top = 0; // silences the first note, which a later pass must still find
             // Two applies in a row: the undo after the second must still restore the track from
             // before the first, so repeated applies do not stack undo steps.
             EXPECT_EQ(s.ValueSetApply(p), EditResult::kDone);
             p.top = 127;
             return s.ValueSetApply(p);
         }, kUndoValueSet},
        {"chord", [](EditSession& s, TrackRecord* t) {
             ChordState c;
             // ChordBegin on event 4, a note in kRich, already writes a default chord; ChordBuild
             // then rebuilds it as type 5 with two inversions down.
             EXPECT_EQ(s.ChordBegin(t, 4, c), EditResult::kDone);
             c.type = 5;
             c.inversions = -2;
             return s.ChordBuild(c);
         }, kUndoChord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(kRich);
        f.comment(8, "memo");
        const Snapshot original = Snap(f.m, f.t);
        const std::string before = f.dump();
        // ASSERT ends this case if the command reports anything but kDone, because the undo checks
        // below would mean nothing then.
        ASSERT_EQ(c.command(f.s, f.t), EditResult::kDone);
        EXPECT_NE(f.dump(), before) << "the command changed something";
        EXPECT_TRUE(f.s.CanUndo());
        EXPECT_EQ(f.s.UndoName(), c.name);
        // The undo track's memo must begin with the same name that UndoName reports, compared over
        // the length of that name only.
        EXPECT_EQ(std::string(f.m.song.undoTrack->memo).substr(0, std::strlen(c.name)), c.name);
        EXPECT_EQ(f.s.Undo(), EditResult::kDone);
        EXPECT_EQ(f.dump(), before);
        // The snapshot holds more than the dump text, so both must match the state before the
        // command.
        EXPECT_TRUE(Snap(f.m, f.t) == original);
        EXPECT_FALSE(f.s.CanUndo()) << "both buffers are empty afterwards";
        EXPECT_EQ(f.s.CopyBufferCount(), 0);
        EXPECT_EQ(f.m.attachments.LiveCount(), 1u) << "only the track's own comment holds bytes";
    }
}

// Checks where the edit cursor lands after an undo, and that a second undo finds nothing left.
TEST(Undo, PutsTheCursorAtTheSpanOrPastTheEventsPutBack)
{
    EditFixture f(kRich);
    ASSERT_EQ(f.s.Transpose(f.t, 8, 10, 1), EditResult::kDone);
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    EXPECT_EQ(f.t->editCursor, 7) << "the span starts at the event before, which carries time";
    // Delete of 8..10 removes three events; the undo puts them back at 8, 9 and 10 and leaves the
    // cursor at 11, just past them.
    ASSERT_EQ(f.s.Delete(f.t, 8, 10, false), EditResult::kDone);
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    EXPECT_EQ(f.t->editCursor, 11);
    // The one level of undo was used up by the previous Undo.
    EXPECT_EQ(f.s.Undo(), EditResult::kNothing) << "nothing is left to undo";
}

TEST(Undo, AfterADeleteTheCopyBufferCanBePastedAndTheDeleteStillUndone)
{
    // Cut and paste: the deleted events go to the copy buffer; pasting them
    // elsewhere does not disturb the undo of the delete.
    EditFixture f("N60:480:450 FD N62:480:450 FD N64:480:450 FD N65:480:450 FD");
    // Deleting 2..3 takes out the second measure, leaving six events, and the copy buffer receives
    // the two removed events.
    ASSERT_EQ(f.s.Delete(f.t, 2, 3, false), EditResult::kDone);
    EXPECT_EQ(Dump(f.m, f.s.CopyBuffer()), "N62:480:450:100 FD");
    // Paste at 6 with one copy lands after the last of the six remaining events and returns 2, the
    // number of events it inserted.
    EXPECT_EQ(f.s.Paste(f.t, 6, 1), 2);
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD N64:480:450:100 FD N65:480:450:100 FD N62:480:450:100 FD");
    // The undo puts the deleted pair back at 2 while the pasted copy stays at the end, so the
    // track finishes with ten events.
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD N62:480:450:100 FD N64:480:450:100 FD N65:480:450:100 FD "
                        "N62:480:450:100 FD");
}

TEST(Undo, ForgetsATrackThatIsGoneOrABufferTheSongReplaced)
{
    {
        EditFixture f("N60:480:450 FD");
        // The added track is the one left behind when track 0, which holds the edited event, is
        // removed.
        f.m.AddTracks(1);
        ASSERT_EQ(f.s.Transpose(f.t, 0, 1, 3), EditResult::kDone);
        f.m.RemoveTrack(0);
        // With its track gone the recorded undo is dropped, and Undo returns kNothing instead of
        // touching the track now at index 0, which stays empty.
        EXPECT_FALSE(f.s.CanUndo());
        EXPECT_EQ(f.s.Undo(), EditResult::kNothing);
        EXPECT_EQ(Dump(f.m, f.m.TrackByIndex(0)), "");
    }
    {
        EditFixture f("N60:480:450 FD");
        // After an Erase has recorded an undo, ClearSong must drop the undo, the copy buffer and
        // the buffer's source track.
        ASSERT_EQ(f.s.Erase(f.t, 0, 0, false), EditResult::kDone);
        EXPECT_NE(f.s.LeadingOffset(), 1);
        f.m.ClearSong(2);
        EXPECT_FALSE(f.s.CanUndo());
        EXPECT_EQ(f.s.CopyBufferCount(), 0);
        EXPECT_EQ(f.s.CopySource(), nullptr);
    }
}

// Fills 2400 events so that edits around 1150..1200 cross the end of the first block, and checks
// delete, paste, quantize and undo there.
TEST(Undo, SpansEventsAcrossBlocks)
{
    // Events 1160-1180 lie across the end of the first block.
    auto event = [](int i) { return Events(i % 8 == 7 ? "FD" : 'N' + std::to_string(40 + i % 40) + ":120:100").at(0); };
    EditFixture f;
    for (int i = 0; i < 2400; ++i)
        *f.m.EventAt(f.t, i) = event(i);
    // The events are written straight through EventAt, bypassing the session, so RecalcTrack must
    // run before the snapshot is taken.
    f.m.RecalcTrack(f.t);
    const Snapshot original = Snap(f.m, f.t);
    // Event 1181 is the first event behind the range. After the 21 events of 1160..1180 are
    // deleted it must sit at 1160, and the count must drop from 2400 to 2379.
    const SeqEvent behind = *f.m.EventIfAny(f.t, 1181);

    ASSERT_EQ(f.s.Delete(f.t, 1160, 1180, false), EditResult::kDone);
    EXPECT_EQ(f.t->eventCount, 2379);
    EXPECT_EQ(*f.m.EventIfAny(f.t, 1160), behind) << "the event behind the range moved down across the block end";
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    EXPECT_TRUE(Snap(f.m, f.t) == original);

    // Pasted across the block end, then quantized across it and undone.
    ASSERT_EQ(f.s.CopyToBuffer(f.t, 0, 20, false), EditResult::kDone);
    EXPECT_EQ(f.s.Paste(f.t, 1165, 1), 21);
    EXPECT_EQ(f.t->eventCount, 2421);
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ(f.m.EventIfAny(f.t, 1165 + i)->kind(), event(i).kind()) << i;
    // Only the kind is compared; 1165 % 8 is 5, so event(1165) is a note, not a measure end.
    EXPECT_EQ(f.m.EventIfAny(f.t, 1186)->kind(), event(1165).kind());
    f.m.RecalcTrack(f.t);
    const Snapshot pasted = Snap(f.m, f.t);
    // The quantize span 1150..1200 covers the pasted run and the block end, and it must change the
    // track before its undo is checked.
    ASSERT_EQ(f.s.Quantize(f.t, 1150, 1200, 480, 100), EditResult::kDone);
    EXPECT_FALSE(Snap(f.m, f.t) == pasted);
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    EXPECT_TRUE(Snap(f.m, f.t) == pasted);
}

// Deletes ranges from a track holding same-measure references, then checks the rewritten
// references, the track length and the undo.
TEST(SameMeasure, ReferencesFollowADeleteAndComeBackWithItsUndo)
{
    // Measures: 1 N60, 2 N62, 3 N64, 4 = FC2, 5 N65, 6 = FC5.
    const char* track = "N60:480:450 FD N62:480:450 FD N64:480:450 FD FC2 N65:480:450 FD FC5";
    // One delete: the inclusive event range, the dump expected after it and the track length after
    // it.
    struct Case {
        const char* what;
        int first, last;
        const char* after;
        int32_t length; // a parked reference plays as an empty measure
    } cases[] = {
        {"the repeated measure is deleted: its reference is parked", 2, 3,
         "N60:480:450:100 FD N64:480:450:100 FD FC9998(2) N65:480:450:100 FD FC4", 1920},
        {"a measure between: the later reference moves down", 4, 5,
         "N60:480:450:100 FD N62:480:450:100 FD FC2 N65:480:450:100 FD FC4", 2400},
        {"half of two measures: the joined measure's references are parked", 3, 4,
         "N60:480:450:100 FD N62:480:450:100 FD FC9998(2) N65:480:450:100 FD FC4", 1920},
        {"within one measure nothing moves", 2, 2,
         "N60:480:450:100 FD FD N64:480:450:100 FD FC2 N65:480:450:100 FD FC5", 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(track);
        const Snapshot original = Snap(f.m, f.t);
        ASSERT_EQ(f.s.Delete(f.t, c.first, c.last, false), EditResult::kDone);
        EXPECT_EQ(f.dump(), c.after);
        // In the second case five measures play 480 each: N60, N62, FC2 repeating N62, N65, and
        // FC4 repeating N65, which is 2400 in all. In each of the other cases one measure is
        // parked or empty, so the total falls to 1920.
        EXPECT_EQ(f.t->length, c.length);
        // A reference links to the measure it names; a parked one to
        // itself (an empty measure), never to another measure.
        for (int32_t i = 0; i < f.t->eventCount; ++i) {
            const SeqEvent& e = *f.m.EventIfAny(f.t, i);
            if (e.kind() != kKindSameMeasure)
                continue;
            // A parked reference stores kParkedMeasure and links to its own index; a live one must
            // link to the first event of the measure it names, as MeasureStart returns it.
            if (e.refMeasure() == kParkedMeasure)
                EXPECT_EQ(e.link(), i);
            else
                EXPECT_EQ(e.link(), f.m.MeasureStart(f.t, e.refMeasure()));
        }
        // The undo must also restore references that were parked or renumbered, not only the
        // deleted events.
        ASSERT_EQ(f.s.Undo(), EditResult::kDone);
        EXPECT_TRUE(Snap(f.m, f.t) == original) << f.dump();
    }
}

TEST(SameMeasure, ADeleteThatReachesTheEndParksWhatItRemoved)
{
    // Measure 1 repeats measure 3, measure 4 repeats measure 2.
    EditFixture f("FC3 N62:480:450 FD N64:480:450 FD FC2 N65:480:450");
    const Snapshot original = Snap(f.m, f.t);
    ASSERT_EQ(f.s.Delete(f.t, 3, 6, false), EditResult::kDone);
    // The number in parentheses keeps the measure the parked reference named before the delete.
    EXPECT_EQ(f.dump(), "FC9998(3) N62:480:450:100 FD");
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    EXPECT_TRUE(Snap(f.m, f.t) == original);
}

TEST(SameMeasure, AnUndoLeavesReferencesParkedByAnEarlierDelete)
{
    EditFixture f("N60:480:450 FD N62:480:450 FD N64:480:450 FD FC2 N65:480:450 FD N67:480:450 FD");
    // The first delete stays for good and the second is undone; since undo keeps one level, only
    // the second can come back.
    ASSERT_EQ(f.s.Delete(f.t, 2, 3, false), EditResult::kDone); // measure 2 goes for good
    ASSERT_EQ(f.s.Delete(f.t, 6, 7, false), EditResult::kDone); // then measure 5, undone
    ASSERT_EQ(f.s.Undo(), EditResult::kDone);
    // The undo restores what the second delete removed, but the reference parked by the first
    // delete stays parked.
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD N64:480:450:100 FD FC9998(2) N65:480:450:100 FD N67:480:450:100 FD")
        << "the reference to the measure deleted first points at no measure, never at another";
}

TEST(SameMeasure, UpkeepAroundInsertsGivesParkedReferencesBack)
{
    // The upkeep the track editor runs around its own inserts (paste of
    // whole measures, a new measure end).
    EditFixture f("N60:480:450 FD N62:480:450 FD FC2 N64:480:450 FD FC3");
    // Event 4 is the FC2 in the third measure; its number is read before the delete changes the
    // numbering.
    int32_t before = MeasureNumberAt(f.m, f.t, 4); // the measure behind the range
    ASSERT_EQ(f.s.CopyToBuffer(f.t, 2, 3, false), EditResult::kDone);
    // DeleteEvents works on the model directly, bypassing the session, so the test calls
    // FixSameMeasureLinks itself, as the track editor would. The reference to measure 2 is parked
    // and FC3 becomes FC2.
    f.m.DeleteEvents(f.t, 2, 2);
    FixSameMeasureLinks(f.m, f.t, before, 2);
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD FC9998(2) N64:480:450:100 FD FC2");
    before = MeasureNumberAt(f.m, f.t, 2);
    // Pasting the copied measure back at 2 gives the parked reference back as FC2 and moves the
    // later one to FC3, which is the original dump.
    ASSERT_EQ(f.s.Paste(f.t, 2, 1), 2);
    FixSameMeasureLinks(f.m, f.t, before, 4);
    f.m.RecalcTrack(f.t);
    EXPECT_EQ(f.dump(), "N60:480:450:100 FD N62:480:450:100 FD FC2 N64:480:450:100 FD FC3");
    // Past the last event there is no measure, and MeasureNumberAt reports kPastTheEnd.
    EXPECT_EQ(MeasureNumberAt(f.m, f.t, f.t->eventCount), kPastTheEnd);
    // A measure end inserted in front of a reference to a later measure
    // moves it on.
    EditFixture g("N60:480:450 FC3 N62:480:450 FD N64:480:450");
    before = MeasureNumberAt(g.m, g.t, 0);
    // The inserted slot becomes a measure end by hand. That pushes every later measure number up
    // by one, so FixSameMeasureLinks turns FC3 into FC4.
    ASSERT_EQ(g.m.InsertEvents(g.t, 0, 1), 0);
    g.m.EventIfAny(g.t, 0)->setKind(kKindMeasureEnd);
    FixSameMeasureLinks(g.m, g.t, before, 1);
    g.m.RecalcTrack(g.t);
    EXPECT_EQ(g.dump(), "FD N60:480:450:100 FC4 N62:480:450:100 FD N64:480:450:100");
}

// Fills the track to kMaxTrackEvents minus the given room and expects the command to refuse with
// kOffLimit, post a single "Off Limit" notice and leave the snapshot unchanged.
TEST(EventLimit, ACommandThatCannotFitChangesNothingAndSaysOffLimit)
{
    using Step = std::function<EditResult(EditSession&, TrackRecord*)>;
    struct Case {
        const char* what;
        const char* track;
        int room; // events the track has room for
        std::function<void(EditSession&, TrackRecord*)> prepare;
        Step command;
    } cases[] = {
        {"merge paste past the end of a full track stops", "N60:480:450 FD", 3,
         [](EditSession& s, TrackRecord* t) {
             // The buffer's first event gets gate 0 and a very large step, and a second event is
             // written behind it, so merging at 0 must run past what the full track can hold.
             EXPECT_EQ(s.CopyToBuffer(t, 0, 0, false), EditResult::kDone);
             s.model().EventIfAny(s.CopyBuffer(), 0)->setGate(0);
             s.model().EventIfAny(s.CopyBuffer(), 0)->setStep(4000000);
             *s.model().EventAt(s.CopyBuffer(), 1) = Events("N72:240:200").at(0);
         },
         [](EditSession& s, TrackRecord* t) { return s.MergePaste(t, 0); }},
        // The comment lands after the note at its time, and a placeholder
        // carries the note's step on: one event more.
        {"quantize whose merge needs a placeholder", "C:EB:240:7:100 N62:240:200 FD", 0,
         [](EditSession& s, TrackRecord* t) {
             SeqEvent& memo = *s.model().EventIfAny(t, 1);
             memo.setKind(kKindComment);
             s.model().AttachBytes(memo, {'x', 0});
             s.model().RecalcTrack(t);
             s.filters.quantize = SingleRowFilter(kFilterMemo);
         },
         [](EditSession& s, TrackRecord* t) { return s.Quantize(t, 1, 1, 120, 100); }},
        {"a value curve with more points than room", "C:EB:0:7:100 N60:1920:1900 FD", 3, nullptr,
         [](EditSession& s, TrackRecord* t) {
             ValueSetParams p;
             // Begin covers 0..2 of a 1920-step measure; a volume curve from 0 to 127 needs far
             // more points than the three free slots.
             EXPECT_EQ(s.ValueSetBegin(t, 'O', 0, 2, p), EditResult::kDone);
             p.top = 0;
             p.end = 127;
             return s.ValueSetApply(p);
         }},
        {"a chord without room for five more events", "N60:480:450 FD", 4, nullptr,
         [](EditSession& s, TrackRecord* t) {
             ChordState c;
             // ChordBegin already writes the default chord, so it is the call that must fail when
             // only four slots are free.
             return s.ChordBegin(t, 0, c);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditFixture f(c.track);
        // Only the quantize case has both a prepare step and zero room; its extra slot is inserted
        // before fillTo, so the fill counts it.
        if (c.prepare && c.room == 0) {
            ASSERT_EQ(f.m.InsertEvents(f.t, 1, 1), 0); // the comment's place
        }
        f.fillTo(kMaxTrackEvents - c.room);
        if (c.prepare)
            c.prepare(f.s, f.t);
        const Snapshot before = Snap(f.m, f.t);
        // Notices raised during setup are cleared, so only the notice from the failing command is
        // compared.
        f.notices.clear();
        EXPECT_EQ(c.command(f.s, f.t), EditResult::kOffLimit);
        EXPECT_EQ(f.notices, std::vector<std::string>{"Off Limit"});
        EXPECT_TRUE(Snap(f.m, f.t) == before);
        // A refused command may still leave an undo behind; if it does, that undo must not change
        // the track either.
        if (f.s.CanUndo()) {
            EXPECT_EQ(f.s.Undo(), EditResult::kDone);
            EXPECT_TRUE(Snap(f.m, f.t) == before) << "the undo after a failure gives the same track";
        }
    }
}

TEST(ValueSet, WritesARisingVolumeCurveInPlaceOfTheOldValues)
{
    // Two measures; the old volume events go, one new event wherever the
    // value changes at the resolution (10 steps at time base 480).
    EditFixture f("C:EB:0:7:100 N60:480:450 N62:480:450 N64:480:450 N65:480:450 FD C:EB:0:7:90 "
                  "N67:1920:1900 FD N60:480:400 FD");
    // Collects the timeline entries with a kind below 128, the note kinds, to show that the value
    // set leaves note times alone.
    const auto notesBefore = [&] {
        std::vector<std::tuple<int64_t, int, int, int>> notes;
        for (const auto& e : Timeline(f.m, f.t))
            if (std::get<1>(e) < 128)
                notes.push_back(e);
        return notes;
    };
    const auto notes = notesBefore();
    ValueSetParams p;
    ASSERT_EQ(f.s.ValueSetBegin(f.t, 'O', 0, 8, p), EditResult::kDone);
    // Two 1920-step measures give the width of 3840, and the step resolution is 10.
    EXPECT_EQ(p.width, 3840);
    EXPECT_EQ(p.step, 10);
    EXPECT_EQ(p.top, 0);
    p.end = 127;
    ASSERT_EQ(f.s.ValueSetApply(p), EditResult::kDone);
    std::vector<std::pair<int64_t, int>> volume;
    for (const auto& [time, kind, controller, value] : Timeline(f.m, f.t))
        if (kind == kKindControl && controller == 7)
            volume.emplace_back(time, value);
    // One point for each value 0..127, spaced 30 steps apart: point k stands at time 30k, so the
    // last value, 127, falls at 3810, inside the width of 3840.
    ASSERT_EQ(volume.size(), 128u);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(volume[static_cast<size_t>(k)], (std::pair<int64_t, int>{30 * k, k})) << k;
    EXPECT_EQ(notesBefore(), notes) << "the notes keep their times";
    EXPECT_EQ(f.m.EventIfAny(f.t, 0)->kind(), kKindControl) << "the first value stands first";

    const std::string curve = f.dump();
    // A second apply with another curve works on the same range. ValueSetCancel then returns the
    // range to its state before Begin, which matches a fresh fixture of the same track, and leaves
    // no undo.
    p.curve = 1;
    ASSERT_EQ(f.s.ValueSetApply(p), EditResult::kDone);
    EXPECT_NE(f.dump(), curve);
    f.s.ValueSetCancel();
    EditFixture fresh("C:EB:0:7:100 N60:480:450 N62:480:450 N64:480:450 N65:480:450 FD C:EB:0:7:90 "
                      "N67:1920:1900 FD N60:480:400 FD");
    EXPECT_TRUE(Snap(f.m, f.t) == Snap(fresh.m, fresh.t)) << "Escape gives back the range as it was";
    EXPECT_FALSE(f.s.CanUndo());
}

TEST(ValueSet, CurveValuesOverTheWidthAndItsPeriods)
{
    // The fixture supplies a model for the session; CurveValue itself reads only p and x.
    SongFixture song;
    EditSession s(song.m);
    struct Case {
        char letter;
        int top, end, width, curve, periods, x, value;
    } cases[] = {
        {'O', 0, 127, 128, 0, 1, 64, 64},     {'O', 0, 127, 128, 0, 1, 128, 127}, // x = width: the end
        {'O', 0, 127, 256, 1, 1, 2, 11},      {'O', 0, 127, 128, 2, 1, 127, 127},
        {'O', 0, 127, 128, 3, 1, 128, 0},     {'P', 0, 8191, 128, 3, 1, 120, -3160},
        {'P', 0, 8191, 128, 3, 1, 32, 8191},  {'O', 10, 110, 100, 0, 2, 50, 10}, // a second period restarts
        {'O', 10, 110, 100, 0, 2, 75, 60},    {'O', 100, 0, 128, 0, 1, 64, 50},
        {'G', 0, 9999, 127, 0, 1, 126, 9920}, {'V', 127, 0, 1, 0, 1, 1, 0},
        {'O', 0, 127, 0, 0, 1, 0, 0}, // a width of 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " curve " << c.curve << " x " << c.x);
        ValueSetParams p;
        p.letter = c.letter;
        p.top = c.top;
        p.end = c.end;
        p.width = c.width;
        p.curve = c.curve;
        p.periods = c.periods;
        // Worked cases: 127 × 64 ÷ 128 = 63.5 comes out as 64, and 9999 × 126 ÷ 127 ≈ 9920.3 comes
        // out as 9920. Two periods over a width of 100 are 50 wide each, so x = 50 restarts at top
        // 10, and x = 75 gives 10 + 100 × 0.5 = 60.
        EXPECT_EQ(s.CurveValue(p, c.x), c.value);
    }
    // The random curve draws from the session's seeded numbers.
    ValueSetParams p;
    p.top = 0;
    p.end = 127;
    p.width = 1000;
    p.curve = 4;
    EditSession other(song.m);
    // Two sessions seeded alike must draw the same values, and each value must stay between top
    // and end.
    s.SetRandomSeed(7);
    other.SetRandomSeed(7);
    for (int x = 0; x < 200; ++x) {
        const int32_t v = s.CurveValue(p, x);
        EXPECT_EQ(v, other.CurveValue(p, x));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 127);
    }
    EXPECT_EQ(s.CurveValue(p, 1000), 0) << "the random curve ends at the top value";
    // This matches the 'P' case above: 8191 × -49 ÷ 127 ≈ -3160.3, and that case expects -3160.
    EXPECT_EQ(CurvePoint(3, 120), -49);
}

TEST(ValueSet, SetsGatesAndVelocitiesOfTheNotesAlongTheCurve)
{
    EditFixture f("N60:480:450:90 N64:0:300:20 N62:480:450:50 N0:480:0:0 N65:480:450:70 FD");
    ValueSetParams p;
    // The notes start at 0, 480, 480, 960 and 1440, so the width is 1440. Top and end are read as
    // the velocities of the first note (90) and the last (70).
    ASSERT_EQ(f.s.ValueSetBegin(f.t, 'V', 0, 4, p), EditResult::kDone);
    EXPECT_EQ(p.top, 90);
    EXPECT_EQ(p.end, 70);
    EXPECT_EQ(p.width, 1440);
    p.top = 10;
    p.end = 100;
    ASSERT_EQ(f.s.ValueSetApply(p), EditResult::kDone);
    // The first note takes top 10 and N65 at 1440 takes end 100. The two notes at 480 share one
    // value, and N0, with gate 0, keeps velocity 0.
    EXPECT_EQ(f.dump(), "N60:480:450:10 N64:0:300:39 N62:480:450:39 N0:480:0:0 N65:480:450:100 FD");
    // Lowercase 'g' over 0..2 sets gates: both notes at 480 lie at the span's end and take 9999,
    // while N60 at time 0 keeps 450.
    ASSERT_EQ(f.s.ValueSetBegin(f.t, 'g', 0, 2, p), EditResult::kDone);
    p.end = 9999;
    ASSERT_EQ(f.s.ValueSetApply(p), EditResult::kDone);
    EXPECT_EQ(f.dump(), "N60:480:450:10 N64:0:9999:39 N62:480:9999:39 N0:480:0:0 N65:480:450:100 FD");
}

TEST(Chord, BuildsTypesAndInversionsOnTheNote)
{
    struct Case {
        const char* what;
        int type, inversions, root;
        const char* chord;
        int rootAfter, inversionsAfter;
    } cases[] = {
        {"type 1 on C4", 1, 0, 60, "N70:0:450:90 N67:0:450:90 N64:0:450:90 N60:480:450:90", 60, 0},
        {"one inversion up", 1, 1, 60, "N72:0:450:90 N70:0:450:90 N67:0:450:90 N64:480:450:90", 60, 1},
        {"one inversion down", 1, -1, 60, "N67:0:450:90 N64:0:450:90 N60:0:450:90 N58:480:450:90", 60, -1},
        {"a full cycle is an octave", 0, 3, 60, "N79:0:450:90 N76:0:450:90 N72:480:450:90", 72, 0},
        {"a root near 127 comes down to 110 or below", 0, 0, 125,
         "N125:0:450:90 N120:0:450:90 N117:480:450:90", 101, 6},
        {"a low root goes up an octave and inverts back down", 19, 0, 3,
         "N10:0:450:90 N6:0:450:90 N3:480:450:90", 15, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from N60 with velocity 90. ChordBegin alone writes N67 and N64 with
        // step 0 in front of the root, and the root keeps its step of 480.
        EditFixture f("N60:480:450:90 N40:480:450 FD");
        const Snapshot original = Snap(f.m, f.t);
        ChordState state;
        ASSERT_EQ(f.s.ChordBegin(f.t, 0, state), EditResult::kDone);
        EXPECT_EQ(f.dump(), "N67:0:450:90 N64:0:450:90 N60:480:450:90 N40:480:450:100 FD");
        state.type = c.type;
        state.inversions = c.inversions;
        state.root = c.root;
        ASSERT_EQ(f.s.ChordBuild(state), EditResult::kDone);
        EXPECT_EQ(f.dump(), std::string(c.chord) + " N40:480:450:100 FD");
        EXPECT_EQ(f.s.ChordSize(), static_cast<int>(ChordIntervals(c.type).size()));
        // A three-note chord rises an octave every three inversions. So root 101 with six
        // inversions sounds from 101 + 24 = 125, and root 15 of type 19 with -3 sounds from 15 -
        // 12 = 3.
        EXPECT_EQ(state.root, c.rootAfter);
        EXPECT_EQ(state.inversions, c.inversionsAfter);
        // ChordCancel puts the single note back and leaves no undo.
        f.s.ChordCancel();
        EXPECT_TRUE(Snap(f.m, f.t) == original) << "Escape gives back the note";
        EXPECT_FALSE(f.s.CanUndo());
    }
    EditFixture f("N60:480:0:90 C:EB:0:7:1");
    ChordState state;
    // Event 0 is a note with gate 0 and event 1 is a control, so ChordBegin returns kNothing for
    // both.
    EXPECT_EQ(f.s.ChordBegin(f.t, 0, state), EditResult::kNothing) << "a silent note is no chord's root";
    EXPECT_EQ(f.s.ChordBegin(f.t, 1, state), EditResult::kNothing);
    EXPECT_STREQ(ChordLabel(1), "7     ");
    EXPECT_STREQ(ChordLabel(19), "m     ");
}

TEST(Undo, RandomCommandsOnRandomTracksAlwaysUndoExactly)
{
    // A fixed seed makes every run draw the same 400 rounds, so a failing round number can be
    // reproduced.
    std::mt19937 rng(2024);
    int undone = 0;
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 400; ++round) {
        EditFixture f;
        const int n = 1 + pick(40);
        int measures = 1;
        // Builds 1 to 40 events. measures counts measure ends and references, so a reference may
        // name any measure from 1 to one past those counted so far.
        for (int i = 0; i < n; ++i) {
            SeqEvent e;
            switch (pick(12)) {
            case 0: e.setKind(kKindMeasureEnd); ++measures; break;
            case 1:
                e.setKind(kKindSameMeasure);
                e.setWide(1 + pick(measures + 1));
                e.setStep(static_cast<uint32_t>(e.refMeasure()));
                e.setLink(-1);
                ++measures;
                break;
            case 2: e.setKind(kKindControl); e.setStep(static_cast<uint32_t>(pick(3) * 60));
                e.setValue1(static_cast<uint16_t>(std::array{1, 7, 10, 11, 64, 91}[static_cast<size_t>(pick(6))]));
                e.setValue2(static_cast<uint8_t>(pick(128))); break;
            case 3: e.setKind(kKindPitchBend); e.setWide(pick(16384) - 8192); break;
            case 4: e.setKind(kKindTempo); e.setU8(10, static_cast<uint8_t>(pick(128))); break;
            case 5: e.setKind(pick(2) ? kKindRepeatStart : kKindRepeatEnd); break;
            default:
                // Six picks of twelve land here: a kind from 0 to 127 with a random step and
                // velocity, and gate 0 in about one pick of four.
                e.setKind(static_cast<uint8_t>(pick(128)));
                e.setStep(static_cast<uint32_t>(pick(5) * pick(500)));
                e.setGate(static_cast<uint16_t>(pick(4) ? pick(1000) : 0));
                e.setVelocity(static_cast<uint8_t>(pick(128)));
                break;
            }
            *f.m.EventAt(f.t, i) = e;
        }
        if (pick(3) == 0)
            f.comment(pick(n), "memo text");
        f.m.RecalcTrack(f.t);
        const Snapshot original = Snap(f.m, f.t);
        const int count = f.t->eventCount;
        // first is drawn from 0..count-1 and last from first..count-1, so the range is never empty
        // and never past the end.
        int32_t first = pick(count), last = first + pick(count - first);
        EditResult r = EditResult::kNothing;
        const int command = pick(12);
        const int bias = pick(199) - 99;
        ValueSetParams p;
        ChordState c;
        switch (command) {
        case 0:
            f.s.filters.erase = QuantizeFilterDefaults();
            f.s.filters.erase[kFilterKeyLow] = pick(130);
            f.s.filters.erase[kFilterKeyHigh] = pick(130);
            r = f.s.Erase(f.t, first, last, pick(2) == 0);
            break;
        case 1: r = f.s.Delete(f.t, first, last, pick(4) == 0); break;
        case 2: r = f.s.Quantize(f.t, first, last, 1 + pick(480), pick(101)); break;
        case 3: r = f.s.Transpose(f.t, first, last, bias); break;
        case 4: r = f.s.VelocityShift(f.t, first, last, bias); break;
        case 5: r = f.s.ExpComp(f.t, "ACEGMOPSTV"[pick(10)], first, last, bias); break;
        case 6:
        case 7:
            r = f.s.ValueSetBegin(f.t, "EGMNOPTV"[pick(8)], first, last, p);
            if (r == EditResult::kDone) {
                // Top and end may fall outside 0..127, and delay and width are drawn within
                // p.limit; the loop below checks that the written values stay inside their fields.
                p.top = pick(300) - 100;
                p.end = pick(300) - 100;
                p.curve = pick(5);
                p.periods = 1 + pick(10);
                p.step = 1 + pick(100);
                p.delay = pick(p.limit);
                p.width = 1 + pick(std::max(1, p.limit - p.delay));
                r = f.s.ValueSetApply(p);
            }
            break;
        case 8:
            r = f.s.ChordBegin(f.t, first, c);
            if (r == EditResult::kDone) {
                c.type = pick(20);
                c.inversions = pick(13) - 6;
                c.root = pick(128);
                r = f.s.ChordBuild(c);
            }
            break;
        // Three picks of twelve copy a range and merge it elsewhere; continue skips the field
        // checks and the snapshot comparison, since the merge has no undo.
        default: {
            // Copy, then merge the copy back at another place; no undo.
            ASSERT_NE(f.s.CopyToBuffer(f.t, first, last, pick(2) == 0), EditResult::kNoMemory);
            const EditResult merged = f.s.MergePaste(f.t, pick(count + 1));
            ASSERT_TRUE(merged == EditResult::kDone || merged == EditResult::kNothing) << "round " << round;
            continue;
        }
        }
        ASSERT_TRUE(r == EditResult::kDone || r == EditResult::kNothing) << "round " << round << " command " << command;
        // Every value stays within its field.
        for (int32_t i = 0; i < f.t->eventCount; ++i) {
            const SeqEvent& e = *f.m.EventIfAny(f.t, i);
            if (IsNote(e.kind())) {
                ASSERT_LE(e.gate(), 9999) << "round " << round;
                ASSERT_LE(e.velocity(), 127);
            }
            if (IsTimed(e.kind())) {
                ASSERT_LE(e.step(), 9999u) << "round " << round << " command " << command;
            }
            if (e.kind() == kKindPitchBend) {
                ASSERT_GE(e.bend(), -8192);
                ASSERT_LE(e.bend(), 8191);
            }
        }
        // Only kDone records an undo. kNothing must leave the track untouched, so both paths end
        // at the same snapshot comparison.
        if (r == EditResult::kDone) {
            ASSERT_TRUE(f.s.CanUndo()) << "round " << round;
            ASSERT_EQ(f.s.Undo(), EditResult::kDone);
            ++undone;
        }
        ASSERT_TRUE(Snap(f.m, f.t) == original) << "round " << round << " command " << command << " " << first
                                                << ".." << last;
    }
    // More than 200 of the 400 rounds must have run a command that was then undone.
    EXPECT_GT(undone, 200) << "most rounds ran a command";
}
