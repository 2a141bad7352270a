// Measures, track recalculation and the track cursor.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tonepad/model/model.h"
#include "trackbuild.h"

using namespace tonepad;
using tonepadtest::SongFixture;

namespace {

// The cursor's stops from a reset until the end: "index:tick:measure", with
// "r<n>" after the index while a same-measure return is pending.
std::string Walk(Model& m, TrackRecord* t, int mode, int maxSteps = 100)
{
    std::string out;
    m.ResetCursor(t);
    auto stop = [&]() {
        const TrackCursor& c = t->cursor;
        if (!out.empty())
            out += ' ';
        out += c.end ? std::string("end") : std::to_string(c.index);
        if (!c.end && c.returnIndex >= 0)
            out += 'r' + std::to_string(c.returnIndex);
        out += ':' + std::to_string(c.tick) + ':' + std::to_string(c.measure);
    };
    stop();
    for (int i = 0; i < maxSteps && !t->cursor.end; ++i) {
        m.StepCursor(t, mode);
        stop();
    }
    return out;
}

// The recalculation told step by step, for comparison: tie flags and
// same-measure links of a track given as events.
struct Literal {
    std::vector<SeqEvent> ev;

    int count() const { return static_cast<int>(ev.size()); }
    uint8_t kind(int i) const { return ev[static_cast<size_t>(i)].kind(); }

    std::vector<int32_t> table() const
    {
        std::vector<int32_t> t{0};
        for (int i = 0; i < count(); ++i) {
            if (kind(i) == 0xFC) {
                if (t.back() != i)
                    t.push_back(i);
                t.push_back(i + 1);
            } else if (kind(i) == 0xFD) {
                t.push_back(i + 1);
            }
        }
        return t;
    }

    int measures() const
    {
        int c = 1;
        for (int i = 0; i < count(); ++i) {
            uint8_t before = i == 0 ? 0xFD : kind(i - 1);
            if (kind(i) == 0xFD)
                c += 1;
            else if (kind(i) == 0xFC)
                c += (before == 0xFC || before == 0xFD) ? 1 : 2;
        }
        return c;
    }

    int32_t link(int i) const
    {
        std::vector<int32_t> tab = table();
        int c = measures();
        int32_t r = ev[static_cast<size_t>(i)].refMeasure();
        if (r >= 9998)
            return i; // parked: an empty measure
        if (r <= 0 || r > c)
            return 0;
        int32_t d = i;
        for (int hop = 0; hop < count(); ++hop) {
            if (r >= 9998)
                return d;
            if (r <= 0 || r > c)
                return 0;
            int32_t t = tab[static_cast<size_t>(r) - 1];
            if (t == d)
                return d;
            if (r >= 9998 || t >= count())
                return 0;
            if (kind(t) == 0xFC) {
                d = t;
                r = ev[static_cast<size_t>(t)].refMeasure();
                continue;
            }
            return t;
        }
        return d;
    }

    uint8_t tie(int i) const
    {
        const SeqEvent& e = ev[static_cast<size_t>(i)];
        if (e.step() >= e.gate())
            return 0;
        int64_t remaining = static_cast<int64_t>(e.gate()) - e.step();
        for (int j = i + 1; j < count(); ++j) {
            if (kind(j) == e.kind())
                return 1;
            if (kind(j) < 0xF0) {
                remaining -= ev[static_cast<size_t>(j)].step();
                if (remaining <= 0)
                    return 0;
            }
        }
        return 0;
    }
};

} // namespace

TEST(TonepadMeasures, LookupsAndPositions)
{
    SongFixture f;
    //                 0         1       2          3          4  5          6   7
    TrackRecord* t = f.build("N60:480:0 N62:0:0 C:EB:0:7:1 N64:240:0 FD N65:480:0 FC1 N67:480:0");
    Model& m = f.m;
    EXPECT_EQ(m.MeasureCount(t), 4);

    struct Find {
        int measure, n, index;
    };
    for (Find q : {Find{1, 1, 0}, Find{1, 2, 1}, Find{1, 3, 4}, Find{2, 1, 5}, Find{3, 1, 6}, Find{4, 1, 7},
                   Find{5, 1, 8}, Find{0, 1, 0}, Find{-3, 1, 0}, Find{2, 5, 6}})
        EXPECT_EQ(m.FindMeasureEvent(t, q.measure, q.n), q.index) << q.measure << "," << q.n;

    EXPECT_EQ(m.MeasureStart(t, 2), 5);
    EXPECT_EQ(m.MeasureStart(t, 3), 0); // the 0xFC repeats measure 1
    EXPECT_EQ(m.MeasureStart(t, 4), 7);

    struct Pos {
        int end, measure, number, tick, walked;
    };
    for (Pos q : {Pos{0, 1, 1, 0, 0}, Pos{1, 1, 2, 480, 480}, Pos{3, 1, 2, 480, 480}, Pos{4, 1, 3, 720, 720},
                  Pos{5, 2, 1, 0, 720}, Pos{6, 3, 1, 0, 1200}, Pos{7, 4, 1, 0, 1200}}) {
        int32_t measure = 99, number = 99, tick = 99;
        int32_t walked = m.PositionOf(t, q.end, 0, &measure, &number, &tick);
        EXPECT_EQ(measure, q.measure) << "end " << q.end;
        EXPECT_EQ(number, q.number) << "end " << q.end;
        EXPECT_EQ(tick, q.tick) << "end " << q.end;
        EXPECT_EQ(walked, q.walked) << "end " << q.end;
    }
    // Continuing from a known position.
    int32_t measure = 2, number = 1, tick = 0;
    EXPECT_EQ(m.PositionOf(t, 7, 5, &measure, &number, &tick), 480);
    EXPECT_EQ(measure, 4);
}

TEST(TonepadMeasures, MeasureStartFollowsReferencesAndGivesUpOnLoops)
{
    SongFixture f;
    Model& m = f.m;
    // Measures: 1 = [FD], 2 = [N60 FD], 3 = [FC2], 4 = [FC3], 5 = [FC6], 6 = [FC5].
    TrackRecord* t = f.build("FD N60:480:0 FD FC2 FC3 FC6 FC5");
    EXPECT_EQ(m.MeasureStart(t, 4), 1);
    EXPECT_EQ(m.MeasureStart(t, 5), -1);
    EXPECT_EQ(m.MeasureStart(nullptr, 1), -1);
}

TEST(TonepadRecalc, SameMeasureLinks)
{
    struct Case {
        const char* track;
        std::vector<int32_t> links; // of the 0xFC events, in order
    };
    const Case cases[] = {
        // Measure 0 and a measure past the last link to event 0.
        {"N60:480:0 FD FC0 FC9", {0, 0}},
        // A reference to a 0xFC measure follows the chain to its end.
        {"FD N60:480:0 FD FC2 FC3", {1, 1}},
        // A 0xFC that repeats its own measure links to itself.
        {"FD FC2", {1}},
        // Two that point at each other: the walk stops after event-count hops.
        {"FD FC3 FC2", {2, 1}},
        {"FD FC3 FC2 N60:480:0", {1, 2}},
        // A reference into a loop from outside it.
        {"FD FC3 FC2 FC2", {1, 2, 2}},
        // A parked reference (its measure was deleted) is not followed: it
        // links to itself, an empty measure, and so does one that names it.
        {"FD N60:480:0 FD FC9998 FC3", {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        SongFixture f;
        TrackRecord* t = f.build(c.track);
        f.m.RecalcTrack(t);
        std::vector<int32_t> links;
        for (int i = 0; i < t->eventCount; ++i)
            if (f.m.EventIfAny(t, i)->kind() == 0xFC)
                links.push_back(f.m.EventIfAny(t, i)->link());
        EXPECT_EQ(links, c.links);
    }
}

TEST(TonepadRecalc, TieFlags)
{
    struct Case {
        const char* track;
        std::vector<int> ties; // of every event, -1 for non-notes
    };
    const Case cases[] = {
        {"N60:240:480 N60:240:100", {1, 0}},
        // The other note uses up the remaining gate exactly: no tie.
        {"N60:240:480 N62:240:100 N60:240:100", {0, 0, 0}},
        {"N60:240:481 N62:240:100 N60:240:100", {1, 0, 0}},
        // Commands from 0xF0 up take no time; other commands do.
        {"N60:240:481 FD C:EB:240:7:100 N60:0:100", {1, -1, -1, 0}},
        {"N60:480:480 N60:480:100", {0, 0}},
        {"N60:0:100 N60:480:100", {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        SongFixture f;
        TrackRecord* t = f.build(c.track);
        for (int i = 0; i < t->eventCount; ++i)
            f.m.EventIfAny(t, i)->setTie(1); // stale flags are cleared
        f.m.RecalcTrack(t);
        std::vector<int> ties;
        for (int i = 0; i < t->eventCount; ++i) {
            const SeqEvent* e = f.m.EventIfAny(t, i);
            ties.push_back(IsNote(e->kind()) ? e->tie() : -1);
        }
        EXPECT_EQ(ties, c.ties);
    }
}

// Random tracks: links and tie flags agree with the recalculation told step
// by step (which looks ahead from every note and follows every chain).
TEST(TonepadRecalc, AgreesWithTheStepByStepRecalculation)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        SongFixture f;
        TrackRecord* t = f.track();
        Literal lit;
        int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            SeqEvent e;
            unsigned r = rng() % 10;
            if (r < 4) {
                e.setKind(static_cast<uint8_t>(60 + rng() % 3));
                e.setStep(static_cast<uint32_t>((rng() % 4) * 120));
                e.setGate(static_cast<uint16_t>(rng() % 700));
            } else if (r < 6) {
                e.setKind(0xFD);
            } else if (r < 9) {
                e.setKind(0xFC);
                e.setWide(static_cast<int32_t>(rng() % 30) - 3);
                e.setLink(-1);
            } else {
                e.setKind(0xEB);
                e.setStep(static_cast<uint32_t>((rng() % 3) * 60));
            }
            lit.ev.push_back(e);
        }
        tonepadtest::Fill(f.m, t, lit.ev);
        f.m.RecalcTrack(t);
        for (int i = 0; i < n; ++i) {
            const SeqEvent* e = f.m.EventIfAny(t, i);
            if (e->kind() == 0xFC) {
                ASSERT_EQ(e->link(), lit.link(i)) << "round " << round << " event " << i;
            }
            if (IsNote(e->kind())) {
                ASSERT_EQ(e->tie(), lit.tie(i)) << "round " << round << " event " << i;
            }
        }
        for (int mm = -1; mm <= lit.measures() + 2; ++mm) {
            // Up to event-count hops of FindMeasureEvent, as told.
            int32_t expect = -1, cur = mm;
            for (int hop = 0; hop < n; ++hop) {
                int32_t i = f.m.FindMeasureEvent(t, cur, 1);
                if (i >= n || lit.kind(i) != 0xFC) {
                    expect = i;
                    break;
                }
                cur = lit.ev[static_cast<size_t>(i)].refMeasure();
            }
            ASSERT_EQ(f.m.MeasureStart(t, mm), expect) << "round " << round << " measure " << mm;
        }
    }
}

TEST(TonepadCursor, WalksThroughRepeatsAndReferences)
{
    struct Case {
        const char* name;
        const char* track;
        int mode;
        const char* stops;
    };
    const Case cases[] = {
        {"plain measures", "N60:480:0 N62:480:0 FD N64:960:0 FD", 0, "0:0:1 1:480:1 3:960:2 end:1920:3"},
        // A repeated measure counts once: the measure number moves on after
        // the first pass only.
        {"repeat three times", "F9 N60:480:0 FD F8*3 N62:480:0 FD", 0,
         "0:0:1 1:0:1 1:480:2 1:960:2 4:1440:2 end:1920:3"},
        {"count 0 walked once", "F9 N60:480:0 FD F8*0 N62:480:0", 0, "0:0:1 1:0:1 4:480:2 end:960:2"},
        {"a repeat end without a start is skipped", "N60:480:0 F8*3 N62:480:0", 0, "0:0:1 2:480:1 end:960:1"},
        {"same measure plays measure 1 again", "N60:480:0 FD FC1 N62:480:0 FD", 0,
         "0:0:1 0r2:480:2 3:960:3 end:1440:4"},
        // A same-measure event right after a note also ends the open
        // measure: two measures pass, as the editor counts them.
        {"same measure after a note", "N60:480:0 FD N62:480:0 FC1 N64:480:0 FD", 0,
         "0:0:1 2:480:2 0r3:960:3 4:1440:4 end:1920:5"},
        {"an endless repeat with an empty body ends", "F9 F8*0 N60:480:0", 1, "0:0:1 2:0:1 end:480:1"},
        {"an endless repeat of no time ends", "F9 C:EB:0:7:100 F8*0 N60:480:0", 1,
         "0:0:1 1:0:1 3:0:1 end:480:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        TrackRecord* t = f.build(c.track);
        f.m.RecalcTrack(t); // resolves the links
        EXPECT_EQ(Walk(f.m, t, c.mode), c.stops);
    }
}

TEST(TonepadCursor, EndlessRepeatPlaysOnAndWalksOnce)
{
    SongFixture f;
    TrackRecord* t = f.build("F9 N60:480:0 FD F8*0 N62:480:0");
    Model& m = f.m;
    m.ResetCursor(t);
    for (int i = 0; i < 50; ++i)
        m.StepCursor(t, 1);
    EXPECT_FALSE(t->cursor.end);
    EXPECT_EQ(t->cursor.index, 1);
    EXPECT_EQ(t->cursor.tick, 49 * 480);
    EXPECT_EQ(t->cursor.measure, 2); // later passes are not counted
    m.RecalcTrack(t);
    EXPECT_EQ(t->length, 960);
}

TEST(TonepadCursor, RepeatStackHoldsFiveLevels)
{
    SongFixture f;
    // The sixth 0xF9 drops the outermost level, so its 0xF8 finds no level:
    // the note plays 2^5 times, not 2^6.
    TrackRecord* t = f.build("F9 F9 F9 F9 F9 F9 N60:10:0 F8*2 F8*2 F8*2 F8*2 F8*2 F8*2");
    f.m.RecalcTrack(t);
    EXPECT_EQ(t->length, 320);
    // Five levels are all used.
    TrackRecord* u = f.track();
    f.m.ClearTrack(*u);
    tonepadtest::Fill(f.m, u, tonepadtest::Events("F9 F9 F9 F9 F9 N60:10:0 F8*2 F8*2 F8*2 F8*2 F8*2"));
    f.m.RecalcTrack(u);
    EXPECT_EQ(u->length, 320);
    EXPECT_EQ(u->cursor.cut, 0);
}

// Repeats nested to astronomic lengths end the walk instead of hanging the
// load or edit that recalculates the track.
TEST(TonepadCursor, HugeNestedRepeatsCannotHang)
{
    struct Case {
        const char* name;
        const char* track;
        int mode;
    };
    const Case cases[] = {
        // The track time would pass what a tick can count.
        {"timed body", "F9 F9 F9 F9 F9 N60:480:0 F8*255 F8*255 F8*255 F8*255 F8*255 N62:480:0", 0},
        // No time at all: the walk's own limit.
        {"body of no time", "F9 F9 F9 F9 F9 N60:0:0 F8*255 F8*255 F8*255 F8*255 F8*255 N62:480:0", 0},
        // While playing, one step of the cursor has a limit.
        {"measures of no time while playing", "F9 F9 F9 F9 F9 FD F8*255 F8*255 F8*255 F8*255 F8*255 N62:480:0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        TrackRecord* t = f.build(c.track);
        Model& m = f.m;
        if (c.mode == 0) {
            m.RecalcTrack(t);
        } else {
            m.ResetCursor(t);
            for (int i = 0; i < 10 && !t->cursor.end; ++i)
                m.StepCursor(t, 1);
        }
        EXPECT_TRUE(t->cursor.end);
        EXPECT_EQ(t->cursor.cut, 1);
        EXPECT_GE(t->cursor.tick, 0);
    }
}

TEST(TonepadCursor, SeekAndTimeAtMeasure)
{
    SongFixture f;
    //                         0         1  2   3         4  5         6
    TrackRecord* t = f.build("N60:480:0 FD FC1 N62:480:0 FD N64:240:0 N65:240:0");
    Model& m = f.m;
    m.RecalcTrack(t);
    EXPECT_EQ(m.SeekCursor(t, 3), 960);
    EXPECT_EQ(m.SeekCursor(t, 6), 1680);
    // The 0xFC's own index is reached through the reference.
    EXPECT_EQ(m.SeekCursor(t, 2), 480);
    EXPECT_EQ(t->cursor.returnIndex, 2);
    EXPECT_EQ(m.SeekCursor(t, 0), 0);
    EXPECT_EQ(m.TimeAtMeasure(t, 4, 2), 1680);
    t->stepShift = -12;
    EXPECT_EQ(m.SeekCursor(t, 3), 948);
}

TEST(TonepadCursor, MeasureLengthsAndKeys)
{
    SongFixture f;
    Model& m = f.m;
    m.AddKeyChange(0, 0x01);
    TrackRecord* t = f.build("N60:480:0 F5-2 N62:240:0 FD N64:480:0 FD");
    m.RecalcTrack(t);
    EXPECT_EQ(m.EventIfAny(t, 3)->measureLength(), 720);
    EXPECT_EQ(m.EventIfAny(t, 5)->measureLength(), 480);
    EXPECT_EQ(m.EventIfAny(t, 1)->keyBefore(), 1);
    EXPECT_EQ(t->cursor.key, -2);
    EXPECT_EQ(t->length, 1200);
    EXPECT_EQ(t->countedEvents, 6);
    EXPECT_EQ(m.song.totalEvents, 6);

    // Measure 1 played again through a same-measure event that closes the
    // measure before it keeps its own length.
    m.ClearTrack(*t);
    tonepadtest::Fill(m, t, tonepadtest::Events("N60:480:0 FD N62:240:0 FC1 N64:480:0 FD"));
    m.RecalcTrack(t);
    EXPECT_EQ(m.EventIfAny(t, 1)->measureLength(), 480);
    EXPECT_EQ(m.EventIfAny(t, 5)->measureLength(), 480);
}

TEST(TonepadCursor, ChannelStateFlags)
{
    struct Case {
        const char* event;
        uint32_t flags;
        int bank, program, bend, pedal, modulation, volume, expression, pan;
    };
    const Case cases[] = {
        {"C:E1:0:5:9", kFlagProgram, 255, 5, 0, 0, 255, 255, 255, 64},
        {"C:E2:0:5:9", kFlagProgram | kFlagBank, 9, 5, 0, 0, 255, 255, 255, 64},
        {"C:E6:0:17:0", kFlagChannel, 255, 255, 0, 0, 255, 255, 255, 64},
        {"C:EB:0:0:3", kFlagBank, 3, 255, 0, 0, 255, 255, 255, 64},
        {"C:EB:0:1:20", kFlagModulation, 255, 255, 0, 0, 20, 255, 255, 64},
        {"C:EB:0:7:100", kFlagVolume, 255, 255, 0, 0, 255, 100, 255, 64},
        {"C:EB:0:10:0", kFlagPan, 255, 255, 0, 0, 255, 255, 255, 0},
        {"C:EB:0:11:90", kFlagExpression, 255, 255, 0, 0, 255, 255, 90, 64},
        {"C:EB:0:64:127", kFlagPedal, 255, 255, 0, 127, 255, 255, 255, 64},
        {"C:EB:0:91:40", 0, 255, 255, 0, 0, 255, 255, 255, 64},
        {"C:EC:0:42:0", kFlagProgram, 255, 42, 0, 0, 255, 255, 255, 64},
        {"W:EE:0:-200", kFlagBend, 255, 255, -200, 0, 255, 255, 255, 64},
        {"N60:480:400", 0, 255, 255, 0, 0, 255, 255, 255, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        SongFixture f;
        TrackRecord* t = f.track();
        f.m.ResetCursor(t);
        SeqEvent e = tonepadtest::Events(c.event).at(0);
        f.m.ApplyChannelState(t, e);
        const TrackCursor& cur = t->cursor;
        EXPECT_EQ(cur.flags, c.flags);
        EXPECT_EQ(cur.bank, c.bank);
        EXPECT_EQ(cur.program, c.program);
        EXPECT_EQ(cur.bend, c.bend);
        EXPECT_EQ(cur.pedal, c.pedal);
        EXPECT_EQ(cur.modulation, c.modulation);
        EXPECT_EQ(cur.volume, c.volume);
        EXPECT_EQ(cur.expression, c.expression);
        EXPECT_EQ(cur.pan, c.pan);

        // A track whose channel is OFF keeps no channel state.
        t->channel = 255;
        f.m.ResetCursor(t);
        f.m.ApplyChannelState(t, e);
        EXPECT_EQ(t->cursor.flags, 0u);
    }
}

TEST(TonepadCursor, CommandsStopTheCursorAndTheFirstEventSetsTheState)
{
    SongFixture f;
    TrackRecord* t = f.build("C:EC:0:5:0 N60:480:0 C:EB:0:7:90 N62:480:0");
    Model& m = f.m;
    m.ResetCursor(t);
    m.StepCursor(t, 1);
    EXPECT_EQ(t->cursor.program, 5);
    EXPECT_EQ(t->cursor.index, 1);
    m.StepCursor(t, 1);
    EXPECT_EQ(t->cursor.index, 2);
    EXPECT_EQ(t->cursor.volume, 90);
    EXPECT_EQ(t->cursor.tick, 480);
    EXPECT_EQ(t->cursor.flags & (kFlagProgram | kFlagVolume | kFlagTime), kFlagProgram | kFlagVolume | kFlagTime);
}
