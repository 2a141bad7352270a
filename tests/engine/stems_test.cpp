// Stems, note heads, beams, tuplets and the rests of several voices.
#include "stepfixture.h"

#include <gtest/gtest.h>

#include <string>

using steptest::HandModel;

namespace {

// Note values and stems of measure 0, x positions (two units per 96th),
// then the beams.
void StemAndBeam(HandModel& h, int m = 0)
{
    // Values and stems are assigned before x positions exist, and beaming runs last so it sees
    // both; NotesAtOnePlaceGiveAFlatBeamWithoutDividing repeats these calls by hand to keep every
    // x at zero.
    AssignNoteValues(&h.engine, m);
    StemsForMeasure(&h.engine, m);
    // x counts from the measure's start in whole 96ths, doubled. Integer division truncates before
    // doubling, so ticks inside one 96th share an x. The Slope cases' dx of 24 between eighths 240
    // ticks apart matches a t96 of 20.
    const int t96 = TicksOf(&h.engine, 96);
    const int start = MeasureToTick(&h.engine, m);
    // Every track of the system is placed, not only the one a test reads back.
    for (Track* t = h.engine.system->tracks; t; t = t->next)
        for (Note* n = t->notes; n; n = n->next)
            n->x = static_cast<int16_t>((n->tick - start) / t96 * 2);
    BeamMeasure(&h.engine, m);
}

// "level/flags/next/prev" of each note.
std::string Beams(Track* t)
{
    // Entries are joined by single spaces with none trailing, matching the expected strings.
    std::string s;
    for (Note* n = t->notes; n; n = n->next) {
        if (!s.empty())
            s += ' ';
        char buf[32];
        // beamFlags prints in hex, so 0x25 reads "25"; beamNext and beamPrev print as signed
        // decimals.
        std::snprintf(buf, sizeof buf, "%x/%d/%d", n->beamFlags, n->beamNext, n->beamPrev);
        s += buf;
    }
    return s;
}

// Each case is one quarter at tick 0. The expected tails are 70 normally and longer when the stem
// must reach the middle line (step 6): low D at -5 is 11 steps below it and gets 110, high A at 19
// is 13 steps above and gets -130, ten units per step. The sign follows the direction.
TEST(Stems, DirectionAndLength)
{
    struct Case {
        const char* name;
        int step;
        int direction, tail;
    } cases[] = {
        {"B4 on the middle line: down", 6, -1, -70},
        {"A4: up", 5, 1, 70},
        {"a low D: up to the middle line", -5, 1, 110},
        {"a high A: down to the middle line", 19, -1, -130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model per case, so no notes or settings carry over between cases.
        HandModel h;
        Note* n = h.add(0, 0, 480, 60, c.step);
        h.measures(1920);
        StemAndBeam(h);
        EXPECT_EQ(n->stem, c.direction);
        EXPECT_EQ(n->tail, c.tail);
    }
}

// A track tail of -1 forces down even for step 0; with 0 the notes decide. Each note is 120 ticks
// long and 120 apart, so in the last case the first four share the beat from 0 to 480 and the
// fifth begins the next.
TEST(Stems, TheTrackOrTheNotesAroundDecide)
{
    struct Case {
        const char* name;
        int trackTail;
        std::vector<int> steps;  // quarters from beat 1; the first one is looked at
        int direction;
    } cases[] = {
        {"the track's direction", -1, {0}, -1},
        {"a beat's notes together: a note that would go up alone goes down", 0, {5, 9}, -1},
        {"notes of another beat do not count", 0, {5, 9, 9, 9, 9}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        h.track(0)->tail = static_cast<int8_t>(c.trackTail);
        Note* first = nullptr;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            Note* n = h.add(0, static_cast<int>(i) * 120, 120, 60, c.steps[i]);
            // Keeps the pointer to the first added note, whose stem is the one checked.
            first = first ? first : n;
        }
        h.measures(1920);
        StemAndBeam(h);
        EXPECT_EQ(first->stem, c.direction);
    }
}

// Only the note carrying the stem gets a nonzero tail: the two outer heads are 4 steps apart, so
// 40 plus the normal 70 gives 110, up from the lowest or down from the highest.
TEST(Stems, AChordHasOneStemOnTheNoteFarthestFromItsTip)
{
    struct Case {
        const char* name;
        std::vector<int> steps;
        const char* tails;
    } cases[] = {
        {"C4 E4 G4: up from C4 past G4", {0, 2, 4}, "110 0 0"},
        {"G5 B5 D6: down from D6, below G5", {11, 13, 15}, "0 0 -110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        for (int step : c.steps)
            h.add(0, 0, 480, 60, step);
        h.measures(1920);
        StemAndBeam(h);
        std::string tails;
        for (Note* n = h.track(0)->notes; n; n = n->next) {
            if (!tails.empty())
                tails += ' ';
            tails += std::to_string(n->tail);
        }
        EXPECT_EQ(tails, c.tails);
    }
}

// All cases leave the track tail at 0, so direction comes from the notes. Of each second, the head
// moved is the lower one for a down stem and the upper one for an up stem; in C4 D4 E4 only the
// middle head moves.
TEST(Stems, HeadsOfSecondsGoToTheOtherSideOfTheStem)
{
    struct Case {
        const char* name;
        std::vector<int> steps;
        int trackTail;
        std::vector<uint16_t> flags;  // 0x40 right of an up stem, 0x80 left of a down stem
    } cases[] = {
        {"C5 D5, stem down: C5 to the left", {7, 8}, 0, {0x80, 0}},
        {"E4 F4, stem up: F4 to the right", {2, 3}, 0, {0, 0x40}},
        {"C4 D4 E4, stem up: D4 to the right", {0, 1, 2}, 0, {0, 0x40, 0}},
        {"a third: no change", {2, 4}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        h.track(0)->tail = static_cast<int8_t>(c.trackTail);
        for (int step : c.steps)
            h.add(0, 0, 480, 60, step);
        h.measures(1920);
        StemAndBeam(h);
        size_t i = 0;
        for (Note* n = h.track(0)->notes; n; n = n->next, ++i)
            EXPECT_EQ(n->flags & 0xC0, c.flags[i]) << i;
    }
}

// The track forces stems up; both heads at tick 480 share step 2 and a sharp, and a quarter at
// step 2 precedes them. The loop checks which head moves right in each case.
TEST(Stems, AUnisonPutsTheTiedNoteLeftOfTheStem)
{
    for (bool tied : {false, true}) {
        SCOPED_TRACE(tied);
        HandModel h;
        h.track(0)->tail = 1;
        h.add(0, 0, 480, 64, 2);
        // The last argument marks this head tied when the loop asks for it.
        Note* a = h.add(0, 480, 480, 64, 2, kNoteSharp, tied ? -1 : 0);
        Note* b = h.add(0, 480, 480, 64, 2, kNoteSharp);
        h.measures(1920);
        StemAndBeam(h);
        Note* right = tied ? b : a;
        Note* left = tied ? a : b;
        EXPECT_EQ(right->flags & 0xC0, 0x40);
        EXPECT_EQ(left->flags & 0xC0, 0);
        EXPECT_EQ(left->flags & kNoteSharp, 0);  // the head on the stem's side drops its sign
        EXPECT_EQ(right->flags & kNoteSharp, kNoteSharp);
    }
}

// Stems up with accidentals on steps 8, 6, 4 and 0: only the flat on step 6, two steps from the
// sharps above and below, gets 0x08; the natural four steps below them does not.
TEST(Stems, CloseAccidentalsAreStaggered)
{
    HandModel h;
    h.track(0)->tail = 1;
    Note* a = h.add(0, 0, 480, 60, 8, kNoteSharp);
    Note* b = h.add(0, 0, 480, 60, 6, kNoteFlat);
    Note* c = h.add(0, 0, 480, 60, 4, kNoteSharp);
    Note* d = h.add(0, 0, 480, 60, 0, kNoteNatural);
    h.measures(1920);
    StemAndBeam(h);
    EXPECT_EQ(a->flags & 0x08, 0);
    EXPECT_EQ(b->flags & 0x08, 0x08);
    EXPECT_EQ(c->flags & 0x08, 0);
    EXPECT_EQ(d->flags & 0x08, 0);
}

TEST(Stems, AChordOfMoreThanTwoHundredNotesIsCutShort)
{
    HandModel h;
    // All 230 notes start at tick 0 in track 0, so they form one chord; steps cycle from -10 to
    // 29.
    for (int i = 0; i < 230; ++i)
        h.add(0, 0, 480, i % 128, i % 40 - 10);
    h.measures(1920);
    StemAndBeam(h);
    // ASSERT stops the test before [0] is read when no message was shown.
    ASSERT_EQ(h.boxes.shown().size(), 1u);
    // The message counts the measure from 1 although index 0 was placed, and reports 230 - 200 =
    // 30 notes left over.
    EXPECT_EQ(h.boxes.shown()[0].text, "Off Limit: the chord of 230 notes in track 0, measure 1 has more than the 200 "
                                       "notes whose heads and accidentals a chord sets apart; the other 30 may be "
                                       "drawn over them.");
}

// The chord is set by hand as StemAndBeam might leave it for a down stem, then flipped directly.
TEST(Stems, FlipChordStem)
{
    HandModel h;
    Note* low = h.add(0, 0, 480, 60, 0);
    Note* mid = h.add(0, 0, 480, 62, 1);
    Note* high = h.add(0, 0, 480, 67, 4);
    // Down from the highest note with D4 left of the stem.
    low->tail = 0;
    mid->tail = 0;
    high->tail = -110;
    high->stem = -1;
    mid->flags = 0x80;
    // Asking for the direction already set returns the same carrier untouched.
    EXPECT_EQ(FlipChordStem(high, -1), high);  // already that way
    Note* carrier = FlipChordStem(high, 1);
    EXPECT_EQ(carrier, low);
    // Only the magnitude moves to the new carrier; the sign stays that of the old stem.
    EXPECT_EQ(low->tail, -110);  // the caller signs it
    EXPECT_EQ(high->tail, 0);
    EXPECT_EQ(high->stem, 0);
    // The heads stay; their flags now name the other side of an up stem.
    EXPECT_EQ(mid->flags & 0xC0, 0);
    EXPECT_EQ(low->flags & 0xC0, 0x40);
    EXPECT_EQ(high->flags & 0xC0, 0x40);
    // A note with no chord partners is its own carrier, so flipping returns it.
    Note* alone = h.add(0, 960, 480, 60, 0);
    alone->tail = -70;
    EXPECT_EQ(FlipChordStem(alone, 1), alone);
}

// In these expectations 1 marks a beamed note, 4 a second beam on to the next note, 8 a
// second-level stub back and 2 one pointing on; next is 1 where the beam continues and prev -1
// where it comes from the previous note. A quarter gets all zeros.
TEST(Beams, GroupsOfABeat)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> notes;  // tick, length
        const char* beams;
    } cases[] = {
        {"four sixteenths: full second beams", {{0, 120}, {120, 120}, {240, 120}, {360, 120}},
         "5/1/0 5/1/-1 5/1/-1 1/0/-1"},
        {"an eighth and two sixteenths: the second beam joins the sixteenths",
         {{0, 240}, {240, 120}, {360, 120}}, "1/1/0 5/1/-1 1/0/-1"},
        {"two sixteenths and an eighth", {{0, 120}, {120, 120}, {240, 240}}, "5/1/0 1/1/-1 1/0/-1"},
        {"a dotted eighth and a sixteenth: a stub back", {{0, 360}, {360, 120}}, "1/1/0 9/0/-1"},
        {"a sixteenth and a dotted eighth: a stub on", {{0, 120}, {120, 360}}, "3/1/0 1/0/-1"},
        {"a quarter: no beam", {{0, 480}}, "0/0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        // Stems are forced up so that no note leaves a group by pointing the other way.
        h.track(0)->tail = 1;
        for (auto [tick, len] : c.notes)
            h.add(0, tick, len, 67, 4);
        h.measures(1920);
        StemAndBeam(h);
        EXPECT_EQ(Beams(h.track(0)), c.beams);
        for (Note* n = h.track(0)->notes; n; n = n->next) {
            // beamLevel stays 1 on every beamed note, sixteenths included.
            if (n->beamFlags) {
                EXPECT_EQ(n->beamLevel, 1);
            }
        }
    }
}

// Stems are preset before StemAndBeam: up, down, down, up keeps both pairs beamed, while up, down,
// down leaves the single up note with 0/0/0 and beams only the two down notes.
TEST(Beams, ANoteWhoseStemGoesTheOtherWayLeavesTheGroup)
{
    HandModel h;
    const int stems[] = {1, -1, -1};
    for (int i = 0; i < 3; ++i)
        h.add(0, i * 120, 120, 67, 4)->stem = static_cast<int8_t>(stems[i]);
    h.add(0, 360, 120, 67, 4)->stem = 1;
    h.measures(1920);
    StemAndBeam(h);
    // Two up and two down: both pairs stay; one up alone would go.
    EXPECT_EQ(Beams(h.track(0)), "5/1/0 5/1/-1 5/1/-1 1/0/-1");
    HandModel g;
    for (int i = 0; i < 3; ++i)
        g.add(0, i * 120, 120, 67, 4)->stem = static_cast<int8_t>(stems[i]);
    g.measures(1920);
    StemAndBeam(g);
    EXPECT_EQ(Beams(g.track(0)), "0/0/0 5/1/0 1/0/-1");
}

TEST(Beams, EighthsAcrossTwoBeats)
{
    struct Case {
        int numerator;
        const char* beams;
    } cases[] = {
        {4, "1/1/0 1/1/-1 1/1/-1 1/0/-1"},  // one group of four
        {3, "1/1/0 1/0/-1 1/1/0 1/0/-1"},   // two of two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numerator);
        // One track in numerator/4; the measure is 480 ticks per beat. In 4/4 four eighths form
        // one group, in 3/4 two groups of two.
        HandModel h(1, c.numerator, 4);
        for (int i = 0; i < 4; ++i)
            h.add(0, i * 240, 240, 67, 4);
        h.measures(480 * c.numerator);
        StemAndBeam(h);
        EXPECT_EQ(Beams(h.track(0)), c.beams);
    }
}

TEST(Beams, Tuplets)
{
    struct Case {
        const char* name;
        int count, len, setting;
        int tuplet;
    } cases[] = {
        {"five in a beat, setting 5: a tuplet of 5", 5, 96, 5, 5},
        {"four sixteenths: none", 4, 120, 5, 0},
        {"six triplet sixteenths: a tuplet of 6 even above the setting", 6, 80, 7, 6},
        {"eight thirty-seconds: a tuplet of 8 without the triplet mark", 8, 60, 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        h.track(0)->tail = 1;
        // The setting is the tuplet size that must be reached before notes are grouped, except for
        // six triplet sixteenths, which group even under a setting of 7.
        h.settings().tuplets = c.setting;
        for (int i = 0; i < c.count; ++i)
            h.add(0, i * c.len, c.len, 67, 4, c.len == 80 ? kNoteTriplet : 0);
        h.measures(1920);
        StemAndBeam(h);
        for (Note* n = h.track(0)->notes; n; n = n->next) {
            EXPECT_EQ(n->tuplet, c.tuplet);
            if (c.tuplet) {
                EXPECT_EQ((n->flags & kNoteTriplet) != 0, c.tuplet != 8);
                if (n->next) {
                    // Every note but the last carries 0x05; the group of eight carries 0x25.
                    EXPECT_EQ(n->beamFlags, c.tuplet > 7 ? 0x25 : 0x05);
                }
            }
        }
    }
}

TEST(Beams, Slope)
{
    struct Case {
        const char* name;
        int first, second;  // steps of two eighths, stems up
        int maxSlant;
        int firstTail, secondTail;
    } cases[] = {
        // dx 24: tips 70 and 170; a slope of 20% allows 4.
        {"too steep: limited, the first stem lengthened", 0, 10, 20, 166, 70},
        {"within the limit: as the tips are", 0, 10, 1000, 70, 70},
        {"level", 4, 4, 20, 70, 70},
        {"far above the staff: a flat beam at the highest tip", 14, 15, 20, 80, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        h.track(0)->tail = 1;
        h.settings().maxSlant = c.maxSlant;
        Note* a = h.add(0, 0, 240, 60, c.first);
        Note* b = h.add(0, 240, 240, 60, c.second);
        h.measures(1920);
        StemAndBeam(h);
        EXPECT_EQ(a->tail, c.firstTail);
        EXPECT_EQ(b->tail, c.secondTail);
        // The first note carries the beam-on bit in every case, steeply sloped or flat.
        EXPECT_EQ(a->beamFlags & 1, 1);
    }
}

// Outer heads on step 0 would give a flat beam at 70, below the inner head's tip on step 4 (40 +
// 70 = 110); the beam rises to 110, so the outer stems grow to 110 and the inner one keeps 70.
TEST(Beams, InnerStemsAreNeverShortened)
{
    HandModel h;
    h.track(0)->tail = 1;
    const int steps[] = {0, 4, 0, 0};
    for (int i = 0; i < 4; ++i)
        h.add(0, i * 120, 120, 60, steps[i]);
    h.measures(1920);
    StemAndBeam(h);
    std::string tails;
    for (Note* n = h.track(0)->notes; n; n = n->next)
        tails += std::to_string(n->tail) + " ";
    EXPECT_EQ(tails, "110 70 110 110 ");
}

TEST(Beams, NotesAtOnePlaceGiveAFlatBeamWithoutDividing)
{
    HandModel h;
    h.track(0)->tail = -1;
    Note* a = h.add(0, 0, 240, 60, 8);
    Note* b = h.add(0, 240, 240, 60, 10);
    h.measures(1920);
    AssignNoteValues(&h.engine, 0);
    StemsForMeasure(&h.engine, 0);
    // With both x at zero there is no run to take a slope over; the beam comes out flat.
    a->x = b->x = 0;  // no spacing yet
    BeamMeasure(&h.engine, 0);
    EXPECT_EQ(a->tail, -70);
    // Stems down from steps 8 and 10 end at steps 1 and 3; b reaches step 1, nine steps of 10
    // below its head, for -90.
    EXPECT_EQ(b->tail, -90);  // both reach the lower tip
    EXPECT_EQ(a->beamFlags & 1, 1);
}

// Each voice is its own track on row 0; tail 1 is the upper voice, -1 the lower and 0 a free one.
// In these expectations a rest goes 4 steps beyond the other voice's far end, head or stem tip:
// over a step 5 note with a 70 stem it goes to 5 + 7 + 4 = 16, and a free rest between steps 10
// and 0 goes to 5.
TEST(VoiceRests, RestsMoveAwayFromTheOtherVoices)
{
    struct Case {
        const char* name;
        std::vector<int> tails;      // of the voices on the row
        std::vector<int> steps;      // of each voice's note at tick 0 (-100: a rest)
        std::vector<int> stemTails;  // stem length of each voice's note
        std::vector<int> expected;   // steps afterwards
    } cases[] = {
        {"upper rest over a lower note", {1, -1}, {-100, 2}, {0, -70}, {6, 2}},
        {"lower rest under an upper note", {1, -1}, {8, -100}, {70, 0}, {8, 4}},
        {"upper rest over a free note with its stem up", {1, 0}, {-100, 5}, {0, 70}, {16, 5}},
        {"free rest under the upper note", {1, 0}, {8, -100}, {70, 0}, {8, 4}},
        {"lower rest under a free note with its stem down", {0, -1}, {6, -100}, {-70, 0}, {6, -5}},
        {"three voices, free rest between", {1, 0, -1}, {10, -100, 0}, {70, 0, -70}, {10, 5, 0}},
        {"no rest: nothing moves", {1, -1}, {8, 2}, {70, -70}, {8, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h(static_cast<int>(c.tails.size()));
        for (size_t v = 0; v < c.tails.size(); ++v) {
            Track* t = h.track(static_cast<int>(v));
            t->dan_no = 0;
            t->tail = static_cast<int8_t>(c.tails[v]);
            const bool rest = c.steps[v] == -100;
            // Rests start on step 6, so the expected step shows where they moved; -100 only marks
            // a rest in the table.
            Note* n = h.add(static_cast<int>(v), 0, 1920, 60, rest ? 6 : c.steps[v], rest ? kNoteRest : 0);
            // Stem lengths are set by hand because only PlaceVoiceRests runs here.
            n->tail = static_cast<int16_t>(c.stemTails[v]);
        }
        h.measures(1920);
        PlaceVoiceRests(&h.engine, 0);
        for (size_t v = 0; v < c.tails.size(); ++v)
            EXPECT_EQ(h.at(static_cast<int>(v), 0)->step, c.expected[v]) << v;
    }
}

TEST(VoiceRests, VoicesAreWalkedTogetherByTick)
{
    HandModel h(2);
    h.track(1)->dan_no = 0;
    h.track(0)->tail = 1;
    h.track(1)->tail = -1;
    h.add(0, 0, 960, 60, 9);
    Note* upperRest = h.add(0, 960, 960, 60, 6, kNoteRest);
    h.add(1, 0, 480, 60, 3);
    h.add(1, 480, 480, 60, 2);
    h.add(1, 960, 960, 60, 0);
    h.measures(1920);
    PlaceVoiceRests(&h.engine, 0);
    // Only the lower half note on step 0 overlaps the rest, giving 0 + 4; counting the earlier
    // quarter on step 3 would give 7.
    EXPECT_EQ(upperRest->step, 4);
}

} // namespace
