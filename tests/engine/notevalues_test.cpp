// Measure preparation and note values: rests filling the gaps, notes cut
// into written values, tied values joined back, value tables.
#include "notefixture.h"
#include "stepfixture.h"

#include <gtest/gtest.h>

using steptest::HandModel;
using steptest::Values;

namespace {

struct N {
    int tick, len;
    int tie = 0;
    uint16_t flags = 0;
};

// Puts `notes` (all of key 60) on track 0 and gives the model the measures
// up to the end of the last.
void AddNotes(HandModel& h, const std::vector<N>& notes)
{
    int end = 0;
    for (const N& n : notes) {
        h.add(0, n.tick, n.len, 60, 0, n.flags, n.tie);
        end = std::max(end, n.tick + n.len);
    }
    h.measures(end);
}

// Prepares measures 0 .. measures - 1 of a one-track model and dumps them.
// (The rest after the song's last note runs a measure past the song; that
// piece is never prepared nor laid out, and is left out of the dump.)
std::string Prepared(HandModel& h, int measures)
{
    for (int m = 0; m < measures; ++m)
        PrepareMeasure(&h.engine, m, h.track(0));
    steptest::ExpectSound(&h.engine);
    const std::string all = Values(&h.engine, h.track(0));
    const std::string past = ' ' + std::to_string(measures) + ':';
    const size_t cut = all.find(past);
    return cut == std::string::npos ? all : all.substr(0, cut);
}

TEST(NoteValues, MeasurePreparationInFourFour)
{
    struct Case {
        const char* name;
        std::vector<N> notes;
        const char* prepared;
    } cases[] = {
        {"notes on beats 1 and 2: a half rest from beat 3", {{0, 480}, {480, 480}}, "0:0:0/24 0:1:0/24 0:2:0/48r"},
        {"a half rest on beat 2: two quarter rests", {{0, 480}, {1440, 480}}, "0:0:0/24 0:1:0/24r 0:2:0/24r 0:3:0/24"},
        {"a half note on beat 2 stays", {{0, 480}, {480, 960}, {1440, 480}}, "0:0:0/24 0:1:0/48 0:3:0/24"},
        {"a dotted quarter cut at beat 2 is joined back", {{0, 480}, {480, 240, -1}, {720, 240}, {960, 960}},
         "0:0:0/36 0:1:12/12 0:2:0/48"},
        {"tied quarters on beats 1 and 2: a half note", {{0, 480}, {480, 480, -1}, {960, 960}}, "0:0:0/48 0:2:0/48"},
        {"tied quarters on beats 2 and 3: a half note on beat 2", {{0, 480}, {480, 480}, {960, 480, -1}, {1440, 480}},
         "0:0:0/24 0:1:0/48 0:3:0/24"},
        {"tied quarters on beats 3 and 4: a half note", {{0, 960}, {960, 480}, {1440, 480, -1}}, "0:0:0/48 0:2:0/48"},
        {"a rest across the bar line is cut there", {{0, 480}, {2400, 480}}, "0:0:0/24 0:1:0/72r 1:0:0/24r 1:1:0/24 1:2:0/48r"},
        {"the song's last measure is filled", {{0, 480}}, "0:0:0/24 0:1:0/72r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h;
        AddNotes(h, c.notes);
        EXPECT_EQ(Prepared(h, GetMeasureCount(&h.engine)), c.prepared);
    }
}

TEST(NoteValues, CompoundMetreAndNoBeams)
{
    struct Case {
        const char* name;
        int numerator, denominator;
        int printMode;
        std::vector<N> notes;
        const char* prepared;
    } cases[] = {
        {"6/8: two tied dotted quarters make a dotted half", 6, 8, 66, {{0, 720}, {720, 720, -1}}, "0:0:0/72"},
        {"6/8: a half note is a dotted quarter and an eighth", 6, 8, 66, {{0, 960}, {960, 480}},
         "0:0:0/36 0:1:0/12~-1 0:1:12/24"},
        {"no beams: ties stay", 4, 4, 66 | 0x20, {{0, 480}, {480, 480, -1}, {960, 960}},
         "0:0:0/24 0:1:0/24~-1 0:2:0/48"},
        {"no beams: rests are cut only at bar lines", 4, 4, 66 | 0x20, {{0, 480}, {1440, 480}},
         "0:0:0/24 0:1:0/48r 0:3:0/24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h(1, c.numerator, c.denominator);
        h.settings().printMode = c.printMode;
        AddNotes(h, c.notes);
        EXPECT_EQ(Prepared(h, GetMeasureCount(&h.engine)), c.prepared);
    }
}

TEST(NoteValues, NoRestBeforeAPickup)
{
    for (int countIn : {0, 1}) {
        SCOPED_TRACE(countIn);
        HandModel h;
        h.settings().countIn = countIn;
        h.engine.earliestNote = 1440;
        h.add(0, 1440, 480, 60);
        h.add(0, 1920, 1920, 62);
        h.measures(3840);
        EXPECT_EQ(Prepared(h, 2), countIn ? "0:3:0/24 1:0:0/96" : "0:0:0/72r 0:3:0/24 1:0:0/96");
    }
}

TEST(NoteValues, TripletEighthWithTheRestsOfATripletQuarter)
{
    for (int correction : {1, 0}) {
        SCOPED_TRACE(correction);
        HandModel h;
        h.settings().lengthCorrection = correction;
        for (int tick : {0, 160, 320, 640, 800})
            h.add(0, tick, 160, 60, 0, kNoteTriplet);
        h.add(0, 960, 960, 62);
        h.measures(1920);
        const std::string prepared = Prepared(h, 1);
        if (correction) {
            EXPECT_EQ(prepared, "0:0:0/8 0:0:8/8 0:0:16/16 0:1:8/8 0:1:16/8 0:2:0/48");
            EXPECT_EQ(h.at(0, 2)->flags & (kNoteTriplet | kNoteStaccato), kNoteTriplet | kNoteStaccato);
        } else {
            EXPECT_EQ(prepared, "0:0:0/8 0:0:8/8 0:0:16/8 0:1:0/8r 0:1:8/8 0:1:16/8 0:2:0/48");
        }
    }
}

TEST(NoteValues, NextValueSplit)
{
    struct Case {
        const char* name;
        int numerator, denominator;
        int tick, len;
        uint16_t flags;
        int split;
    } cases[] = {
        {"a quarter on the beat: whole", 4, 4, 0, 480, 0, 480},
        {"a half note on beat 2: whole", 4, 4, 480, 960, 0, 1440},
        {"a half rest on beat 2: a quarter", 4, 4, 480, 960, kNoteRest, 960},
        {"a half rest on beat 3: whole", 4, 4, 960, 960, kNoteRest, 1920},
        {"a dotted quarter on beat 2: a quarter", 4, 4, 480, 720, 0, 960},
        {"a dotted quarter on beat 1: whole", 4, 4, 0, 720, 0, 720},
        {"a quarter from the second sixteenth: a dotted eighth", 4, 4, 120, 480, 0, 480},
        {"an eighth from the fourth sixteenth: a sixteenth", 4, 4, 360, 240, 0, 480},
        {"a quarter from the second eighth of beat 1: whole", 4, 4, 240, 480, 0, 720},
        {"a quarter from the second eighth of beat 2: an eighth", 4, 4, 720, 480, 0, 960},
        {"a whole note: whole", 4, 4, 0, 1920, 0, 1920},
        {"past the bar line: up to it", 4, 4, 960, 1920, 0, 1920},
        {"6/8: a half note is a dotted quarter", 6, 8, 0, 960, 0, 720},
        {"6/8: a dotted half on beat 1", 6, 8, 0, 1440, 0, 1440},
        {"triplet at unit 0 of an eighth and two triplet sixteenths", 4, 4, 0, 400, kNoteTriplet, 240},
        {"triplet across the beat: up to the next beat", 4, 4, 160, 640, kNoteTriplet, 480},
        {"a lone triplet-flagged quarter on the beat is plain again", 4, 4, 0, 480, kNoteTriplet, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h(1, c.numerator, c.denominator);
        Note* n = h.add(0, c.tick, c.len, 60, 0, c.flags);
        h.measures(3840);
        EXPECT_EQ(NextValueSplit(&h.engine, n), c.split);
    }
}

TEST(NoteValues, ADottedEighthOnTheSecondEighthOfSixEightAfterFourFour)
{
    // The written values are tried against the first beat of the song's
    // first measure: after a 4/4 measure a dotted eighth in 6/8 finds no
    // value ending on a table value and is taken whole.
    HandModel h;
    AddMeter(&h.engine, enginetest::MeterAt(1920, 6, 8, 1));
    Note* n = h.add(0, 1920 + 240, 360, 60);
    h.measures(1920 + 1440);
    EXPECT_EQ(NextValueSplit(&h.engine, n), 1920 + 240 + 360);
}

TEST(NoteValues, ValuesAfterAChangeOfMetreFollowTheMeasuresOwnBeat)
{
    // Each measure's values are tried against its own beat: eighths of 6/8
    // after 4/4 stay eighths (not tied 32nds), and 4/4 after 6/8 is cut as
    // 4/4 is anywhere.
    struct Case {
        const char* name;
        int firstNumerator, firstDenominator, numerator, denominator;
        int tick, len;  // from the start of the second measure
        int split;      // the same
    } cases[] = {
        {"6/8 after 4/4: the third eighth", 4, 4, 6, 8, 480, 240, 720},
        {"6/8 after 4/4: the sixth eighth", 4, 4, 6, 8, 1200, 240, 1440},
        {"6/8 after 4/4: a quarter on the fourth eighth", 4, 4, 6, 8, 720, 480, 1200},
        {"4/4 after 6/8: a quarter from the second eighth of beat 2", 6, 8, 4, 4, 720, 480, 960},
        {"4/4 after 6/8: a dotted quarter on beat 2", 6, 8, 4, 4, 480, 720, 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel h(1, c.firstNumerator, c.firstDenominator);
        const int second = 1920 * c.firstNumerator / c.firstDenominator;
        AddMeter(&h.engine, enginetest::MeterAt(second, c.numerator, c.denominator, 1));
        Note* n = h.add(0, second + c.tick, c.len, 60);
        h.measures(second + 1920);
        EXPECT_EQ(NextValueSplit(&h.engine, n), second + c.split);
    }
}

TEST(NoteValues, ValueTables)
{
    struct Case {
        int length32;
        bool rest;
        int type, level, stem;
        uint16_t flags;
    } cases[] = {
        {0, false, kGlyphGrace, 0, 1, 0},  {1, false, kGlyphFilled, 4, 1, 0},
        {3, false, kGlyphFilled, 3, 1, kNoteDotted}, {4, false, kGlyphFilled, 2, 1, 0},
        {8, false, kGlyphFilled, 1, 1, 0},  {12, false, kGlyphFilled, 1, 1, kNoteDotted},
        {16, false, kGlyphHalf, 1, 1, 0},   {24, false, kGlyphHalf, 1, 1, kNoteDotted},
        {32, false, kGlyphWhole, 0, 0, 0},  {48, false, kGlyphWhole, 0, 0, kNoteDotted},
        {300, false, kGlyphWhole, 0, 0, kNoteDotted},
        {1, true, 12, 0, 1, 0},  {2, true, 11, 0, 1, 0},   {6, true, 10, 0, 1, kNoteDotted},
        {8, true, 9, 0, 1, 0},   {16, true, 8, 0, 1, 0},   {24, true, 8, 0, 1, kNoteDotted},
        {32, true, 7, 0, 1, 0},  {300, true, 7, 0, 1, kNoteDotted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length32) + (c.rest ? " rest" : ""));
        const NoteValueRow& row = NoteValueFor(c.length32, c.rest);
        EXPECT_EQ(row.type, c.type);
        EXPECT_EQ(row.level, c.level);
        EXPECT_EQ(row.stem, c.stem);
        EXPECT_EQ(row.flags, c.flags);
    }
}

TEST(NoteValues, AssignNoteValues)
{
    HandModel h(2);
    h.track(1)->dan_no = -1;  // not printed: left alone
    Note* dotted = h.add(0, 0, 720, 60);
    Note* eighth = h.add(0, 720, 240, 60);
    Note* half = h.add(0, 960, 960, 60);
    Note* rest = h.add(0, 1920, 1920, 60, 0, kNoteRest);
    rest->tail = 0;
    Note* hidden = h.add(1, 0, 480, 60);
    Note* crash = h.add(0, 3840, 480, 49, 0, 0, 0, 10);
    Note* whole = h.add(0, 5760, 1920, 60);
    h.measures(7680);
    for (int m = 0; m < 4; ++m)
        AssignNoteValues(&h.engine, m);
    EXPECT_EQ(dotted->type, kGlyphFilled);
    EXPECT_EQ(dotted->flags, kNoteDotted);
    EXPECT_EQ(eighth->beamLevel, 2);
    EXPECT_EQ(half->type, kGlyphHalf);
    EXPECT_EQ(rest->type, 7);
    EXPECT_EQ(hidden->type, 0);
    EXPECT_EQ(crash->type, kGlyphDrumCymbal);  // a quarter on a cymbal's head
    EXPECT_EQ(whole->type, kGlyphWhole);
    EXPECT_EQ(whole->tail, 0);  // no stem
    EXPECT_EQ(dotted->tail, 70);
}

TEST(NoteValues, APieceShorterThanAThirtySecondGoesIntoTheNextNote)
{
    HandModel h;
    h.add(0, 0, 20, 60);
    Note* n = h.add(0, 20, 460, 60, 0, 0, -1);
    h.measures(1920);
    AssignNoteValues(&h.engine, 0);
    EXPECT_EQ(h.at(0, 0)->len, 0);
    EXPECT_EQ(n->len, 480);
    EXPECT_EQ(n->tick, 20);
    EXPECT_EQ(n->unit, 0);
    EXPECT_EQ(n->type, kGlyphFilled);
}

TEST(NoteLists, InsertNoteFromFindsThePlaceInsertNoteFinds)
{
    struct Case {
        const char* name;
        int from;  // index of the note the search starts at (-1: none)
        int tick;
    } cases[] = {
        {"from the head", 0, 100},
        {"from a note of the same start", 1, 100},
        {"from the start of the list's end", 3, 300},
        {"without a note", -1, 150},
        {"from a later note: a search from the head", 4, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dumps[2];
        int indexes[2];
        for (int way : {0, 1}) {
            HandModel h;
            for (int tick : {0, 100, 100, 200, 300})
                h.add(0, tick, 100, 60);
            h.at(0, 4)->tie = -2;  // 300 tied to a 100
            h.measures(1920);
            Note n{};
            n.tick = c.tick;
            n.len = 10;
            SetNotePosition(&h.engine, &n, n.tick);
            Note* from = c.from >= 0 ? h.at(0, c.from) : nullptr;
            indexes[way] = way ? InsertNoteFrom(&h.engine, h.track(0), from, c.from, &n)
                               : InsertNote(&h.engine, h.track(0), 0, &n);
            dumps[way] = enginetest::DumpNotes(h.track(0));
        }
        EXPECT_EQ(indexes[0], indexes[1]);
        EXPECT_EQ(dumps[0], dumps[1]);
    }
}

} // namespace

// Measures prepared window by window, each call going on where the last
// one left off (as the pagination does), come out as prepared in one walk.
TEST(NoteValues, PreparingInWindowsGoesOnWhereTheLastWindowLeftOff)
{
    auto build = [](HandModel& h) {
        // A note held over three bar lines, tied quarters across a bar line,
        // triplet eighths, dotted values, empty measures and a pickup-free
        // end: every step of the preparation has work in several windows.
        h.add(0, 0, 480, 60);
        h.add(0, 480, 7000, 62);
        h.add(0, 7680, 480, 64);
        h.add(0, 8160, 480, 64, 0, 0, -1);
        h.add(0, 8640, 160, 65);
        h.add(0, 8800, 160, 67);
        h.add(0, 8960, 160, 69);
        h.add(0, 9600, 720, 71);
        h.add(0, 10320, 240, 72);
        h.add(0, 19200, 1920, 60);
        h.add(0, 21600, 240, 62);
        h.measures(23040);
    };
    HandModel whole;
    build(whole);
    const int measures = GetMeasureCount(&whole.engine);
    ASSERT_GE(measures, 12);
    PrepareMeasures(&whole.engine, 0, measures - 1, whole.track(0));

    for (int size : {1, 2, 3, 5}) {
        SCOPED_TRACE(size);
        HandModel windows;
        build(windows);
        PrepareResume resume;
        for (int first = 0; first < measures; first += size)
            PrepareMeasures(&windows.engine, first, std::min(first + size, measures) - 1, windows.track(0), &resume);
        EXPECT_EQ(resume.next, measures);
        steptest::ExpectSound(&windows.engine);
        EXPECT_EQ(Values(&windows.engine, windows.track(0), true), Values(&whole.engine, whole.track(0), true));
    }
}

namespace {

struct Voice {
    int tick, len, count;
    uint16_t flags = 0;
};

// The cutting at values done note by note, each note's value class searched
// afresh (the walk the running state of SplitAtValues must agree with).
void SplitAtValuesPlainly(HandModel& h, int measure)
{
    Track* t = h.track(0);
    int index = 0;
    for (Note* n = t->notes; n; n = n->next, ++index) {
        if (n->measure > measure)
            break;
        if (n->measure != measure || n->len <= 0)
            continue;
        const long long split = NextValueSplit(&h.engine, n);
        if (split > n->tick && split < static_cast<long long>(n->tick) + n->len)
            SplitNote(&h.engine, t, index, n, static_cast<int>(split - n->tick));
    }
}

} // namespace

TEST(NoteValues, CuttingAChordAtValuesAgreesWithTheNoteByNoteWalk)
{
    // 420 ticks on the beat is cut at 360 as a plain value, kept whole as a
    // triplet one; 160 ticks is a triplet length, marked a triplet when its
    // turn comes, after which the rest of its beat's run counts as triplet.
    // The grace note at 479 belongs to beat 2 and parts the runs of beat 1.
    struct Case {
        const char* name;
        std::vector<Voice> voices;  // added in this order
    } cases[] = {
        {"a plain chord", {{0, 420, 300}}},
        {"a chord past the neighbour search's reach", {{0, 420, 4100}}},
        {"a triplet length halfway through the chord", {{0, 420, 150}, {0, 160, 1}, {0, 420, 150}}},
        {"a triplet length last in the chord", {{0, 420, 150}, {0, 160, 1}}},
        {"a marked triplet first in the chord", {{0, 420, 1, kNoteTriplet}, {0, 420, 150}}},
        {"a plain chord, then a triplet chord on beat 2", {{0, 420, 100}, {480, 160, 1}, {480, 420, 100}}},
        {"two runs of beat 1 parted by a grace note of beat 2",
         {{0, 420, 100}, {479, 0, 1}, {479, 61, 3}, {479, 61, 1, kNoteTriplet}}},
        {"cut pieces inside the beat, then a triplet", {{0, 300, 100}, {120, 160, 1}, {120, 300, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel fast, plain;
        for (HandModel* h : {&fast, &plain}) {
            int key = 0;
            for (const Voice& v : c.voices)
                for (int i = 0; i < v.count; ++i, ++key)
                    h->add(0, v.tick, v.len, 35 + key % 47, 0, v.flags);
            h->measures(1920);
        }
        SplitAtValues(&fast.engine, 0, fast.track(0));
        SplitAtValuesPlainly(plain, 0);
        const std::string expected = enginetest::DumpNotes(plain.track(0), true);
        EXPECT_EQ(enginetest::DumpNotes(fast.track(0), true), expected);
        EXPECT_EQ(Values(&fast.engine, fast.track(0)), Values(&plain.engine, plain.track(0)));
    }
}

namespace {

// The joining of tied values done the plain way: each note's partner found
// by stepping along its tie, its chord walked back for an untied member, and
// the note continuing it searched for after it, however far on (the walk the
// table of ties in MergeTiedValues must agree with).
void MergeTiedValuesPlainly(HandModel& h, int measure)
{
    Track* t = h.track(0);
    auto T = [&h](int k) { return static_cast<long long>(h.T(k)); };
    const long long nextFirstBeat = MeasureToTick(&h.engine, measure + 1, 1);
    int index = 0;
    for (Note* n = t->notes; n;) {
        if (n->measure > measure)
            break;
        Note* next = n->next;
        Note* p = n->measure == measure && n->len > 0 ? TiedBack(n) : nullptr;
        bool merge = false;
        if (p && p->measure == n->measure && p->pitch == n->pitch) {
            bool chordTied = true;
            for (Note* x = n->prev; x && x->tick == n->tick; x = x->prev)
                chordTied = chordTied && x->tie != 0;
            // Four-four only: the cases the tests below build.
            const bool odd = (n->beat & 1) != 0;
            auto is = [p, n](long long a, long long b) { return p->len == a && n->len == b; };
            if (chordTied && odd && p->beat + 1 == n->beat)
                merge = is(T(4), T(8)) || is(T(8), T(4)) || is(T(4), T(4)) || is(T(8), T(8));
            else if (chordTied && !odd && n->beat > p->beat)
                merge = is(T(4), T(4)) || is(T(2), T(4)) || is(T(2), T(2));
        }
        if (!merge) {
            n = next;
            ++index;
            continue;
        }
        p->len += n->len;
        Note* follower = nullptr;
        int d = 1;
        for (Note* q = n->next; q && q->tick <= nextFirstBeat; q = q->next, ++d) {
            if (q->tie == -d) {
                follower = q;
                break;
            }
        }
        const int followerTie = n->tie - d + 1;
        DeleteNote(&h.engine, t, index, n);
        if (follower)
            follower->tie = followerTie;
        n = next;
    }
}

} // namespace

TEST(NoteValues, JoiningTheTiedPiecesOfAChordAgreesWithTheNoteByNoteWalk)
{
    // A chord of quarters on beat 1, each tied on to a piece on beat 2 and
    // that piece to one on `later`: the pieces of beat 2 join their notes
    // into halves, and what continued them is tied to the halves. The
    // chords about 4096 members put a piece further from its note, and from
    // the piece continuing it, than any neighbour search reaches.
    struct Case {
        const char* name;
        int members;
        int later = 960;       // where the second pieces start
        int untied = -1;       // this member's piece is not tied (the chord after it is not joined)
        int short_ = -1;       // this member's piece is a dotted eighth (not joined)
        int twice = -1;        // a second note continues this member's piece
    } cases[] = {
        {"300 members", 300},
        {"4095 members", 4095},
        {"4097 members", 4097},
        {"4200 members", 4200},
        {"4200 members, one piece untied halfway", 4200, 960, 2100},
        {"4200 members, one piece that is not joined", 4200, 960, -1, 1000},
        {"4200 members, two notes continue one piece", 4200, 960, -1, -1, 10},
        {"4200 members, continued past the next measure's first beat", 4200, 2880},
        {"300 members, continued on the next measure's first beat", 300, 2400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandModel fast, plain;
        for (HandModel* h : {&fast, &plain}) {
            const int n = c.members;
            auto key = [](int k) { return 35 + k % 47; };
            for (int k = 0; k < n; ++k)
                h->add(0, 0, 480, key(k));
            for (int k = 0; k < n; ++k)
                h->add(0, 480, k == c.short_ ? 360 : 480, key(k), 0, 0, k == c.untied ? 0 : -n);
            const int extra = c.twice >= 0 ? 1 : 0;
            for (int k = 0; k < n; ++k)
                h->add(0, c.later, 480, key(k), 0, 0, -n);
            if (extra)
                h->add(0, c.later, 480, key(c.twice), 0, 0, -(2 * n - c.twice));
            h->measures(c.later + 480);
        }
        MergeTiedValues(&fast.engine, 0, fast.track(0));
        MergeTiedValuesPlainly(plain, 0);
        EXPECT_EQ(enginetest::DumpNotes(fast.track(0), true), enginetest::DumpNotes(plain.track(0), true));
        steptest::ExpectSound(&fast.engine);
    }
}

TEST(NoteValues, AJoinedPieceKeepsTheTiesAfterItThatLeadBackBeforeTheMeasure)
{
    // Measure 2 joins the quarter of beat 2 into the quarter before it; the
    // note after it, tied back to the whole note of measure 1 (before the
    // notes the walk of measure 2 looks at), and the notes of the next
    // measure tied back into measure 2 must keep their partners whether the
    // measures are prepared in one walk or one by one from the list's head
    // (those past the first beat of measure 3 too, where the search for a
    // note continuing a joined one ends).
    auto build = [](HandModel& h) {
        h.add(0, 0, 1920, 60);
        h.add(0, 1920, 480, 62);
        h.add(0, 2400, 480, 62, 0, 0, -1);
        h.add(0, 2400, 480, 60, 0, 0, -3);
        h.add(0, 2880, 960, 64);
        h.add(0, 3840, 480, 64, 0, 0, -1);
        h.add(0, 3840, 480, 62, 0, 0, -4);
        h.add(0, 4320, 480, 64, 0, 0, -2);
        h.add(0, 4320, 480, 60, 0, 0, -5);
        h.measures(4800);
    };
    HandModel walk, oneByOne;
    build(walk);
    build(oneByOne);
    PrepareMeasures(&walk.engine, 0, 2, walk.track(0));
    for (int m = 0; m <= 2; ++m)
        PrepareMeasure(&oneByOne.engine, m, oneByOne.track(0));
    steptest::ExpectSound(&walk.engine);
    EXPECT_EQ(Values(&walk.engine, walk.track(0), true), Values(&oneByOne.engine, oneByOne.track(0), true));
    EXPECT_EQ(enginetest::DumpNotes(walk.track(0), true), enginetest::DumpNotes(oneByOne.track(0), true));
}
