/*
 * Tests the engine's song model functions, each on a fresh NScorvexFilenames engine prepared with
 * MakeSong: metres and conversions between ticks and measure positions, keys and spellings, GS
 * parts and drum channels, the drum map and drum heads, row masks, the row table, measures and
 * their texts, parts, tracks, page snapshots, freeing the pool, tempo names and line spacing.
 * Several functions need an order of calls: metres before conversions, EnsureMeasures and keys
 * before reset_optlist, SetRowMask before ExpandRowMask, and StartPageStates before SavePageState.
 * ScriptedMessages collects the message boxes so that their texts can be checked.
 */
#include "enginefixture.h"

#include "engine/model/model.h"
#include "engine/svx.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <cstring>

using enginetest::AppendNote;
using enginetest::KeyAt;
using enginetest::MakeSong;
using enginetest::MeterAt;

TEST(ModelMeters, AddMeterKeepsTheBeatOfEachMetre)
{
    struct Case {
        int num, den;
        int storedNum, storedDen, scale, beat, measure;
    } cases[] = {
        {4, 4, 4, 4, 1, 480, 1920},  {2, 2, 4, 4, 2, 480, 1920},  {3, 4, 3, 4, 1, 480, 1440},
        {2, 4, 2, 4, 1, 480, 960},   {6, 8, 6, 8, 1, 720, 1440},  {5, 8, 5, 8, 1, 720, 1200},
        {4, 8, 4, 8, 1, 480, 960},   {1, 8, 1, 8, 1, 240, 240},   {7, 8, 7, 8, 1, 480, 1680},
        {3, 8, 3, 8, 1, 720, 720},   {12, 16, 12, 16, 1, 120, 1440},
        {255, 64, 255, 64, 1, 30, 7650}, {99, 2, 198, 4, 2, 480, 95040},
    };
    for (const Case& c : cases) {
        NScorvexFilenames engine;
        MakeSong(engine, 480);
        Meter* m = AddMeter(&engine, MeterAt(0, c.num, c.den));
        ASSERT_NE(m, nullptr) << c.num << "/" << c.den;
        EXPECT_EQ(m->numerator, c.storedNum) << c.num << "/" << c.den;
        EXPECT_EQ(m->denominator, c.storedDen) << c.num << "/" << c.den;
        EXPECT_EQ(m->scale, c.scale) << c.num << "/" << c.den;
        EXPECT_EQ(m->beatLength, c.beat) << c.num << "/" << c.den;
        EXPECT_EQ(m->measureLength, c.measure) << c.num << "/" << c.den;
    }
}

TEST(ModelMeters, MetresTheArithmeticCannotCarryAreRefused)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    // All these are refused: a zero numerator, denominators 1, 3, 6 and 0, and 200/2, although
    // 99/2 is accepted as 198/4. None of them adds a metre.
    for (auto [num, den] : {std::pair{0, 4}, {3, 1}, {3, 3}, {3, 6}, {3, 0}, {200, 2}})
        EXPECT_EQ(AddMeter(&engine, MeterAt(0, num, den)), nullptr) << num << "/" << den;
    EXPECT_EQ(GetMeterCount(&engine), 0);

    NScorvexFilenames coarse;
    MakeSong(coarse, 24);
    // At 24 ticks a quarter a whole note is 96 ticks: 96 / 128 leaves a beat of 0, 96 / 64 gives
    // 1.5, and 96 / 16 gives a whole 6.
    EXPECT_EQ(AddMeter(&coarse, MeterAt(0, 4, 128)), nullptr); // a beat of 0 ticks
    EXPECT_EQ(AddMeter(&coarse, MeterAt(0, 3, 64)), nullptr);  // a beat of a tick and a half
    EXPECT_NE(AddMeter(&coarse, MeterAt(0, 4, 16)), nullptr);
}

TEST(ModelMeters, AMetreInsertedInTheMiddleMovesLaterMetresToWholeMeasures)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    AddMeter(&engine, MeterAt(0, 4, 4, 0));
    AddMeter(&engine, MeterAt(7680, 3, 4, 4));
    AddMeter(&engine, MeterAt(10560, 2, 4, 6));
    ASSERT_EQ(GetMeterCount(&engine), 3);

    // After the 6/8 at measure 2 (tick 3840), each measure is 1440 ticks, so measure 4 starts at
    // 3840 + 2 × 1440 = 6720 and measure 6 at 6720 + 2 × 960 = 9600. The later metres keep their
    // measure numbers and take these ticks.
    AddMeter(&engine, MeterAt(3840, 6, 8, 2));
    ASSERT_EQ(GetMeterCount(&engine), 4);
    EXPECT_EQ(GetMeter(&engine, 1)->numerator, 6);
    EXPECT_EQ(GetMeter(&engine, 2)->tick, 6720);
    EXPECT_EQ(GetMeter(&engine, 2)->measure, 4);
    EXPECT_EQ(GetMeter(&engine, 3)->tick, 9600);
    EXPECT_EQ(GetMeter(&engine, 3)->measure, 6);

    // Same tick: overwritten in place.
    AddMeter(&engine, MeterAt(0, 5, 4, 0));
    EXPECT_EQ(GetMeterCount(&engine), 4);
    EXPECT_EQ(GetMeter(&engine, 0)->numerator, 5);
    // A 5/4 measure is 2400 ticks; 3840 lies 1.6 measures in and is moved down to the whole
    // measure at 2400.
    EXPECT_EQ(GetMeter(&engine, 1)->tick, 2400 * 1); // 3840 snapped to whole 5/4 measures
}

TEST(ModelTime, TicksAndMeasurePositionsConvertBothWays)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    AddMeter(&engine, MeterAt(0, 4, 4, 0));
    AddMeter(&engine, MeterAt(3840, 3, 4, 2));
    AddMeter(&engine, MeterAt(6720, 6, 8, 4));
    struct Case {
        // A unit is 20 ticks here, a 96th of a 1920-tick whole. For example, 6720 + 760 is in the
        // 6/8 at measure 4: its 720-tick beat gives beat 1, and the 40 ticks left give unit 2.
        int tick, measure, beat, unit;
    } cases[] = {
        {0, 0, 0, 0},       {480, 0, 1, 0},           {500, 0, 1, 1},        {3840, 2, 0, 0},
        {6240, 3, 2, 0},    {6720, 4, 0, 0},          {6720 + 760, 4, 1, 2}, {6720 + 4320, 7, 0, 0},
    };
    for (const Case& c : cases) {
        MeasurePos p = TickToMeasure(&engine, c.tick);
        EXPECT_EQ(p.measure, c.measure) << c.tick;
        EXPECT_EQ(p.beat, c.beat) << c.tick;
        EXPECT_EQ(p.unit, c.unit) << c.tick;
        EXPECT_EQ(MeasureToTick(&engine, c.measure, c.beat, c.unit), c.tick) << c.tick;
    }
    EXPECT_EQ(TicksOf(&engine, 4), 480);
    // TicksOf takes a note value as a fraction of the whole: 1920 / 4 = 480 and 1920 / 96 = 20.
    EXPECT_EQ(TicksOf(&engine, 96), 20);
    EXPECT_EQ(TicksOf(&engine, 0), 0);
}

TEST(ModelTime, WithoutMetresPositionsAreZeroAndEarlyTicksUseTheFirstMetre)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    MeasurePos p = TickToMeasure(&engine, 5000);
    EXPECT_EQ(p.measure, 0);
    EXPECT_EQ(p.beat, 0);
    EXPECT_EQ(p.unit, 0);
    EXPECT_EQ(MeasureToTick(&engine, 3), 0);

    AddMeter(&engine, MeterAt(960, 3, 4, 1));
    // With the first metre, 3/4, at tick 960 as measure 1, measure 0 starts one 1440-tick measure
    // earlier, at -480.
    EXPECT_EQ(MeasureToTick(&engine, 0), -480);
    EXPECT_EQ(TickToMeasure(&engine, 960).measure, 1);
    EXPECT_EQ(TickToMeasure(&engine, 960 + 1440).measure, 2);
}

// A song whose first metre starts late (3/4 at tick 960, measure 0): the
// ticks before it lie in the measures before it, at a beat and unit from 0
// up, and each position converts back to the tick it came from (rounded
// down to its 96th).
TEST(ModelTime, TicksBeforeTheFirstMetreConvertBothWays)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    ASSERT_NE(AddMeter(&engine, MeterAt(960, 3, 4, 0)), nullptr);
    // Measure -1 runs from -480 to 960. Tick 959 is 1439 ticks into it: beat 2, and 479 / 20 gives
    // unit 23. Tick -481 is the last tick of measure -2.
    struct Case {
        int tick, measure, beat, unit;
    } cases[] = {
        {0, -1, 1, 0}, {959, -1, 2, 23}, {940, -1, 2, 23}, {480, -1, 2, 0}, {-480, -1, 0, 0},
        {-481, -2, 2, 23}, {960, 0, 0, 0}, {961, 0, 0, 0}, {960 + 1440, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const MeasurePos p = TickToMeasure(&engine, c.tick);
        EXPECT_EQ(p.measure, c.measure) << c.tick;
        EXPECT_EQ(p.beat, c.beat) << c.tick;
        EXPECT_EQ(p.unit, c.unit) << c.tick;
    }
    // Every tick from -2000 to 2999 must give a beat and unit in range, and converting back must
    // land at most 19 ticks before it.
    for (int tick = -2000; tick < 3000; ++tick) {
        const MeasurePos p = TickToMeasure(&engine, tick);
        ASSERT_TRUE(p.beat >= 0 && p.beat < 3 && p.unit >= 0 && p.unit < 24) << tick;
        const int back = MeasureToTick(&engine, p.measure, p.beat, p.unit);
        ASSERT_TRUE(back <= tick && tick - back < 20) << tick << " -> " << back;
    }
}

TEST(ModelKeys, TransposeKeyLowersTheWrittenKeyByTheCapo)
{
    struct Case {
        int key, capo, result;
    } cases[] = {
        {7, 0, 7},  {7, 2, 5},   {9, 2, 7},  {14, 1, 7}, {0, 1, 5},  {8, 1, 13},
        {9, 1, 14}, {7, 1, 12},  {7, 5, 8},  {2, 5, 3},  {7, -2, 9}, {12, 0, 12},
    };
    // Keys 7, 9 and 5 stand for C, D and Bb in the tests below: D (9) with a capo of 2 gives C
    // (7), and a capo of 0 keeps the key.
    for (const Case& c : cases)
        EXPECT_EQ(TransposeKey(c.key, c.capo), c.result) << c.key << " capo " << c.capo;
}

TEST(ModelKeys, AccidentalStateAndSpellingsFollowTheKeyOfTheMeasure)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    AddMeter(&engine, MeterAt(0, 4, 4, 0));
    Key* d = AddKey(&engine, KeyAt(0, 9));         // D major: F#, C#
    Key* bb = AddKey(&engine, KeyAt(1920, 5));     // Bb major: Bb, Eb
    ASSERT_TRUE(d && bb);
    ASSERT_TRUE(EnsureMeasures(&engine, 2));
    GetMeasure(&engine, 0)->key = d;
    GetMeasure(&engine, 1)->key = bb;
    AllocTracks(&engine, 2);
    GetTrack(&engine, 1)->capo = 2;

    uint8_t state[128];
    // In D major the pitches of F and C (pitch classes 5 and 0) hold 4. In Bb major, measure 1, B
    // and E (pitch classes 11 and 4) hold 2, and all others hold 0.
    ASSERT_TRUE(reset_optlist(&engine, 0, state));
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(state[n], (n % 12 == 5 || n % 12 == 0) ? 4 : 0) << n;
    ASSERT_TRUE(reset_optlist(&engine, 1, state));
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(state[n], (n % 12 == 11 || n % 12 == 4) ? 2 : 0) << n;

    // With a capo of 2 the written key of D is C.
    SetCurrentTrack(&engine, 1);
    // Track 1 has the capo, so its written key in measure 0 is C, with no sharps and no flats.
    EXPECT_EQ(GetSharpCount(&engine, 0), 0);
    EXPECT_EQ(GetFlatCount(&engine, 0), 0);
    SetCurrentTrack(&engine, 0);
    EXPECT_EQ(GetSharpCount(&engine, 0), 2);
    EXPECT_EQ(GetWidestKey(&engine, 0), 2);
    // Bb with capo 2 is Ab (4 flats): the widest of the tracks.
    EXPECT_EQ(GetWidestKey(&engine, 1), 4);

    // Spellings: in force from their tick on, not before the key's tick.
    AddSign(&engine, 960, "#b__________");
    EXPECT_EQ(GetSpellingCode(&engine, 0, 1000, 0), 4);
    EXPECT_EQ(GetSpellingCode(&engine, 0, 1000, 1), 2);
    EXPECT_EQ(GetSpellingCode(&engine, 0, 1000, 2), 1);
    EXPECT_EQ(GetSpellingCode(&engine, 0, 480, 0), 0);
    EXPECT_EQ(GetSpellingCode(&engine, 1920, 2000, 0), 0);
    AddSign(&engine, 960, "b___________"); // same tick: replaced
    EXPECT_EQ(GetSpellingCode(&engine, 0, 1000, 0), 2);

    EXPECT_EQ(AddKey(&engine, KeyAt(0, 15)), nullptr); // no such key
}

TEST(ModelKeys, AccidentalStateOfASongWithoutMeasuresIsRefused)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    MakeSong(engine);
    uint8_t state[128];
    std::memset(state, 9, sizeof state);
    // Without measures the call fails and clears the whole state, so the 9s written before are
    // gone; the box names the function.
    EXPECT_FALSE(reset_optlist(&engine, 0, state));
    EXPECT_EQ(state[60], 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "reset_optlist");
}

TEST(ModelRhythm, GsPartsDecideWhichChannelsAreDrums)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    SetRhythmFromGS(&engine, nullptr);
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(IsRhythmChannel(&engine, c), c == 10) << c;
    EXPECT_EQ(engine.partChannel[0], 10);
    EXPECT_EQ(engine.partChannel[1], 1);
    EXPECT_EQ(engine.partChannel[9], 9);
    EXPECT_EQ(engine.partChannel[10], 11);

    const uint8_t part1Rhythm[] = {0x40, 0x11, 0x15, 0x01};
    SetRhythmFromGS(&engine, part1Rhythm);
    EXPECT_TRUE(IsRhythmChannel(&engine, 1));
    EXPECT_TRUE(IsRhythmChannel(&engine, 10));

    const uint8_t part2Channel6[] = {0x40, 0x12, 0x02, 0x05};
    const uint8_t part2Rhythm[] = {0x40, 0x12, 0x15, 0x02};
    // The part's channel is set before its rhythm message, and that message then makes channel 6 a
    // drum channel.
    SetRhythmFromGS(&engine, part2Channel6);
    SetRhythmFromGS(&engine, part2Rhythm);
    EXPECT_TRUE(IsRhythmChannel(&engine, 6));
    const uint8_t part0Off[] = {0x40, 0x10, 0x15, 0x00};
    SetRhythmFromGS(&engine, part0Off);
    EXPECT_FALSE(IsRhythmChannel(&engine, 10));
    EXPECT_FALSE(IsRhythmChannel(&engine, 0));
    // Channels outside 1 to 16 are never drum channels.
    EXPECT_FALSE(IsRhythmChannel(&engine, 255));

    engine.system->song->settings.drumChannel = 3;
    SetRhythmFromGS(&engine, nullptr);
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(IsRhythmChannel(&engine, c), c == 3) << c;
    // With channel 3 as the drum channel, part 0 takes 3 and the other parts skip it: part 2 keeps
    // 2 and part 3 moves to 4.
    EXPECT_EQ(engine.partChannel[2], 2);
    EXPECT_EQ(engine.partChannel[3], 4);

    engine.system->song->settings.drumChannel = 0; // none
    SetRhythmFromGS(&engine, nullptr);
    for (int c = 1; c <= 16; ++c)
        EXPECT_FALSE(IsRhythmChannel(&engine, c)) << c;
}

TEST(ModelDrums, TheMapHoldsTheBuiltInEntriesAndIsMadeOnFirstUse)
{
    NScorvexFilenames engine;
    EXPECT_EQ(engine.drumMap, nullptr);
    const DrumEntry* kick = GetDrumEntry(&engine, 35);
    EXPECT_STREQ(kick->name, "Kick Drum 2");
    EXPECT_EQ(kick->step, -9);
    EXPECT_EQ(kick->kind, 4);
    const DrumEntry* closed = GetDrumEntry(&engine, 42);
    EXPECT_STREQ(closed->name, "Closed Hi-hat");
    EXPECT_EQ(closed->kind, 16);
    EXPECT_EQ(closed->upper, 1);
    EXPECT_EQ(GetDrumEntry(&engine, 46)->kind, 15);
    EXPECT_STREQ(GetDrumEntry(&engine, 87)->name, "Open Surde");
    EXPECT_STREQ(GetDrumEntry(&engine, 10)->name, "");
    // Pitches above 119 give the entry for 119, a negative pitch gives null, and the engine's
    // drumMap stays null through all these lookups.
    EXPECT_EQ(GetDrumEntry(&engine, 120), GetDrumEntry(&engine, 119));
    EXPECT_EQ(GetDrumEntry(&engine, 500), GetDrumEntry(&engine, 119));
    EXPECT_EQ(GetDrumStem(&engine, 42), 1);
    EXPECT_EQ(GetDrumStem(&engine, 36), -1);
    EXPECT_EQ(GetDrumEntry(&engine, -1), nullptr);
    EXPECT_EQ(engine.drumMap, nullptr);
}

TEST(ModelDrums, DrumLengthsAndHeads)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    AddMeter(&engine, MeterAt(0, 4, 4, 0));
    SetRhythmFromGS(&engine, nullptr);
    AllocTracks(&engine, 1);
    Track* t = GetTrack(&engine, 0);
    Note* a = AppendNote(engine, t, 0, 10, 36, 10);     // short: to the next note
    Note* b = AppendNote(engine, t, 240, 1000, 38, 10); // long: cut at the next note
    Note* c = AppendNote(engine, t, 480, 30, 42, 10);   // short, nothing later: to the measure end
    Note* m = AppendNote(engine, t, 480, 30, 60, 1);    // not a drum
    for (Note* n : {a, b, c, m})
        AdjustDrumLength(&engine, n);
    // a runs until b at 240. b's 1000 ticks are cut at c, at 480. c has no later drum note, since
    // m at the same tick is not one, so it runs to the end of the 1920-tick measure: 1440.
    EXPECT_EQ(a->len, 240);
    EXPECT_EQ(b->len, 240);
    EXPECT_EQ(c->len, 1440);
    EXPECT_EQ(m->len, 30);

    struct Head {
        int pitch, len;
        uint16_t flags;
        int type;
    } heads[] = {
        {49, 480, 0, kGlyphDrumCymbal},          {49, 960, 0, kGlyphDrumHalfCymbal},
        {49, 640, kNoteTriplet, kGlyphDrumHalfCymbal}, {46, 480, 0, kGlyphDrumOpen},
        {42, 480, 0, kGlyphDrumCross},           {36, 480, 0, kGlyphFilled},
    };
    // Each head starts as kGlyphFilled and SetDrumHead picks one from pitch, length and triplet
    // flag; pitch 36 keeps the filled head.
    for (const Head& h : heads) {
        Note n{};
        n.pitch = static_cast<uint8_t>(h.pitch);
        n.len = h.len;
        n.flags = h.flags;
        n.type = kGlyphFilled;
        SetDrumHead(&engine, &n);
        EXPECT_EQ(n.type, h.type) << h.pitch << " " << h.len;
    }
}

TEST(ModelRowMasks, SelectedRowsAreRenumberedAndTablatureTakesTwoRows)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    AllocTracks(&engine, 3);
    GetTrack(&engine, 0)->dan_no = 0;
    GetTrack(&engine, 1)->dan_no = 1;
    GetTrack(&engine, 2)->dan_no = 2;
    GetTrack(&engine, 2)->tab = 6;

    RowMask mask{};
    mask.set(0);
    mask.set(2);
    SetRowMask(&engine, &mask);
    ExpandRowMask(&engine);
    // Track 1's row is not in the mask, so it gets -1, and track 2 moves up to row 1.
    EXPECT_EQ(GetTrack(&engine, 0)->dan_no, 0);
    EXPECT_EQ(GetTrack(&engine, 1)->dan_no, -1);
    EXPECT_EQ(GetTrack(&engine, 2)->dan_no, 1);
    // Working rows: 0, and 2 with its tablature 3.
    EXPECT_TRUE(engine.workRowMask.test(0));
    EXPECT_FALSE(engine.workRowMask.test(1));
    EXPECT_TRUE(engine.workRowMask.test(2));
    EXPECT_TRUE(engine.workRowMask.test(3));

    // Rows count from 1 and map to their rank among the working rows, 0 when not working: rows 1,
    // 3 and 4 (0-based 0, 2 and 3) become ranks 1, 2 and 3. Ranks map back the same way, and rank
    // 4 gives 0.
    int toSelected[] = {0, 1, 0, 2, 3, 0};
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(MapRowToSelected(&engine, row), toSelected[row]) << row;
    int toRow[] = {0, 1, 3, 4, 0};
    for (int rank = 1; rank <= 4; ++rank)
        EXPECT_EQ(MapSelectedToRow(&engine, rank), toRow[rank]) << rank;

    // Setting the mask clears the working rows; an empty mask maps rows to themselves.
    SetRowMask(&engine, nullptr);
    EXPECT_TRUE(engine.workRowMask.empty());
    EXPECT_EQ(MapRowToSelected(&engine, 7), 7);
    EXPECT_EQ(MapSelectedToRow(&engine, 7), 7);
}

TEST(ModelRowMasks, ExpansionStopsAtTheLastWorkingRow)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    AllocTracks(&engine, 40);
    for (int i = 0; i < 40; ++i) {
        GetTrack(&engine, i)->dan_no = static_cast<int8_t>(i);
        GetTrack(&engine, i)->tab = 4;
    }
    RowMask all{};
    for (int r = 0; r < 64; ++r)
        all.set(r);
    SetRowMask(&engine, &all);
    // Forty tablature tracks would need 80 rows; only the 64 mask rows become working rows, and
    // track 39 keeps row 39.
    ExpandRowMask(&engine);
    for (int r = 0; r < 64; ++r)
        EXPECT_TRUE(engine.workRowMask.test(r)) << r;
    EXPECT_EQ(GetTrack(&engine, 39)->dan_no, 39);
}

TEST(ModelRowMasks, ShiftMovesEveryRowDownByOne)
{
    RowMask m{};
    m.set(0);
    m.set(16);
    m.set(17);
    m.set(63);
    // The sum adds the mask's four 16-row words: row 0 gives 1, rows 16 and 17 give 3, and row 63
    // gives 0x8000. With false the mask is not moved.
    EXPECT_EQ(ShiftRowMask(m, false), 1u + 3u + 0x8000u);
    uint32_t sum = ShiftRowMask(m, true);
    EXPECT_FALSE(m.test(0));
    EXPECT_TRUE(m.test(15));
    EXPECT_TRUE(m.test(16));
    EXPECT_FALSE(m.test(17));
    EXPECT_TRUE(m.test(62));
    EXPECT_FALSE(m.test(63));
    // After the shift row 16 is bit 15 of word 0 (0x8000), row 16 comes from 17 (1), and row 62 is
    // bit 14 of word 3 (0x4000); row 0 drops out.
    EXPECT_EQ(sum, 0x8000u + 1u + 0x4000u);
    RowMask empty{};
    EXPECT_EQ(ShiftRowMask(empty, true), 0u);
}

TEST(ModelRows, GetDanInsertsRowsAsCopiesOfTheRowBefore)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    ASSERT_TRUE(SizeDanTable(&engine, 2));
    std::strcpy(GetDan(&engine, 0)->name, "A");
    std::strcpy(GetDan(&engine, 1)->name, "B");
    GetDan(&engine, 1)->lines = 5;

    // Mode 2 inserts at the index a copy of the row before it, so the new row 1 copies A and B
    // moves to 2. Mode 1 at the count appends a copy of the last row, lines included.
    Dan* inserted = GetDan(&engine, 1, 2);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(GetDanCount(&engine), 3);
    EXPECT_STREQ(GetDan(&engine, 1)->name, "A");
    EXPECT_STREQ(GetDan(&engine, 2)->name, "B");
    Dan* end = GetDan(&engine, 3, 1);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end->name, "B");
    EXPECT_EQ(end->lines, 5);
    EXPECT_EQ(GetDanCount(&engine), 4);

    EXPECT_EQ(GetDan(&engine, 4), nullptr);     // mode 0 past the end
    EXPECT_EQ(GetDan(&engine, 6, 1), nullptr);  // outside the contract
    EXPECT_EQ(GetDan(&engine, 0, 2), nullptr);
    EXPECT_EQ(GetDan(&engine, 5, 2), nullptr);
    EXPECT_EQ(GetDanCount(&engine), 4);
}

TEST(ModelRows, TheWidestRowNameIsMeasuredInFontTwo)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    // The drawing's measurer with ten units a byte in every font.
    struct TenPerByte : DrawMeasure {
        using DrawMeasure::DrawMeasure;
        int TextWidth(int font, const char* text) override
        {
            fontAsked = font;
            return 10 * static_cast<int>(std::strlen(text));
        }
        int fontAsked = 0;
    } measure(&engine);
    engine.measure = &measure;
    SizeDanTable(&engine, 2);
    EXPECT_EQ(GetMaxRowNameWidth(&engine), 0);
    std::strcpy(GetDan(&engine, 0)->name, "AB");
    std::strcpy(GetDan(&engine, 1)->name2, "ABCD");
    // The widest name, "ABCD", measures 40, and the result is scaled by 5/4 to 50; with empty
    // names the width is 0.
    EXPECT_EQ(GetMaxRowNameWidth(&engine), 50); // 40 * 5 / 4
    EXPECT_EQ(measure.fontAsked, 2);
}

TEST(ModelMeasures, MeasuresAreCreatedOnDemandAndHoldTheirTexts)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    EXPECT_EQ(GetMeasure(&engine, 0), nullptr);
    ASSERT_TRUE(EnsureMeasures(&engine, 3));
    EXPECT_EQ(GetMeasureCount(&engine), 3);
    EXPECT_EQ(GetMeasure(&engine, 0)->alias, -1);
    // An index past the last measure gives the last measure, while GetMarkerText past it gives
    // null.
    EXPECT_EQ(GetMeasure(&engine, 10), GetMeasure(&engine, 2));
    EXPECT_EQ(GetMeasure(&engine, -1), nullptr);
    EnsureMeasures(&engine, 2); // never shrinks
    EXPECT_EQ(GetMeasureCount(&engine), 3);

    ASSERT_TRUE(AddChordText(&engine, 1, 5, "Cm7", -1));
    EXPECT_EQ(GetMeasureCount(&engine), 6);
    // A second chord at the same row and measure does not replace the first: "Cm7" is still read
    // back.
    AddChordText(&engine, 1, 5, "F7", -1);
    AddLyricText(&engine, 2, 5, "la", -1);
    // The limit of 5 keeps the marker's first five characters, "Intro".
    AddMarker(&engine, 0, 4, "Intro-long", 5);
    EXPECT_STREQ(GetChordText(&engine, 1, 5), "Cm7");
    EXPECT_EQ(GetChordText(&engine, 0, 5), nullptr);
    EXPECT_STREQ(GetLyricText(&engine, 2, 5), "la");
    EXPECT_STREQ(GetMarkerText(&engine, 0, 4), "Intro");
    EXPECT_EQ(GetMarkerText(&engine, 0, 40), nullptr);

    SetRowCapacity(&engine, 1, 4);
    EXPECT_EQ(GetRowCapacity(&engine, 1), 4);
}

TEST(ModelParts, PartsAreAppendedReplacedAndRemoved)
{
    NScorvexFilenames engine;
    MakeSong(engine);
    RowMask a{}, b{}, c{};
    a.set(0);
    b.set(1);
    c.set(2);
    ASSERT_TRUE(SetSongPart(&engine, -1, &a));
    ASSERT_TRUE(SetSongPart(&engine, -1, &b));
    EXPECT_TRUE(GetSongPart(&engine, 1)->test(1));
    ASSERT_TRUE(SetSongPart(&engine, 1, &c));
    EXPECT_TRUE(GetSongPart(&engine, 1)->test(2));
    ASSERT_TRUE(SetSongPart(&engine, 0, nullptr));
    EXPECT_TRUE(GetSongPart(&engine, 0)->test(2));
    EXPECT_EQ(GetSongPart(&engine, 1), nullptr);
    // Index 3 lies past the two parts that remain, so the call fails.
    EXPECT_FALSE(SetSongPart(&engine, 3, &a));
}

TEST(ModelTracks, TracksAreAppendedAndAFailedAllocationIsReported)
{
    platform::ScriptedMessages boxes;
    NScorvexFilenames engine;
    MakeSong(engine);
    ASSERT_TRUE(AllocTracks(&engine, 3));
    EXPECT_EQ(engine.system->song->trackCount, 3);
    EXPECT_NE(GetTrack(&engine, 2), nullptr);
    EXPECT_EQ(GetTrack(&engine, 3), nullptr);
    SetCurrentTrack(&engine, 1);
    EXPECT_EQ(GetCurrentTrack(&engine), GetTrack(&engine, 1));
    EXPECT_EQ(GetCurrentTrackIndex(&engine), 1);

    engine.pool.failAllocationsForTest(true);
    // While the pool fails, AllocTracks reports the failure in a box and the track count stays at
    // 3.
    EXPECT_FALSE(AllocTracks(&engine, 4));
    engine.pool.failAllocationsForTest(false);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, "\n***\nAllocattion(TRACK) failed.\n***");
    EXPECT_EQ(GetTrack(&engine, 3), nullptr);
}

TEST(ModelSnapshots, SavedRowsRestoreTheirNotesFlagsAndRows)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    AddMeter(&engine, MeterAt(0, 4, 4, 0));
    AllocTracks(&engine, 2);
    SizeDanTable(&engine, 2);
    GetDan(&engine, 0)->yoff = 11;
    Track* t0 = GetTrack(&engine, 0);
    Note* n1 = AppendNote(engine, t0, 0, 480, 60);
    n1->flags = kNoteSharp;
    AppendNote(engine, GetTrack(&engine, 1), 0, 480, 48);

    ASSERT_TRUE(StartPageStates(&engine));
    PageState values{};
    values.page = 1;
    values.firstMeasure = 0;
    values.rowHeight = 120;
    // The sentinel made by StartPageStates is filled first, and the save moves the track's notes
    // into the copy.
    PageState* first = SavePageState(&engine, engine.pageStates, values);
    EXPECT_EQ(first, engine.pageStates); // the sentinel is filled first
    EXPECT_EQ(t0->notes, nullptr);       // the notes went to the copy
    ASSERT_NE(first->tracks, nullptr);
    EXPECT_EQ(first->tracks->notes, n1);

    // The second row group of the page.
    AppendNote(engine, t0, 1920, 480, 62);
    GetDan(&engine, 0)->yoff = 22;
    values.firstMeasure = 1;
    // Each save adds a state after the ones before it; FindPageState gives the first state of a
    // page, and null for a page that has none.
    PageState* second = SavePageState(&engine, engine.pageStates, values);
    ASSERT_NE(second, first);
    EXPECT_EQ(first->next, second);
    values.page = 2;
    PageState* third = SavePageState(&engine, engine.pageStates, values);
    EXPECT_EQ(FindPageState(&engine, 1), first);
    EXPECT_EQ(FindPageState(&engine, 2), third);
    EXPECT_EQ(FindPageState(&engine, 3), nullptr);

    // Drawing changes flags; restoring puts them and the rows back.
    n1->flags = kNoteFlat | kNoteStaccato;
    // Restoring a state brings back its notes' flags, row offsets and track records, undoing what
    // drawing changed.
    RestorePageState(&engine, first);
    EXPECT_EQ(n1->flags, kNoteSharp);
    EXPECT_EQ(GetDan(&engine, 0)->yoff, 11);
    EXPECT_EQ(GetTrack(&engine, 0), first->tracks);
    EXPECT_EQ(GetTrack(&engine, 0)->notes, n1);
    RestorePageState(&engine, second);
    EXPECT_EQ(GetDan(&engine, 0)->yoff, 22);
    EXPECT_EQ(GetTrack(&engine, 0)->notes->pitch, 62);
}

TEST(ModelLifetime, FreeSongGivesEveryRecordBackToThePool)
{
    NScorvexFilenames engine;
    MakeSong(engine, 480);
    AddMeter(&engine, MeterAt(0, 4, 4, 0));
    AddKey(&engine, KeyAt(0, 7));
    AddSign(&engine, 0, "____________");
    AddChordText(&engine, 0, 3, "C", -1);
    AddLyricText(&engine, 1, 3, "la", -1);
    AddMarker(&engine, 0, 2, "A", -1);
    AllocTracks(&engine, 3);
    for (int i = 0; i < 1500; ++i) // two note blocks
        AppendNote(engine, GetTrack(&engine, i % 3), i * 10, 10, 60);
    SizeDanTable(&engine, 3);
    GetDan(&engine, 2, 2);
    RowMask m{};
    SetSongPart(&engine, -1, &m);
    StartPageStates(&engine);
    SavePageState(&engine, engine.pageStates, PageState{});
    RestorePageState(&engine, engine.pageStates);
    ASSERT_GT(engine.pool.liveCount(), 10);

    // Every kind of record made above goes back to the pool: the live count drops to 0, and the
    // song and page states are cleared.
    engine.ResetReadyToPrint();
    EXPECT_EQ(engine.system, nullptr);
    EXPECT_EQ(engine.pageStates, nullptr);
    EXPECT_EQ(engine.pool.liveCount(), 0);
}

TEST(ModelMisc, TempoWordsAndLineInterval)
{
    struct Case {
        int bpm;
        const char* name;
    } cases[] = {{30, "Grave"},        {45, "Grave"},      {46, "Largo"},        {60, "Adagio"},
                 {61, "Larghetto"},    {100, "Moderato"},  {148, "Allegro assai"}, {196, "Presto"},
                 {197, "Prestissimo"}, {200, "Prestissimo"}};
    // The names change between neighbouring tempos: 45 is Grave and 46 Largo, 60 Adagio and 61
    // Larghetto, 196 Presto and 197 Prestissimo.
    for (const Case& c : cases)
        EXPECT_STREQ(GetTempoName(c.bpm), c.name) << c.bpm;

    NScorvexFilenames engine;
    MakeSong(engine);
    engine.system->song->settings.tabLineRatio = 150;
    Track tab{};
    tab.tab = 6;
    SetLineInterval(&engine, &tab);
    // For a tablature track the interval of 20 is scaled by tabLineRatio: 20 × 150 / 100 = 30;
    // without a track it stays 20.
    EXPECT_EQ(engine.lineInterval, 30);
    SetLineInterval(&engine, nullptr);
    EXPECT_EQ(engine.lineInterval, 20);
}
