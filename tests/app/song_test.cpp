// The song model: positions, metres and keys, list operations, the rebuild.
#include "apptest.h"

#include "platform/msgbox.h"

#include <gtest/gtest.h>

using namespace apptest;

namespace {

TMETER* Meter(uint32_t tick, int num, int den)
{
    auto* m = new TMETER;
    m->tick = tick;
    m->numerator = num;
    m->denominator = den;
    return m;
}

TKEY* Key(uint32_t tick, int sharps, int minor = 0)
{
    auto* k = new TKEY;
    k->tick = tick;
    k->sharps = sharps;
    k->minor = minor;
    return k;
}

// A song at division 480 with the 4/4 at tick 0 that Rebuild starts with.
struct Song480 {
    TSONG song;
    Song480()
    {
        song.division = 480;
        song.Rebuild();
    }
};

TEVENT* Note(uint32_t tick, int key, int velocity, int channel = 0)
{
    return new TNOTEON(tick, static_cast<uint8_t>(velocity), static_cast<uint8_t>(key),
                       static_cast<uint8_t>(0x90 | channel));
}

TEVENT* EndOfTrack(uint32_t tick)
{
    return new TMETA(tick, 0, nullptr, 0x2F);
}

} // namespace

TEST(SongPositions, TicksToMeasureBeatTick)
{
    Song480 s;
    struct Case {
        uint32_t tick;
        int measure, beat, beatTick;
    } plain[] = {{0, 1, 0, 0}, {479, 1, 0, 479}, {1920, 2, 0, 0}, {2400, 2, 1, 0}, {1930, 2, 0, 10}};
    for (const Case& c : plain) {
        SongPosition p = s.song.TickToPosition(c.tick);
        EXPECT_EQ(p.measure, c.measure) << c.tick;
        EXPECT_EQ(p.beat, c.beat) << c.tick;
        EXPECT_EQ(p.beatTick, c.beatTick) << c.tick;
        EXPECT_EQ(p.meter, s.song.meters);
    }

    // 3/4 from tick 2000: one full bar of 4/4 before it, the 80 extra
    // ticks are not counted.
    ASSERT_TRUE(s.song.AddMeter(Meter(2000, 3, 4)));
    ASSERT_NE(s.song.meters->next, nullptr);
    EXPECT_EQ(s.song.meters->next->measureIndex, 1);
    SongPosition p = s.song.TickToPosition(2000);
    EXPECT_EQ(p.measure, 2);
    EXPECT_EQ(p.beat, 0);
    EXPECT_EQ(p.beatTick, 0);
    EXPECT_EQ(p.meter, s.song.meters->next);
    p = s.song.TickToPosition(2000 + 1440 + 500);
    EXPECT_EQ(p.measure, 3);
    EXPECT_EQ(p.beat, 1);
    EXPECT_EQ(p.beatTick, 20);

    // A second metre at the same tick replaces the first.
    ASSERT_TRUE(s.song.AddMeter(Meter(2000, 6, 8)));
    EXPECT_EQ(s.song.meters->next->numerator, 6);
    EXPECT_EQ(s.song.meters->next->denominator, 8);
    EXPECT_EQ(s.song.meters->next->next, nullptr);
}

TEST(SongPositions, PositionToTickInvertsTickToPosition)
{
    TSONG song;
    song.division = 96;
    song.Rebuild();
    // Metre changes on barlines: 4/4 x2, 3/4 x3, 6/8 x2, 5/4 ...
    ASSERT_TRUE(song.AddMeter(Meter(768, 3, 4)));
    ASSERT_TRUE(song.AddMeter(Meter(768 + 3 * 288, 6, 8)));
    ASSERT_TRUE(song.AddMeter(Meter(768 + 3 * 288 + 2 * 288, 5, 4)));
    ASSERT_TRUE(song.AddMeter(Meter(768 + 3 * 288 + 2 * 288 + 480, 7, 16)));
    EXPECT_EQ(song.meters->next->next->next->measureIndex, 7);
    for (uint32_t t = 0; t < 6000; t += 7) {
        SongPosition p = song.TickToPosition(t);
        ASSERT_EQ(song.PositionToTick(p.measure, p.beat, p.beatTick), t) << t;
    }
    EXPECT_EQ(song.PositionToTick(3, 0, 0), 768u);
    // Measure 100 lies in the 7/16 (index 8, from tick 2688, 168 a bar).
    EXPECT_EQ(song.PositionToTick(100, 0, 0), 2688u + 91u * 168);
}

TEST(SongPositions, UnusableMetresAndDivisionsDoNotDivideByZero)
{
    TSONG song;
    song.division = 480;
    song.Rebuild();
    EXPECT_FALSE(song.AddMeter(Meter(1920, 0, 4)));      // numerator 0
    EXPECT_FALSE(song.AddMeter(Meter(1920, 4, 4096)));   // 480 * 4 / 4096 = 0 ticks a beat
    EXPECT_FALSE(song.AddMeter(Meter(1920, 4, 0)));
    EXPECT_EQ(song.meters->next, nullptr);
    EXPECT_FALSE(song.MeterUsable(3, 31));
    EXPECT_TRUE(song.MeterUsable(3, 7));   // 15 ticks a beat
    EXPECT_FALSE(song.MeterUsable(3, 8));  // 7.5 ticks a beat: measures would come out short
    EXPECT_FALSE(song.MeterUsable(3, 11)); // 0 ticks a beat

    TSONG empty; // division 0
    empty.meters = Meter(0, 4, 4);
    SongPosition p = empty.TickToPosition(5000);
    EXPECT_EQ(p.measure, 1);
    EXPECT_EQ(empty.PositionToTick(9, 1, 0), 0u);
    EXPECT_FALSE(empty.AddMeter(Meter(10, 4, 4)));
}

TEST(SongKeys, IsInKeyAgainstEveryScale)
{
    // Tonic pitch class for -7 .. +7 sharps/flats, from C.
    const int tonic[15] = {11, 6, 1, 8, 3, 10, 5, 0, 7, 2, 9, 4, 11, 6, 1};
    const int major[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int sf = -7; sf <= 7; ++sf) {
        for (int minor = 0; minor <= 1; ++minor) {
            TSONG song;
            song.division = 480;
            song.AddKey(Key(0, sf, minor));
            for (int pc = 0; pc < 12; ++pc) {
                bool expected = false;
                for (int step : major)
                    expected |= (tonic[sf + 7] + step) % 12 == pc;
                TNOTEON n(100, 64, static_cast<uint8_t>(48 + pc), 0x90);
                EXPECT_EQ(song.IsInKey(&n), expected) << "sf " << sf << " pc " << pc;
            }
        }
    }

    TSONG song;
    song.division = 480;
    TNOTEON d(0, 64, 62, 0x90), aflat(0, 64, 68, 0x90), e(0, 64, 64, 0x90), a(0, 64, 69, 0x90);
    EXPECT_FALSE(song.IsInKey(&d)); // no key signature: every note is out
    song.AddKey(Key(0, -3));        // E flat major
    EXPECT_TRUE(song.IsInKey(&d));
    EXPECT_TRUE(song.IsInKey(&aflat));
    EXPECT_FALSE(song.IsInKey(&e));
    EXPECT_FALSE(song.IsInKey(&a));
    song.AddKey(Key(1000, 4)); // E major from tick 1000
    TNOTEOFF lateE(1000, 0, 64, 0x80);
    EXPECT_TRUE(song.IsInKey(&lateE));
    song.AddKey(Key(2000, 9)); // out of range: nothing is in
    TNOTEON lateC(2000, 64, 60, 0x90);
    EXPECT_FALSE(song.IsInKey(&lateC));
}

TEST(SongTracks, AddFindAndDeleteTracks)
{
    TSONG song;
    song.AddTrack("a");
    song.AddTrack("b");
    song.AddTrack("c");
    EXPECT_EQ(song.trackCount, 3);
    EXPECT_EQ(song.TrackAt(1)->name, "b");
    EXPECT_EQ(song.TrackAt(3), nullptr);
    EXPECT_EQ(song.TrackAt(-1), nullptr);
    song.DeleteTrack(1);
    EXPECT_EQ(song.trackCount, 2);
    EXPECT_EQ(song.TrackAt(1)->name, "c");
    song.DeleteTrack(5);
    EXPECT_EQ(song.trackCount, 2);
    // A track beyond the counted ones stays behind the new one.
    song.trackCount = 1;
    song.AddTrack("d");
    EXPECT_EQ(song.TrackAt(1)->name, "d");
    EXPECT_EQ(song.TrackAt(2)->name, "c");
    EXPECT_EQ(TTRACK(TTRACK::kNoName).name, "(no name)");
}

TEST(SongTracks, InsertEventKeepsTimeOrderAndTheEndLast)
{
    TTRACK t("t");
    TEVENT** tail = t.InsertAt(&t.events, Note(0, 60, 64));
    tail = t.InsertAt(tail, Note(480, 62, 64));
    t.InsertAt(tail, EndOfTrack(960));
    ASSERT_EQ(t.eventCount, 3);

    TEVENT* same = Note(480, 64, 64);
    t.InsertEvent(same); // behind the event of the same tick
    EXPECT_EQ(t.EventAt(2), same);
    TEVENT* atEnd = Note(960, 65, 64);
    t.InsertEvent(atEnd); // at the end's tick: before it
    EXPECT_EQ(t.EventAt(3), atEnd);
    EXPECT_TRUE(t.EventAt(4)->IsEndOfTrack());
    EXPECT_EQ(t.EventAt(4)->tick, 960u);
    TEVENT* late = Note(2000, 67, 64);
    t.InsertEvent(late); // past the end: the end moves to it and stays last
    EXPECT_EQ(t.EventAt(4), late);
    EXPECT_TRUE(t.EventAt(5)->IsEndOfTrack());
    EXPECT_EQ(t.EventAt(5)->tick, 2000u);
    EXPECT_EQ(t.eventCount, 6);
    EXPECT_EQ(t.EventAt(6), nullptr);

    t.MoveEvent(t.events, 1000);
    EXPECT_EQ(t.EventAt(3)->tick, 1000u);
    EXPECT_EQ(t.events->tick, 480u);

    TNOTEON stranger(0, 1, 1, 0x90);
    EXPECT_EQ(t.UnlinkEvent(&stranger), nullptr);
    t.DeleteEvent(&stranger); // not in the list: nothing happens
    t.MoveEvent(&stranger, 5);
    EXPECT_EQ(t.eventCount, 6);

    TEVENT* head = t.events;
    TEVENT* second = t.EventAt(1);
    EXPECT_EQ(t.UnlinkEvent(head), second);
    EXPECT_EQ(head->next, nullptr);
    EXPECT_EQ(t.eventCount, 5);
    delete head; // an unlinked event is the caller's
    t.DeleteEvent(second);
    EXPECT_EQ(t.eventCount, 4);
    EXPECT_EQ(t.NextEvent(nullptr), nullptr);
}

TEST(SongTracks, DestroyingAMillionEventsDoesNotRecurse)
{
    auto* t = new TTRACK("long");
    TEVENT** tail = &t->events;
    for (uint32_t i = 0; i < 1000000; ++i)
        tail = t->InsertAt(tail, Note(i, 60, i % 2 ? 0 : 64));
    EXPECT_EQ(t->eventCount, 1000000);
    delete t; // one event after the other; a recursive chain would overflow the stack

    NMOUSE* first = new NMOUSE(0, 0, 0);
    NMOUSE* last = first;
    for (uint32_t i = 1; i < 1000000; ++i)
        last = last->next = new NMOUSE(i, 1, 1);
    delete first;
}

TEST(SongEnd, CloseEndGoesToTheNextBarline)
{
    struct Case {
        uint32_t latest;
        uint32_t end;
    } cases[] = {{1920, 1920}, {1921, 3840}, {1900, 1920}, {0, 0}};
    for (const Case& c : cases) {
        Song480 s;
        TTRACK* a = s.song.AddTrack("a");
        a->InsertAt(&a->events, Note(0, 60, 64));
        a->InsertAt(&a->events->next, EndOfTrack(0));
        TTRACK* b = s.song.AddTrack("b");
        b->InsertAt(&b->events, Note(c.latest, 60, 0)); // no end of track
        TTRACK* empty = s.song.AddTrack("empty");
        EXPECT_EQ(s.song.CloseEnd(), c.end) << c.latest;
        EXPECT_EQ(a->eventCount, 2);
        EXPECT_EQ(a->LastEvent()->tick, c.end);
        ASSERT_EQ(b->eventCount, 2);
        EXPECT_TRUE(b->LastEvent()->IsEndOfTrack());
        EXPECT_EQ(b->LastEvent()->tick, c.end);
        EXPECT_EQ(b->LastEvent()->measure, s.song.TickToPosition(c.end).measure);
        EXPECT_EQ(empty->events, nullptr);
    }
}

TEST(SongRebuild, PairsNotesLikeTheForwardScan)
{
    Song480 s;
    TTRACK* t = s.song.AddTrack("t");
    TEVENT** tail = &t->events;
    TEVENT* first = Note(0, 60, 64);
    TEVENT* restruck = Note(100, 60, 64);
    TEVENT* off = new TNOTEOFF(200, 0, 60, 0x80);
    TEVENT* other = Note(50, 60, 64, 1); // another channel
    TEVENT* otherEnd = Note(300, 60, 0, 1);
    TEVENT* lone = Note(400, 61, 0);
    tail = t->InsertAt(tail, first);
    tail = t->InsertAt(tail, other);
    tail = t->InsertAt(tail, restruck);
    tail = t->InsertAt(tail, off);
    tail = t->InsertAt(tail, otherEnd);
    tail = t->InsertAt(tail, lone);
    t->InsertAt(tail, EndOfTrack(400));
    t->eventCount = 0; // Rebuild counts again
    s.song.Rebuild();

    EXPECT_EQ(t->eventCount, 7);
    // The re-struck note ends the sounding one and is not paired as a start;
    // the note-off stays unpaired.
    EXPECT_EQ(static_cast<TNOTEON*>(first)->partner, restruck);
    EXPECT_EQ(static_cast<TNOTEON*>(restruck)->partner, first);
    EXPECT_EQ(static_cast<TNOTEOFF*>(off)->partner, nullptr);
    EXPECT_EQ(static_cast<TNOTEON*>(other)->partner, otherEnd);
    EXPECT_EQ(static_cast<TNOTEON*>(otherEnd)->partner, other);
    EXPECT_EQ(static_cast<TNOTEON*>(lone)->partner, nullptr);
    EXPECT_EQ(static_cast<TNOTEON*>(first)->Length(), 100u);
    EXPECT_EQ(static_cast<TNOTEON*>(restruck)->Length(), 0u); // its partner lies before it

    // Deleting the end of a pair and rebuilding pairs the start anew.
    t->DeleteEvent(restruck);
    s.song.Rebuild();
    EXPECT_EQ(static_cast<TNOTEON*>(first)->partner, off);
}

TEST(SongRebuild, MetresKeysAndPositionsFromEveryTrack)
{
    TSONG song;
    song.division = 480;
    // Track 0 holds notes only; the metres and the key live in track 1.
    TTRACK* notes = song.AddTrack("notes");
    notes->InsertAt(&notes->events, Note(1920 + 1440, 60, 64));
    TTRACK* cond = song.AddTrack("cond");
    const uint8_t threeFour[4] = {3, 2, 24, 8};
    const uint8_t bad[4] = {4, 12, 24, 8};   // 4/4096: refused
    const uint8_t gMajor[2] = {1, 0};
    TEVENT** tail = &cond->events;
    tail = cond->InsertAt(tail, MakeMeta(1920, 0x58, 4, threeFour));
    tail = cond->InsertAt(tail, MakeMeta(1920, 0x59, 2, gMajor));
    cond->InsertAt(tail, MakeMeta(3840, 0x58, 4, bad));
    song.Rebuild();

    ASSERT_NE(song.meters, nullptr);
    ASSERT_NE(song.meters->next, nullptr);
    EXPECT_EQ(song.meters->next->numerator, 3);
    EXPECT_EQ(song.meters->next->next, nullptr);
    ASSERT_NE(song.keys, nullptr);
    EXPECT_EQ(song.keys->sharps, 1);
    EXPECT_EQ(song.keys->tick, 1920u);
    // The note in track 0 is placed with the metre of track 1.
    EXPECT_EQ(notes->events->measure, 3);
    EXPECT_EQ(notes->events->beat, 0);
    EXPECT_EQ(cond->eventCount, 3);
}

TEST(SongRebuild, OverLongMetaIsToldOncePerRebuild)
{
    platform::ScriptedMessages msgs;
    Song480 s;
    TTRACK* t = s.song.AddTrack("t");
    std::string text(512, 'x');
    TEVENT** tail = &t->events;
    // Stored length of a text meta = text + 1: 511 letters are still fine.
    tail = t->InsertAt(tail, MakeMeta(0, 0x01, 511, reinterpret_cast<const uint8_t*>(text.data())));
    s.song.Rebuild();
    EXPECT_TRUE(msgs.shown().empty());

    tail = t->InsertAt(tail, MakeMeta(0, 0x01, 512, reinterpret_cast<const uint8_t*>(text.data())));
    t->InsertAt(tail, MakeMeta(0, 0x7F, 600, reinterpret_cast<const uint8_t*>(std::string(600, 'y').data())));
    s.song.Rebuild();
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].text, "513");
    EXPECT_EQ(msgs.shown()[0].caption, "Too Long Text");
    EXPECT_EQ(t->eventCount, 3); // the events stay
}

TEST(SongTime, MillisecondsToTicksAndTaps)
{
    TSONG song;
    song.division = 480;
    song.tempo = 120;
    EXPECT_EQ(song.MsToTicks(1000), 960);
    EXPECT_EQ(song.MsToTicks(499), 479); // ((499 * 120) / 60 * 480) / 1000
    EXPECT_EQ(song.MsToTicks(36000000), 34560000); // ten hours: no overflow

    static int64_t now = 0;
    TSONG::Clock saved = TSONG::clock;
    TSONG::clock = [] { return now; };
    song.sampleFrom = 480;
    song.sampleTo = 1920;
    now = 400; // tick 384: before the window
    EXPECT_EQ(song.RecordTap(1, 1), nullptr);
    now = 1500; // tick 1440
    NMOUSE* a = song.RecordTap(10, 20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->tick, 1440u);
    now = 600; // tick 576, goes in front
    NMOUSE* b = song.RecordTap(30, 40);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(song.samples, b);
    EXPECT_EQ(b->next, a);
    now = 2100; // tick 2016: behind the window
    EXPECT_EQ(song.RecordTap(1, 1), nullptr);
    TSONG::clock = saved;
}

namespace {

// "tick:hex" of every event of a track.
std::vector<std::string> Lines(const TTRACK* t)
{
    std::vector<std::string> out;
    for (TEVENT* e = t->events; e; e = e->next)
        out.push_back(std::to_string(e->tick) + ":" + Hex(*e));
    return out;
}

// A track of bar-long notes C, D, E at division 480 (4/4), with a note that
// sounds across the first barline, and a marker at each bar.
TTRACK* ThreeBars(TSONG& song)
{
    song.division = 480;
    TTRACK* t = song.AddTrack("t");
    auto marker = [](uint32_t tick, char c) {
        return MakeMeta(tick, 0x06, 1, reinterpret_cast<const uint8_t*>(&c));
    };
    TEVENT** tail = &t->events;
    tail = t->InsertAt(tail, marker(0, 'A'));
    tail = t->InsertAt(tail, Note(0, 60, 64));
    tail = t->InsertAt(tail, Note(960, 67, 64)); // G from the middle of bar 1 into bar 2
    tail = t->InsertAt(tail, Note(1900, 60, 0));
    tail = t->InsertAt(tail, marker(1920, 'B'));
    tail = t->InsertAt(tail, Note(1920, 62, 64));
    tail = t->InsertAt(tail, Note(2400, 67, 0));
    tail = t->InsertAt(tail, Note(3820, 62, 0));
    tail = t->InsertAt(tail, marker(3840, 'C'));
    tail = t->InsertAt(tail, Note(3840, 64, 64));
    tail = t->InsertAt(tail, Note(5740, 64, 0));
    t->InsertAt(tail, EndOfTrack(5760));
    song.Rebuild();
    return t;
}

} // namespace

TEST(SongRanges, InsertTimeRepeatsASection)
{
    TSONG song;
    TTRACK* t = ThreeBars(song);
    song.InsertTime(1920, 3840); // repeat bar 2
    song.Rebuild();
    EXPECT_EQ(Lines(t), (std::vector<std::string>{
                            "0:FF 06 01 41", "0:90 3C 40", "960:90 43 40", "1900:90 3C 00",
                            "1920:FF 06 01 42", "1920:90 3E 40", "2400:90 43 00", "3820:90 3E 00",
                            "3840:FF 06 01 42", "3840:90 3E 40", "5740:90 3E 00",  // the copy
                            "5760:FF 06 01 43", "5760:90 40 40", "7660:90 40 00", "7680:FF 2F 00"}));
    EXPECT_EQ(t->eventCount, 15);
    EXPECT_EQ(static_cast<TNOTEON*>(t->EventAt(9))->partner, t->EventAt(10));
}

TEST(SongRanges, MoveTimeExchangesSections)
{
    TSONG song;
    TTRACK* t = ThreeBars(song);
    song.MoveTime(1920, 3840, 5760); // bar 2 behind bar 3
    song.Rebuild();
    EXPECT_EQ(Lines(t), (std::vector<std::string>{
                            "0:FF 06 01 41", "0:90 3C 40", "960:90 43 40", "1900:90 3C 00",
                            "1920:FF 06 01 43", "1920:90 40 40", "2400:90 43 00", "3820:90 40 00",
                            "3840:FF 06 01 42", "3840:90 3E 40", "5740:90 3E 00", "5760:FF 2F 00"}));

    TSONG back;
    TTRACK* b = ThreeBars(back);
    back.MoveTime(3840, -1, 0); // the last bar to the front; the end is CloseEnd's
    back.Rebuild();
    EXPECT_EQ(Lines(b).front(), "0:FF 06 01 43");
    EXPECT_EQ(Lines(b)[1], "0:90 40 40");
    EXPECT_EQ(Lines(b)[2], "1900:90 40 00");
    EXPECT_EQ(Lines(b).back(), "5760:FF 2F 00");
    EXPECT_EQ(b->eventCount, 12);

    std::vector<std::string> before = Lines(t);
    song.MoveTime(1920, 3840, 2000); // a destination inside the section: nothing
    EXPECT_EQ(Lines(t), before);
}

TEST(SongRanges, ResortIsStableAndKeepsTheEndLast)
{
    TTRACK t("t");
    TEVENT** tail = &t.events;
    tail = t.InsertAt(tail, Note(500, 1, 64));
    tail = t.InsertAt(tail, EndOfTrack(300));
    tail = t.InsertAt(tail, Note(100, 2, 64));
    tail = t.InsertAt(tail, Note(500, 3, 64));
    t.InsertAt(tail, Note(100, 4, 64));
    t.Resort();
    EXPECT_EQ(Lines(&t), (std::vector<std::string>{"100:90 02 40", "100:90 04 40", "500:90 01 40", "500:90 03 40",
                                                   "500:FF 2F 00"}));
    EXPECT_EQ(t.eventCount, 5);
}
