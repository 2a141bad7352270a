// The note lists: insertion in time order with the cache, deletion and
// splitting with their tie repair, the neighbour search, chord moves and the
// allocator.
#include "notefixture.h"

#include "engine/model/notes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using enginetest::SongFixture;

TEST(NoteLists, InsertKeepsTimeOrderAndPutsANoteAfterThoseOfItsTick)
{
    SongFixture f;
    f.add(0, 480, 60);
    f.add(960, 480, 62);
    f.add(480, 480, 64);
    Note n{};
    n.tick = 480;
    n.len = 240;
    n.pitch = 67;
    SetNotePosition(&f.engine, &n, n.tick);
    EXPECT_EQ(InsertNote(&f.engine, f.track, 5, &n), 2); // after the other note at 480
    EXPECT_EQ(f.dump(true), "0:480p60 480:480p64 480:240p67 960:480p62");
    EXPECT_EQ(f.track->note_count, 4);
    ASSERT_NE(f.at(2), nullptr);
    EXPECT_EQ(f.at(2)->prev, f.at(1));
    EXPECT_EQ(f.at(2)->next, f.at(3));
    EXPECT_EQ(f.track->notes->prev, nullptr);
}

TEST(NoteLists, AppendingInTimeOrderGivesTheOldCount)
{
    SongFixture f;
    for (int i = 0; i < 5; ++i) {
        Note n{};
        n.tick = i * 240;
        n.len = 240;
        EXPECT_EQ(InsertNote(&f.engine, f.track, -1, &n), i);
    }
    EXPECT_EQ(f.track->note_count, 5);
}

TEST(NoteLists, TiesStayWithTheirPartnersAcrossInsertsAndDeletes)
{
    // A(0) ... C(960) tied back to A.
    SongFixture f;
    f.add(0, 960, 60);
    f.add(960, 480, 60, 1, 0, -1);
    f.add(480, 240, 64); // between the tied pair
    EXPECT_EQ(f.dump(), "0:960 480:240 960:480~-2");
    EXPECT_EQ(TiedNote(f.at(2)), f.at(0));

    // Deleting the note between them keeps C on A.
    DeleteNote(&f.engine, f.track, 1);
    EXPECT_EQ(f.dump(), "0:960 960:480~-1");
    EXPECT_EQ(f.track->note_count, 2);

    // A note before both moves nothing of the tie.
    f.add(0, 120, 55);
    EXPECT_EQ(f.dump(), "0:960 0:120 960:480~-2");
    EXPECT_EQ(TiedNote(f.at(2)), f.at(0));
}

TEST(NoteLists, DeletingThePartnerTiesTheNoteToThePartnersSuccessor)
{
    SongFixture f;
    f.add(0, 480, 60);
    f.add(480, 480, 64);
    f.add(960, 480, 60, 1, 0, -2); // tied to the note at 0
    DeleteNote(&f.engine, f.track, 0);
    EXPECT_EQ(f.dump(), "480:480 960:480~-1");

    // With no note between them the tie goes away.
    SongFixture g;
    g.add(0, 480, 60);
    g.add(480, 480, 60, 1, 0, -1);
    DeleteNote(&g.engine, g.track, 0, g.at(0));
    EXPECT_EQ(g.dump(), "480:480");
}

TEST(NoteLists, SplittingATiedNoteKeepsLaterNotesTiedToTheSecondPiece)
{
    SongFixture f;
    const uint16_t marks = kNoteSharp | kNoteStaccato | kNoteVibrato | kNoteTriplet;
    f.add(0, 960, 60, 1, marks);
    f.add(960, 480, 60, 1, 0, -1);
    const int r = SplitNote(&f.engine, f.track, 0, nullptr, 480);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(f.dump(), "0:480f1004 480:480~-1f10 960:480~-1");
    EXPECT_EQ(TiedNote(f.at(2)), f.at(1));
    // The copy starts a new beat: its position is its own.
    EXPECT_EQ(f.at(1)->beat, 1);

    // A length that leaves nothing for the copy does nothing.
    EXPECT_EQ(SplitNote(&f.engine, f.track, 2, nullptr, 480), -1);
    EXPECT_EQ(f.track->note_count, 3);
}

TEST(NoteLists, SplittingDropsTheTripletOfANoteBackOnTheGridAndRestsGetNoTie)
{
    SongFixture f;
    f.add(0, 960, 60, 1, kNoteTriplet); // unit 0, first piece a quarter: no triplet
    f.add(1920, 960, 0, 1, kNoteRest, -1);
    SplitNote(&f.engine, f.track, 0, nullptr, 480);
    EXPECT_FALSE(f.at(0)->flags & kNoteTriplet);
    SplitNote(&f.engine, f.track, 2, nullptr, 480);
    EXPECT_EQ(f.at(2)->tie, -2); // the rest keeps its own
    EXPECT_EQ(f.at(3)->tie, 0);  // its copy is tied to nothing
    EXPECT_TRUE(f.at(3)->flags & kNoteRest);

    // A copy whose length is a triplet value is flagged.
    SongFixture g;
    g.add(0, 480 + 160, 60);
    SplitNote(&g.engine, g.track, 0, nullptr, 480);
    EXPECT_TRUE(g.at(1)->flags & kNoteTriplet);
}

TEST(NoteLists, FindNeighbourFollowsItsFlags)
{
    // 0: 0 ch1 | 1: 0 ch1 (chord) | 2: 480 grace | 3: 480 ch2 | 4: 960 tied to 0 | 5: 1440 rest
    SongFixture f;
    f.add(0, 480, 60);
    f.add(0, 480, 64);
    f.add(480, 0, 62);
    f.add(480, 480, 67, 2);
    f.add(960, 480, 60, 1, 0, -4);
    f.add(1440, 480, 0, 1, kNoteRest);
    struct Case {
        int origin, flags, found, distance;
    } cases[] = {
        {0, 4, 2, 2},       // next note with another start
        {0, 6, 3, 3},       // ... of positive length
        {2, 5, 1, -1},      // previous note with another start
        {4, 7, 3, -1},      // previous of positive length
        {0, 8, 1, 1},       // next chord member
        {1, 8, -1, 0},      // the first note reached decides: none
        {1, 9, 0, -1},      // previous chord member
        {0, 10, 1, 1},      // next chord member of positive length
        {0, 0x32, 1, 1},    // next of positive length in the same beat
        {1, 0x32, -1, 0},   // the next one lies in another beat
        {0, 0x200, 4, 4},   // the note tied back
        {1, 0x200, 2, 1},   // none tied back: the plain search (next note)
        {1, 0x504, 2, 1},   // next untied note of the channel with another start
        {3, 0x504, -1, 0},  // channel 2 has no later note
        {4, 0x40, -1, 0},   // the rest is rejected
        {4, 0x80, 5, 1},    // only a rest is taken
        {5, 0, -1, 0},      // past the end
    };
    for (const Case& c : cases) {
        int d = 99;
        Note* found = FindNeighbour(f.at(c.origin), c.flags, &d);
        EXPECT_EQ(found, c.found < 0 ? nullptr : f.at(c.found)) << c.origin << " 0x" << std::hex << c.flags;
        EXPECT_EQ(d, c.distance) << c.origin << " 0x" << std::hex << c.flags;
    }
}

TEST(NoteLists, ShiftChordMovesEveryMemberAndAGraceNoteSitsBeforeItsNote)
{
    SongFixture f;
    f.add(0, 480, 55);
    f.add(480, 480, 60);
    f.add(480, 480, 64);
    f.add(960, 480, 67);
    ShiftChord(&f.engine, f.at(2), 20, 0);
    EXPECT_EQ(f.dump(), "0:480 500:480 500:480 960:480");
    EXPECT_EQ(f.at(1)->beat, 1);
    EXPECT_EQ(f.at(1)->unit, 1);

    // A length that becomes 0 moves the start one tick back; the position
    // stays the one of the note it precedes.
    ShiftChord(&f.engine, f.at(1), 460, -480);
    EXPECT_EQ(f.dump(), "0:480 959:0 959:0 960:480");
    EXPECT_EQ(f.at(1)->beat, 2);
    EXPECT_EQ(f.at(1)->unit, 0);
}

TEST(NoteLists, ValueClassAndWrittenLength)
{
    SongFixture f;
    Note* plain = f.add(0, 480, 60);
    Note* triplet = f.add(480, 160, 60); // a multiple of a 96th, not of a 32nd
    f.add(480, 480, 64);                 // shares its beat
    EXPECT_EQ(ValueClass(&f.engine, plain), 2);
    EXPECT_EQ(ValueClass(&f.engine, triplet), 3);
    triplet->flags |= kNoteTriplet;
    EXPECT_EQ(ValueClass(&f.engine, f.at(2)), 3);
    EXPECT_EQ(WrittenLength(triplet, 1), 240);
    EXPECT_EQ(WrittenLength(triplet, 0), 160);
}

TEST(NoteLists, TheInsertionCacheIsUsedOnlyAtTheEndOfItsTrackAndNeverAfterAFree)
{
    SongFixture f;
    f.add(0, 960, 60);
    f.add(960, 480, 62);
    // After a split the last insert lies in the middle: an append must
    // still land at the end with its true index.
    SplitNote(&f.engine, f.track, 0, nullptr, 480);
    Note n{};
    n.tick = 1440;
    n.len = 480;
    EXPECT_EQ(InsertNote(&f.engine, f.track, -1, &n), 3);
    EXPECT_EQ(f.dump(), "0:480 480:480~-1 960:480 1440:480");

    // Emptying the track forgets the cache: the next append starts anew.
    FreeTrackNotes(&f.engine, f.track);
    f.track->note_count = 0;
    EXPECT_EQ(f.engine.system->insertNote, nullptr);
    EXPECT_EQ(InsertNote(&f.engine, f.track, -1, &n), 0);
    EXPECT_EQ(f.dump(), "1440:480");

    // A note inserted earlier than the cached one is not appended after it.
    Note early{};
    early.tick = 0;
    EXPECT_EQ(InsertNote(&f.engine, f.track, -1, &early), 0);
    EXPECT_EQ(f.dump(), "0:0 1440:480");

    // A deleted note is no longer cached; a new layout starts without one.
    DeleteNote(&f.engine, f.track, 1);
    EXPECT_EQ(f.engine.system->insertNote, nullptr);
    FreeSong(&f.engine);
    AllocSystem(&f.engine);
    EXPECT_EQ(f.engine.system->insertNote, nullptr);
}

TEST(NoteLists, ManyNotesComeFromSeveralBlocksAndGoBackWithTheSong)
{
    SongFixture f(480, 1);
    for (int i = 0; i < 2500; ++i)
        f.add(i * 10, 10, 60 + i % 12);
    EXPECT_EQ(f.track->note_count, 2500);
    int blocks = 0;
    for (NoteBlock* b = f.engine.system->noteBlocks; b; b = b->next)
        ++blocks;
    EXPECT_EQ(blocks, 3);
    // Freed notes are used again before a new block is taken.
    FreeTrackNotes(&f.engine, f.track);
    f.track->note_count = 0;
    for (int i = 0; i < 2500; ++i)
        f.add(i, 1, 60);
    blocks = 0;
    for (NoteBlock* b = f.engine.system->noteBlocks; b; b = b->next)
        ++blocks;
    EXPECT_EQ(blocks, 3);
    FreeSong(&f.engine); // the sanitizer build checks that nothing leaks
}

TEST(NoteLists, ANoteTakenIsBlankWhetherNewOrFreed)
{
    // Layout code fills in only what it knows: a note handed out must be all
    // zero, whether from a new block or freed before, alone or with a track.
    SongFixture f(480, 1);
    const auto blank = [](const Note* n) {
        Note zero{};
        return n && std::memcmp(n, &zero, sizeof zero) == 0;
    };
    Note* fresh = MIDI_AllocNote(&f.engine);
    EXPECT_TRUE(blank(fresh));
    // The notes of a block not handed out yet may hold anything: each is
    // cleared when it is taken.
    ASSERT_GE(f.engine.system->blockLeft, 2);
    std::memset(f.engine.system->blockNext, 0x5a, 2 * sizeof(Note));
    for (int i = 0; i < 2; ++i) {
        Note* n = MIDI_AllocNote(&f.engine);
        EXPECT_TRUE(blank(n));
        FreeNote(&f.engine, n);
    }
    Note* dirty[3] = {fresh, MIDI_AllocNote(&f.engine), MIDI_AllocNote(&f.engine)};
    for (Note* n : dirty) {
        std::memset(n, 0x5a, sizeof *n);
        n->next = n->prev = nullptr;
    }
    FreeNote(&f.engine, dirty[0]);
    Note* again = MIDI_AllocNote(&f.engine);
    EXPECT_EQ(again, dirty[0]);
    EXPECT_TRUE(blank(again));

    // Freed with their track: both come back blank, links and all.
    f.track->notes = dirty[1];
    dirty[1]->next = dirty[2];
    dirty[2]->prev = dirty[1];
    FreeTrackNotes(&f.engine, f.track);
    for (int i = 0; i < 2; ++i) {
        Note* n = MIDI_AllocNote(&f.engine);
        EXPECT_TRUE(n == dirty[1] || n == dirty[2]);
        EXPECT_TRUE(blank(n));
    }
    FreeSong(&f.engine);
}

TEST(NoteLists, AFailedAllocationIsReportedAndChangesNothing)
{
    SongFixture f;
    f.add(0, 480, 60);
    // Use up the block, then let the pool fail.
    while (f.engine.system->freeNotes || f.engine.system->blockLeft > 0)
        f.add(480, 1, 60);
    const int count = f.track->note_count;
    f.boxes.clear();
    f.engine.pool.failAllocationsForTest(true);
    Note n{};
    n.tick = 960;
    Note* out = reinterpret_cast<Note*>(1);
    EXPECT_EQ(InsertNote(&f.engine, f.track, -1, &n, &out), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f.track->note_count, count);
    ASSERT_FALSE(f.boxes.shown().empty());
    EXPECT_EQ(f.boxes.shown().back().text, "\nallocate NOTE failed\n");
    bool blockBox = false;
    for (const auto& box : f.boxes.shown())
        blockBox = blockBox || box.text == "MIDI_AllocNote : allocation failed\n";
    EXPECT_TRUE(blockBox);
    f.engine.pool.failAllocationsForTest(false);
}

TEST(NoteLists, StepAndIndexWalksStopAtTheEnds)
{
    SongFixture f;
    f.add(0, 480, 60);
    f.add(480, 480, 62);
    EXPECT_EQ(StepNote(f.at(0), 1), f.at(1));
    EXPECT_EQ(StepNote(f.at(1), -1), f.at(0));
    EXPECT_EQ(StepNote(f.at(1), 1), nullptr);
    EXPECT_EQ(StepNote(f.at(0), -5), nullptr);
    EXPECT_EQ(GetNoteAt(f.track, 2), nullptr);
    EXPECT_EQ(GetNoteAt(f.track, -1), nullptr);
    EXPECT_EQ(GetCurrentNoteCount(&f.engine), 2);
    // A tie that leads out of the list leads nowhere.
    f.at(1)->tie = -7;
    EXPECT_EQ(TiedNote(f.at(1)), nullptr);

    int records[6] = {1, 2, 3, 4, 0, 0};
    CopyRecordsBackward(records + 2, records, sizeof(int), 4);
    EXPECT_EQ(records[2], 1);
    EXPECT_EQ(records[5], 4);
}

TEST(NoteLists, TheNextOnsetOfAWalkIsTheOneTheNeighbourSearchFinds)
{
    // A walk forward asks each note for the next note of another start that
    // is no grace note; the answer kept from a chord's first member must be
    // the search's own for every member: none for the members further from
    // it than the search reaches (4096 notes), a new one for each start.
    // The walk shortens some notes it has passed, as FitBeatLengths does.
    struct Chord {
        int tick, len, members;
    };
    struct Case {
        const char* name;
        std::vector<Chord> chords;
    } cases[] = {
        {"chords of a few notes", {{0, 480, 3}, {480, 240, 1}, {720, 240, 2}}},
        {"a chord just within the reach", {{0, 480, 4096}, {480, 480, 1}}},
        {"a chord past the reach", {{0, 480, 4098}, {480, 480, 2}}},
        {"a chord of 5000 notes, grace notes after it", {{0, 480, 5000}, {479, 0, 300}, {480, 480, 1}}},
        {"grace notes inside the reach", {{0, 480, 4000}, {479, 0, 90}, {480, 480, 1}}},
        {"big chords in a row", {{0, 480, 4100}, {480, 480, 1}, {960, 480, 4500}, {1440, 0, 1}, {1920, 480, 3}}},
        {"a chord at the end of the list", {{0, 480, 10}, {480, 480, 4200}}},
        {"a grace note at the next onset's start, before it", {{0, 480, 4100}, {479, 0, 1}, {479, 480, 1}, {960, 480, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        int key = 0;
        for (const Chord& chord : c.chords)
            for (int i = 0; i < chord.members; ++i, ++key)
                f.add(chord.tick, chord.len, 35 + key % 47);
        NextOnsetWalk walk;
        long long index = 0;
        int mismatches = 0;
        for (Note* n = f.track->notes; n; n = n->next, ++index) {
            Note* expected = FindNeighbour(n, kFindPassGrace | kFindPassSameStart);
            if (walk.find(n, index) != expected && ++mismatches <= 3)
                ADD_FAILURE() << "note " << index << " at tick " << n->tick;
            if (index % 3 == 0)
                n->len = 0;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(NoteLists, AWalksNeighbourSearchFindsWhatTheSearchFindsForEveryNote)
{
    // A walk forward asks each note for its neighbour with each kind of
    // search the notation steps walk with: what the walk keeps from note to
    // note must give the search's own note and distance every time. Chords
    // about the reach of 4096 notes, chords of two channels in turn, tied
    // notes ahead within the reach (one of them tied back into the chord)
    // and past the measure after the chord's, a chord at the list's end. The
    // walk changes notes it has passed, as the quantizing does.
    struct Group {
        int tick, len, members;
        int channels = 1; // members take channels 1 to this in turn
        int tie = 0;      // each member tied back this many positions
    };
    struct Case {
        const char* name;
        std::vector<Group> groups;
    } cases[] = {
        {"chords of a few notes", {{0, 480, 3}, {480, 0, 2}, {480, 240, 1}, {720, 240, 2, 1, -2}}},
        {"a chord just within the reach", {{0, 0, 4095}, {480, 480, 1}}},
        {"a chord as long as the reach", {{0, 0, 4096}, {480, 480, 1}}},
        {"a chord past the reach", {{0, 0, 4097}, {480, 480, 1}}},
        {"a chord well past the reach", {{0, 5, 6000}, {480, 480, 2}}},
        {"a chord of two channels in turn", {{0, 0, 5000, 2}, {480, 480, 1}, {960, 480, 1, 2}}},
        {"notes of another channel and tied notes after a chord",
         {{0, 0, 4000}, {480, 0, 50, 2}, {960, 480, 20, 1, -1}, {1440, 480, 1}}},
        {"a note tied back into the chord", {{0, 0, 3000}, {480, 480, 1, 1, -100}, {960, 480, 1}}},
        {"tied notes past the measure after the chord's", {{0, 0, 3000}, {5760, 480, 30, 1, -2000}, {6240, 480, 1}}},
        {"big chords in a row", {{0, 0, 4100}, {480, 0, 3}, {960, 0, 4500}, {1440, 480, 1}}},
        {"a chord at the end of the list", {{0, 480, 10}, {480, 0, 4200}}},
    };
    const int kinds[] = {kFindPassGrace | kFindPassSameStart, kFindPassSameStart,
                         kFindTiedBack | kFindPassSameStart | kFindPassChannel | kFindPassTied};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture f;
        int key = 0;
        for (const Group& g : c.groups)
            for (int i = 0; i < g.members; ++i, ++key)
                f.add(g.tick, g.len, 35 + key % 47, 1 + i % g.channels, 0, g.tie);
        std::vector<NeighbourWalk> walks;
        for (int flags : kinds)
            walks.emplace_back(flags);
        long long index = 0;
        int mismatches = 0;
        for (Note* n = f.track->notes; n; n = n->next, ++index) {
            for (size_t k = 0; k < walks.size(); ++k) {
                int expectedDistance = -1, distance = -1;
                Note* expected = FindNeighbour(n, kinds[k], &expectedDistance);
                Note* found = walks[k].find(n, index, &distance);
                if ((found != expected || distance != expectedDistance) && ++mismatches <= 3)
                    ADD_FAILURE() << "note " << index << " at tick " << n->tick << ", flags 0x" << std::hex
                                  << kinds[k] << std::dec << ": distance " << distance << " for "
                                  << expectedDistance;
            }
            if (index % 3 == 0)
                n->len = 0;
            if (index % 7 == 0)
                n->tie = 0;
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(NoteLists, APieceJoiningARunWithoutTripletMarksIsMarkedAsTheSearchWouldMarkIt)
{
    // The members of a chord cut at beat 2 one after the other, each piece
    // told the piece before it when that one bears no triplet mark: the
    // marks must be those of the search around every piece. A piece of a
    // triplet length is marked and so marks the pieces after it in its run;
    // a marked note already at beat 2 marks the pieces that join its run; a
    // hint the piece does not land after is not taken.
    struct Case {
        const char* name;
        std::vector<int> lengths; // of the members, cut at 480
        bool markedAtBeat2;       // a marked triplet note at 480 before the cuts
        int hintSkip;             // this cut is told the first piece, which it does not follow
    } cases[] = {
        {"plain pieces", {960, 960, 960, 960}, false, -1},
        {"a triplet length halfway", {960, 960, 640, 960, 960}, false, -1},
        {"a marked note at beat 2", {960, 960, 960}, true, -1},
        {"a hint the piece does not follow", {960, 960, 640, 960}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongFixture hinted, searched;
        for (SongFixture* f : {&hinted, &searched}) {
            int key = 60;
            for (int len : c.lengths)
                f->add(0, len, key++);
            if (c.markedAtBeat2)
                f->add(480, 160, 40, 1, kNoteTriplet);
        }
        const Note* plain = nullptr;
        const Note* first = nullptr;
        for (int k = 0; k < static_cast<int>(c.lengths.size()); ++k) {
            Note* piece = nullptr;
            const Note* hint = k == c.hintSkip ? first : plain;
            ASSERT_GE(SplitNote(&hinted.engine, hinted.track, k, nullptr, 480, &piece, {}, hint), 0);
            plain = (piece->flags & kNoteTriplet) ? nullptr : piece;
            first = first ? first : piece;
            ASSERT_GE(SplitNote(&searched.engine, searched.track, k, nullptr, 480), 0);
        }
        EXPECT_EQ(hinted.dump(true), searched.dump(true));
    }
}
