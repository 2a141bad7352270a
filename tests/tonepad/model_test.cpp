// Song and track model: song clear, tracks, events in pooled blocks, attached
// bytes, lists.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tonepad/model/model.h"
#include "trackbuild.h"

using namespace tonepad;
using tonepadtest::SongFixture;

namespace {

// An event that says where it came from: its step is its serial number.
SeqEvent Marked(uint32_t serial)
{
    // The kind is kept below 128 and the gate takes the low 16 bits of the serial, so every marked
    // event differs from the others by its step.
    SeqEvent e;
    e.setKind(static_cast<uint8_t>(serial % 128));
    e.setStep(serial);
    e.setGate(static_cast<uint16_t>(serial));
    e.setVelocity(100);
    return e;
}

// Rounds up to whole blocks. With the 1170-event blocks that the cases below assume, a count of
// 1170 needs 1 block and 1171 needs (1170 / 1170) + 1 = 2.
int BlocksFor(int count)
{
    return count <= 0 ? 0 : (count - 1) / kEventsPerBlock + 1;
}

// The track's events and blocks agree with a plain vector of events.
void ExpectTrackIs(Model& m, TrackRecord* t, const std::vector<SeqEvent>& ref)
{
    // The count must match before any event is compared, so a wrong count is reported once and not
    // as a run of bad events.
    ASSERT_EQ(t->eventCount, static_cast<int32_t>(ref.size()));
    for (int32_t i = 0; i < t->eventCount; ++i) {
        SeqEvent* e = m.EventIfAny(t, i);
        ASSERT_NE(e, nullptr) << "event " << i << " has no storage";
        ASSERT_EQ(*e, ref[static_cast<size_t>(i)]) << "event " << i;
    }
    // A slot holds a block exactly when the count needs it, so a track keeps no spare block beyond
    // its last used one and has no gap before it.
    for (int s = 0; s < kBlockSlots; ++s)
        EXPECT_EQ(t->slots[static_cast<size_t>(s)] != nullptr, s < BlocksFor(t->eventCount)) << "slot " << s;
}

// The value InsertEvents writes into the positions it opens, which the reference vector copies to
// stay in step with the track.
SeqEvent FreeEvent()
{
    SeqEvent e;
    e.makeFree();
    return e;
}

} // namespace

TEST(TonepadSong, ClearTo36TracksGivesThePortAndChannelLayout)
{
    Model m;
    m.song.timeBase = 96; // a song clear keeps the time base
    // The SMPTE setting is kept across the clear, just like the time base.
    m.song.smpte[1] = 7;
    m.ClearSong(36);
    ASSERT_EQ(m.TrackCount(), 36);
    for (int i = 0; i < 36; ++i) {
        TrackRecord* t = m.TrackByIndex(i);
        // Tracks 0 to 17 go to port 0 and 18 to 35 to port 1. In each group the 17th and 18th
        // tracks get channel 255, which is off, and the tenth (index 9 or 27) is a rhythm track
        // with key shift off.
        int expectPort = i < 18 ? 0 : 1;
        int ch = i % 18;
        int expectChannel = ch >= 16 ? 255 : ch;
        bool rhythm = (i == 9 || i == 27);
        EXPECT_EQ(t->port, expectPort) << "track " << i + 1;
        EXPECT_EQ(t->channel, expectChannel) << "track " << i + 1;
        EXPECT_EQ(t->rhythmFlag, rhythm ? 0x80 : 0) << "track " << i + 1;
        EXPECT_EQ(t->keyShiftOn, rhythm ? 0u : 1u) << "track " << i + 1;
        EXPECT_EQ(std::string(t->memo), std::string(36, ' '));
    }
    ASSERT_EQ(m.song.keys.size(), 1u);
    EXPECT_EQ(m.song.keys[0].sharps, 0);
    EXPECT_EQ(m.song.keys[0].minor, 0);
    EXPECT_EQ(m.song.keys[0].time, 0u);
    ASSERT_EQ(m.song.metres.size(), 1u);
    EXPECT_EQ(m.song.metres[0].numerator, 4);
    EXPECT_EQ(m.song.metres[0].denominator, 4);
    EXPECT_EQ(m.song.songTempo, 120);
    EXPECT_EQ(m.song.currentTempo, 120);
    EXPECT_EQ(m.song.tempoFactor, 64);
    EXPECT_EQ(m.song.timeBase, 96);
    EXPECT_EQ(m.song.smpte[1], 7);
    EXPECT_EQ(std::string(m.song.title), std::string(64, ' '));
    EXPECT_STREQ(m.song.headerText, "SCORVEX for WINDOWS V7 or later");
    EXPECT_EQ(std::string(m.song.secondText), std::string(62, ' '));
    EXPECT_EQ(std::string(m.song.memo[11]), std::string(30, ' '));
    EXPECT_EQ(m.song.busBlock[15], 0x40);
    EXPECT_EQ(std::string(m.song.rhythmNames[0].name, 14), "HandClap      ");
}

TEST(TonepadSong, ClearToNoTracksEmptiesListsAndReturnsEveryBlock)
{
    SongFixture f;
    Model& m = f.m;
    m.ClearSong(36);
    TrackRecord* t = m.TrackByIndex(3);
    // 3000 events need three blocks.
    std::vector<SeqEvent> events(3000, Marked(1));
    tonepadtest::Fill(m, t, events);
    // EventAt on an empty track makes its first event, which takes a fourth block, so four blocks
    // are in use.
    SeqEvent* comment = m.EventAt(m.TrackByIndex(5), 0);
    comment->setKind(kKindComment);
    ASSERT_TRUE(m.AttachBytes(*comment, {'h', 'i', 0}));
    EXPECT_EQ(m.pool.UsedBlockCount(), 4);

    // Clearing to no tracks must also empty the key and metre lists, return all four blocks, and
    // free the attached bytes.
    m.ClearSong(0);
    EXPECT_EQ(m.TrackCount(), 0);
    EXPECT_TRUE(m.song.keys.empty());
    EXPECT_TRUE(m.song.metres.empty());
    EXPECT_EQ(m.song.totalEvents, 0);
    EXPECT_EQ(m.pool.UsedBlockCount(), 0);
    EXPECT_EQ(m.attachments.LiveCount(), 0u);
}

TEST(TonepadSong, TrackLimitAndRemoval)
{
    Model m;
    m.ClearSong(0);
    // Adding 60 and then 60 more stops at kMaxTracks; an index at or past that limit finds no
    // track.
    m.AddTracks(60);
    m.AddTracks(60);
    EXPECT_EQ(m.TrackCount(), kMaxTracks);
    EXPECT_EQ(m.TrackByIndex(99), nullptr);
    // A negative index is clamped to the first track.
    EXPECT_EQ(m.TrackByIndex(-4), m.TrackByIndex(0));

    TrackRecord* third = m.TrackByIndex(2);
    tonepadtest::Fill(m, third, tonepadtest::Events("N60:480:400 FD"));
    m.RecalcTrack(third);
    EXPECT_EQ(m.song.totalEvents, 2);

    // Past the last track only the copy buffer is freed.
    tonepadtest::Fill(m, m.song.copyBuffer.get(), tonepadtest::Events("N1:1:1"));
    // 200 is past the last track, so only the copy buffer's events are freed and the track count
    // stays the same.
    m.RemoveTrack(200);
    EXPECT_EQ(m.TrackCount(), kMaxTracks);
    ASSERT_NE(m.song.copyBuffer, nullptr);
    EXPECT_EQ(m.song.copyBuffer->eventCount, 0);

    // Removing track 2 turns its record into the new copy buffer; its events leave the song total,
    // and a different track takes index 2.
    m.RemoveTrack(2);
    EXPECT_EQ(m.TrackCount(), kMaxTracks - 1);
    EXPECT_EQ(m.song.copyBuffer.get(), third);
    EXPECT_EQ(m.song.totalEvents, 0);
    EXPECT_NE(m.TrackByIndex(2), third);
}

// Inserting and deleting across block ends, against a plain vector.
TEST(TonepadEvents, InsertAndDeleteAcrossBlockEnds)
{
    struct Case {
        const char* name;
        int start; // events in the track first
        bool insert;
        // The index where the insert or delete begins.
        int position;
        // The number of events to insert or delete.
        int k;
    };
    const Case cases[] = {
        {"insert at the end of the first block", 1169, true, 1169, 1},
        {"insert opens the second block", 1170, true, 1170, 1},
        {"insert before a block end moves one over it", 1170, true, 1169, 1},
        {"insert in the middle spanning blocks", 2500, true, 1000, 1500},
        {"insert at the front of three blocks", 3000, true, 0, 3},
        {"insert fills the track to the limit", 29000, true, 14000, 250},
        {"delete across a block end", 2500, false, 1100, 200},
        {"delete the tail returns blocks", 3600, false, 1170, 2430},
        {"delete everything", 2341, false, 0, 2341},
        {"delete runs past the end (clamped)", 1300, false, 1200, 5000},
        {"delete at a negative position does nothing", 100, false, -5, 3},
        {"insert at a position past the end appends", 10, true, 400, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        TrackRecord* t = f.track();
        std::vector<SeqEvent> ref;
        for (int i = 0; i < c.start; ++i)
            ref.push_back(Marked(static_cast<uint32_t>(i)));
        tonepadtest::Fill(f.m, t, ref);
        ExpectTrackIs(f.m, t, ref);
        if (c.insert) {
            ASSERT_EQ(f.m.InsertEvents(t, c.position, c.k), 0);
            // The model clamps the insert position, so a position past the end appends and a
            // negative one inserts at the front.
            int p = std::clamp(c.position, 0, c.start);
            ref.insert(ref.begin() + p, static_cast<size_t>(c.k), FreeEvent());
        } else {
            f.m.DeleteEvents(t, c.position, c.k);
            // A delete that starts before 0 or at the end changes nothing. A count that runs past
            // the end is cut: 1300 events, from 1200, deleting 5000, removes 100.
            if (c.position >= 0 && c.position < c.start) {
                int k = std::min(c.k, c.start - c.position);
                ref.erase(ref.begin() + c.position, ref.begin() + c.position + k);
            }
        }
        ExpectTrackIs(f.m, t, ref);
        // Blocks in use must equal the blocks the final count needs, so neither an insert nor a
        // delete leaks a block.
        EXPECT_EQ(f.m.pool.UsedBlockCount(), BlocksFor(t->eventCount));
        EXPECT_TRUE(f.notices.empty());
    }
}

TEST(TonepadEvents, TheTrackHoldsAtMost29250Events)
{
    SongFixture f;
    TrackRecord* t = f.track();
    // Inserting 29249 events and then making the event at index 29249 through EventAt brings the
    // track to exactly 29250.
    ASSERT_EQ(f.m.InsertEvents(t, 0, kMaxTrackEvents - 1), 0);
    ASSERT_NE(f.m.EventAt(t, kMaxTrackEvents - 1), nullptr); // the 29250th
    EXPECT_TRUE(f.notices.empty());
    // Each call past the limit fails and shows Off Limit: the EventAt here, the insert and the
    // huge index, three notices in all.
    EXPECT_EQ(f.m.EventAt(t, kMaxTrackEvents), nullptr); // the 29251st
    EXPECT_EQ(f.m.InsertEvents(t, 5, 1), -1);
    EXPECT_EQ(f.m.EventAt(t, 1 << 30), nullptr);
    EXPECT_EQ(f.notices, (std::vector<std::string>{"Off Limit", "Off Limit", "Off Limit"}));
    EXPECT_EQ(t->eventCount, kMaxTrackEvents);
    // A full track uses every block slot.
    EXPECT_EQ(f.m.pool.UsedBlockCount(), kBlockSlots);
    EXPECT_EQ(f.m.EventAt(t, -1), nullptr);
}

// When the pool can give no more blocks, an insert changes nothing: no event
// is counted that has no storage, and blocks taken on the way go back.
TEST(TonepadEvents, AnInsertThatRunsOutOfBlocksChangesNothing)
{
    SongFixture f;
    Model& m = f.m;
    // The pool can give only 3 blocks; tracks a and b take one each, so one remains.
    m.pool.SetBlockLimit(3);
    TrackRecord* a = f.track();
    m.AddTracks(1);
    TrackRecord* b = m.TrackByIndex(1);
    std::vector<SeqEvent> ref;
    for (int i = 0; i < 1000; ++i)
        ref.push_back(Marked(static_cast<uint32_t>(i)));
    tonepadtest::Fill(m, a, ref);
    tonepadtest::Fill(m, b, tonepadtest::Events("N60:480:400"));
    ASSERT_EQ(m.pool.UsedBlockCount(), 2);

    // Needs slots 0-3 of track a: one more block could be had, two not.
    EXPECT_EQ(m.InsertEvents(a, 10, 3000), -1);
    ExpectTrackIs(m, a, ref);
    EXPECT_EQ(m.pool.UsedBlockCount(), 2);
    EXPECT_EQ(m.pool.FreeBlockCount(), 1);

    // Appending past the last block that can be had: null, nothing counted.
    EXPECT_NE(m.EventAt(a, 2339), nullptr); // uses the third block
    EXPECT_EQ(m.EventAt(a, 2340), nullptr);
    EXPECT_EQ(a->eventCount, 2340);
    EXPECT_NE(m.EventIfAny(a, 2339), nullptr);
    m.RecalcTrack(a); // walks every counted event
    EXPECT_TRUE(f.notices.empty());

    // Deleting gives blocks back and inserting works again.
    m.DeleteEvents(a, 1000, 1340);
    EXPECT_EQ(m.pool.UsedBlockCount(), 2);
    // 2170 events need two blocks, which together with b's block is the limit of 3.
    EXPECT_EQ(m.InsertEvents(a, 0, 1170), 0);
    EXPECT_EQ(a->eventCount, 2170);
}

// Random inserts and deletes on several tracks agree with plain vectors, and
// the blocks in use are exactly those the tracks need.
TEST(TonepadEvents, RandomEditsAgreeWithAPlainVector)
{
    SongFixture f;
    Model& m = f.m;
    m.AddTracks(2);
    std::vector<std::vector<SeqEvent>> ref(3);
    // The fixed seed makes every run use the same edits.
    std::mt19937 rng(12);
    uint32_t serial = 0;
    for (int round = 0; round < 400; ++round) {
        size_t ti = rng() % 3;
        TrackRecord* t = m.TrackByIndex(static_cast<int>(ti));
        auto& r = ref[ti];
        int count = static_cast<int>(r.size());
        // Two rounds in three insert and the rest delete; a delete on an empty track does nothing.
        if (rng() % 3 != 0) {
            int k = 1 + static_cast<int>(rng() % 1500);
            // Inserts that would take a track past 8000 events are skipped.
            if (count + k > 8000)
                continue;
            // The position may equal count, which tests appending.
            int p = static_cast<int>(rng() % static_cast<unsigned>(count + 1));
            ASSERT_EQ(m.InsertEvents(t, p, k), 0);
            std::vector<SeqEvent> added;
            for (int i = 0; i < k; ++i) {
                // Each new event gets a fresh serial, so a misplaced event shows up in the
                // comparison.
                added.push_back(Marked(serial++));
                *m.EventIfAny(t, p + i) = added.back();
            }
            r.insert(r.begin() + p, added.begin(), added.end());
        } else if (count > 0) {
            int p = static_cast<int>(rng() % static_cast<unsigned>(count));
            int k = 1 + static_cast<int>(rng() % 1500);
            m.DeleteEvents(t, p, k);
            // The reference clamps the end with min in the same way the model clamps a delete that
            // runs past the end.
            r.erase(r.begin() + p, r.begin() + std::min(count, p + k));
        }
    }
    int blocks = 0;
    for (size_t ti = 0; ti < 3; ++ti) {
        ExpectTrackIs(m, m.TrackByIndex(static_cast<int>(ti)), ref[ti]);
        blocks += BlocksFor(static_cast<int>(ref[ti].size()));
    }
    // After 400 edits, the pool's used blocks equal the sum over the tracks of the blocks they
    // need.
    EXPECT_EQ(m.pool.UsedBlockCount(), blocks);
}

TEST(TonepadEvents, AttachedBytesBelongToTheirEvent)
{
    SongFixture f;
    Model& m = f.m;
    TrackRecord* t = f.track();
    auto add = [&](uint8_t kind, std::vector<uint8_t> bytes) {
        // EventAt at the current count appends a new event at the end of the track.
        SeqEvent* e = m.EventAt(t, t->eventCount);
        e->setKind(kind);
        EXPECT_TRUE(m.AttachBytes(*e, std::move(bytes)));
    };
    // The exclusive bytes go on after 0xF7, and the comment bytes go on after its NUL, so the copy
    // below can show where each kind is cut.
    add(kKindTrackExclusive, {0x10, 0x20, 0x41, 0x10, 0xF7, 0x99, 0x99});
    add(kKindComment, {'a', 'b', 'c', 0, 'x'});
    add(kKindExternal, {'r', 'u', 'n', 0});
    EXPECT_EQ(m.attachments.LiveCount(), 3u);

    // A copy owns its bytes, cut after the terminator of its kind.
    SeqEvent copyX, copyC;
    m.CopyEvent(*m.EventIfAny(t, 0), copyX);
    m.CopyEvent(*m.EventIfAny(t, 1), copyC);
    // A copy gets a handle of its own and does not share the original's bytes.
    EXPECT_NE(copyX.handle(), m.EventIfAny(t, 0)->handle());
    EXPECT_EQ(*m.AttachedBytes(copyX), (std::vector<uint8_t>{0x10, 0x20, 0x41, 0x10, 0xF7}));
    EXPECT_EQ(*m.AttachedBytes(copyC), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    // Five live attachments: the three originals, which keep their full bytes, and the two trimmed
    // copies.
    EXPECT_EQ(m.attachments.LiveCount(), 5u);

    // Inserting between them opens free events that hold no handle; deleting
    // those frees nothing of the moved events.
    ASSERT_EQ(m.InsertEvents(t, 1, 3), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.EventIfAny(t, i)->kind(), kKindFree);
        EXPECT_EQ(m.EventIfAny(t, i)->handle(), 0u);
    }
    // The opened events have handle 0, so marking them as comments gives them no bytes, and
    // deleting them frees nothing.
    for (int i = 1; i <= 3; ++i)
        m.EventIfAny(t, i)->setKind(kKindComment); // as an editor might
    m.DeleteEvents(t, 1, 3);
    EXPECT_EQ(m.attachments.LiveCount(), 5u);
    // The original comment, now back at index 1, still has its untrimmed bytes.
    EXPECT_EQ(*m.AttachedBytes(*m.EventIfAny(t, 1)), (std::vector<uint8_t>{'a', 'b', 'c', 0, 'x'}));

    // Deleting an event frees its bytes; its old handle finds nothing.
    uint32_t old = m.EventIfAny(t, 0)->handle();
    m.DeleteEvents(t, 0, 1);
    EXPECT_EQ(m.attachments.LiveCount(), 4u);
    EXPECT_EQ(m.attachments.Get(old), nullptr);
    // The copy keeps its own bytes after the original's bytes are freed.
    EXPECT_EQ(*m.AttachedBytes(copyX), (std::vector<uint8_t>{0x10, 0x20, 0x41, 0x10, 0xF7}));

    // A number that is not a live handle (a note's gate and velocity) finds nothing.
    SeqEvent fake;
    fake.setKind(kKindComment);
    // The gate shares storage with the handle, so a comment whose gate is 1 points at handle 1,
    // which is not live.
    fake.setGate(1);
    EXPECT_EQ(m.AttachedBytes(fake), nullptr);
    SeqEvent copyFake;
    m.CopyEvent(fake, copyFake);
    // Copying an event whose handle is not live gives the copy handle 0, and no attachment is
    // made.
    EXPECT_EQ(copyFake.handle(), 0u);
}

TEST(TonepadLists, KeysAndMetres)
{
    Model m;
    m.ClearSong(0);
    m.AddKeyChange(0, 0x1B); // three flats, minor
    // 0x05 is stored as five sharps, major.
    m.AddKeyChange(960, 0x05);
    ASSERT_EQ(m.song.keys.size(), 2u);
    EXPECT_EQ(m.song.keys[0].sharps, -3);
    EXPECT_EQ(m.song.keys[0].minor, 1);
    EXPECT_EQ(m.song.keys[1].sharps, 5);
    EXPECT_EQ(m.song.keys[1].minor, 0);

    // With no metre list after the clear, MetreAt finds nothing, even at time 0.
    EXPECT_EQ(m.MetreAt(0), nullptr);
    EXPECT_TRUE(m.SetMetre(1920, 3, 4));
    EXPECT_TRUE(m.SetMetre(0, 4, 4));
    EXPECT_TRUE(m.SetMetre(3840, 6, 8));
    EXPECT_TRUE(m.SetMetre(1920, 7, 8)); // an entry at that time stays
    // Numerator 0, denominator 3 and denominator 0 are rejected, and the list is left as it was.
    EXPECT_FALSE(m.SetMetre(100, 0, 4));
    EXPECT_FALSE(m.SetMetre(100, 4, 3));
    EXPECT_FALSE(m.SetMetre(100, 4, 0));
    // Three entries at 0, 1920 and 3840; the second set at 1920 did not add a fourth entry.
    ASSERT_EQ(m.song.metres.size(), 3u);
    struct Q {
        uint32_t time;
        int numerator;
    };
    // MetreAt returns the last entry at or before the time: 1919 still falls under 4/4, and
    // anything past 3840 is 6/8.
    for (Q q : {Q{0, 4}, Q{1919, 4}, Q{1920, 3}, Q{3839, 3}, Q{3840, 6}, Q{99999, 6}})
        EXPECT_EQ(m.MetreAt(q.time)->numerator, q.numerator) << q.time;
}

TEST(TonepadSong, TempoAndTimeBaseConversions)
{
    Model m;
    m.ClearSong(0);
    // Rejected values leave the time base at 480 and the tempo at 120.
    EXPECT_FALSE(m.SetTimeBase(0));
    EXPECT_FALSE(m.SetTimeBase(40000));
    EXPECT_FALSE(m.SetSongTempo(0));
    EXPECT_EQ(m.song.timeBase, 480);
    EXPECT_EQ(m.song.songTempo, 120);
    ASSERT_TRUE(m.SetTimeBase(96));
    ASSERT_TRUE(m.SetSongTempo(150));
    EXPECT_EQ(m.TempoToFactor(75), 32);  // 75 x 64 / 150
    EXPECT_EQ(m.FactorToTempo(100), 234); // 100 x 150 / 64 = 234.375
    // With time base 96, 1000 × 96 / 480 = 200.
    EXPECT_EQ(m.StepsFrom480(1000), 200);
    // 7 × 480 / 96 = 35.
    EXPECT_EQ(m.StepsTo480(7), 35);
    // 2000000000 × 96 would overflow 32 bits, but the result 400000000 is still exact.
    EXPECT_EQ(m.StepsFrom480(2000000000), 400000000); // no overflow on the way
}

TEST(TonepadEvents, NoteTemplate)
{
    SongFixture f;
    Model& m = f.m;
    m.song.timeBase = 240;
    TrackRecord* t = f.track();
    // Nothing before the cursor: the preset scaled to the time base.
    SeqEvent n = m.NoteTemplate(t, 4);
    EXPECT_EQ(n.kind(), 60);
    EXPECT_EQ(n.step(), 240u);
    EXPECT_EQ(n.gate(), 225);
    EXPECT_EQ(n.velocity(), 64);

    // The track holds note 67, a C: event, an FD record and note 72; only the note events serve as
    // a template.
    tonepadtest::Fill(m, t, tonepadtest::Events("N67:120:100:90 C:EB:0:7:100 FD N72:60:50:20"));
    t->editCursor = 3; // the note before the cursor is the first one
    n = m.NoteTemplate(t, 0);
    EXPECT_EQ(n.kind(), 67);
    EXPECT_EQ(n.step(), 120u);
    EXPECT_EQ(n.gate(), 100);
    EXPECT_EQ(n.velocity(), 90);
}
