// The tempo clock, against values worked out by hand.
#include <gtest/gtest.h>

#include "tonepad/model/tempoclock.h"

using namespace tonepad;

TEST(TonepadTempoClock, StartTargetsAndFirstStep)
{
    struct Case {
        const char* name;
        uint16_t tempo, factor;
        uint32_t timeBase;
        uint16_t current, target, factorAfter;
        uint32_t firstValue; // graduation 0: the first step jumps to the target
        uint32_t tempoAfter;
    };
    const Case cases[] = {
        // 40003200 / 7680 = 5208; 300000000 / 5208 = 57603; 71590800 / 57603 = 1242;
        // 71590800 / (1242 x 480) = 120.
        {"unchanged tempo", 120, 64, 480, 5208, 5208, 64, 1242, 120},
        // g = 15360: 40003200 / 15360 = 2604; 300000000 / 2604 = 115207;
        // 71590800 / 115207 = 621; 71590800 / (621 x 480) = 240.
        {"double tempo", 120, 128, 480, 5208, 2604, 128, 621, 240},
        // 120 x 200 = 24000 passes 19200: factor 19200 / 120 = 160, target
        // 40003200 / 19200 = 2083; 300000000 / 2083 = 144023; v = 497;
        // 71590800 / (497 x 480) = 300.
        {"too fast", 120, 200, 480, 5208, 2083, 160, 497, 300},
        // g = 0 counts as 611: 40003200 / 611 = 65471; 300000000 / 65471 = 4582;
        // v = 15624; 71590800 / (15624 x 480) = 9.
        {"factor 0", 120, 0, 480, 5208, 65471, 0, 15624, 9},
        // Base 5 counts as 10 and time base 30 as 48: 40003200 / 640 = 62505;
        // 30000000 / 62505 = 479; v = 149458; 71590800 / (149458 x 48) = 9.
        {"slow base, small time base", 5, 64, 30, 62505, 62505, 64, 149458, 9},
        // 9600 x 625000 passes 32 bits: 6000000000 / 5208 = 1152073; v = 62;
        // 71590800 / (62 x 9600) = 120.
        {"large time base", 120, 64, 9600, 5208, 5208, 64, 62, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempoClock clock;
        clock.TempoRampStart(c.tempo, c.factor, 0, c.timeBase);
        EXPECT_TRUE(clock.TempoRampActive());
        EXPECT_EQ(clock.currentPeriod(), c.current);
        EXPECT_EQ(clock.targetPeriod(), c.target);
        EXPECT_EQ(clock.factor(), c.factorAfter);
        uint32_t v = clock.TempoRampStep();
        EXPECT_EQ(v, c.firstValue);
        EXPECT_FALSE(clock.TempoRampActive());
        EXPECT_EQ(ClockTempo(v, clock.timeBase()), c.tempoAfter);
        EXPECT_EQ(clock.TempoRampStep(), c.firstValue); // an ended change stays
    }
}

TEST(TonepadTempoClock, GradualRampStepByStep)
{
    // Faster: 120 to 240 with graduation 1. The distance 2604 has neither bit
    // 13 nor bit 14, so a = 8 x 2604 = 20832.
    //   step 1: counter 2, product 41664, fraction 41664, no carry: move 0
    //   step 2: counter 4, product 83328 = 0x14580; fraction 41664 + 0x4580
    //           = 59456, no carry: move 1 -> 5207
    //   step 3: counter 6, a = 8 x 2603 = 20824, product 124944 = 0x1E810;
    //           fraction 59456 + 0xE810 = 118864, carry: move 1 + 1 -> 5205
    TempoClock up;
    up.TempoRampStart(120, 128, 1, 480);
    const uint16_t upPeriods[] = {5208, 5207, 5205};
    for (uint16_t p : upPeriods) {
        EXPECT_EQ(up.TempoRampStep(), 1242u);
        EXPECT_EQ(up.currentPeriod(), p);
    }

    // Slower: 120 toward factor 0 with graduation 10. The distance 60263 =
    // 0xEB67 has bit 13 set, so a = 0xFFFF.
    //   step 1: rate 20, product 1310700 = 0x13FFEC, fraction 0xFFEC: move 19 -> 5227
    //   step 2: rate 40, product 2621400 = 0x27FFD8, fraction 0xFFEC + 0xFFD8
    //           carries: move 39 + 1 -> 5267
    TempoClock down;
    down.TempoRampStart(120, 0, 10, 480);
    down.TempoRampStep();
    EXPECT_EQ(down.currentPeriod(), 5227);
    down.TempoRampStep();
    EXPECT_EQ(down.currentPeriod(), 5267);
}

TEST(TonepadTempoClock, AccumulateWrapsAt32Bits)
{
    // d = 0x8000 has neither bit 13 nor 14: a = 8 x d = 0x40000; with rate
    // 255 x 255 = 0xFE01 the product 0x3F8040000 keeps its low 32 bits
    // 0xF8040000: move 0xF804.
    TempoClock clock;
    EXPECT_EQ(clock.TempoAccumulate(0x8000, 255u * 255u), 0xF804u);
}

TEST(TonepadTempoClock, EveryRampReachesItsTarget)
{
    for (uint16_t tempo : {10, 37, 120, 233, 300})
        for (uint16_t factor : {0, 1, 40, 63, 65, 128, 255})
            for (uint32_t graduation : {1u, 7u, 64u, 255u}) {
                TempoClock clock;
                clock.TempoRampStart(tempo, factor, graduation, 480);
                uint16_t target = clock.targetPeriod();
                int steps = 0;
                uint32_t v = 0;
                while (clock.TempoRampActive() && steps < 600) {
                    v = clock.TempoRampStep();
                    ++steps;
                }
                ASSERT_FALSE(clock.TempoRampActive()) << tempo << " " << factor << " " << graduation;
                EXPECT_EQ(clock.currentPeriod(), target);
                EXPECT_EQ(v, 71590800u / (480u * 625000u / target));
            }
}

TEST(TonepadTempoClock, TempoNeverDividesByZero)
{
    EXPECT_EQ(ClockTempo(0, 480), 65535u);      // 71590800 / 480, cut to 16 bits
    EXPECT_EQ(ClockTempo(1242, 0), 57641u);     // time base 0 counts as 1
    EXPECT_EQ(ClockTempo(200000, 480), 1u);     // never 0
    TempoClock idle;                            // never started
    EXPECT_FALSE(idle.TempoRampActive());
    EXPECT_GT(idle.TempoRampStep(), 0u);
}
