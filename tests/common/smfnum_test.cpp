/*
 * Checks the Standard MIDI File number helpers. Variable-length numbers are written, sized and
 * read back at every point where one more byte is needed. A read that runs into the end of the
 * data reports it. Big-endian fields of 2, 3 and 4 bytes are written and read back.
 */
#include "common/smfnum.h"

#include <gtest/gtest.h>

#include <vector>

using namespace common;

TEST(SmfNumbers, VariableLengthBoundaries)
{
    struct Case {
        // Worked example: 300 is 2×128 + 44, so the high group 2 is written with its continuation
        // bit (0x82) and the last group 0x2C without it.
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {300, {0x82, 0x2C}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        // Eight zeroed bytes leave room for the five that 0xFFFFFFFF takes.
        uint8_t out[8] = {};
        int n = putVarLen(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;
        EXPECT_EQ(varLenSize(c.value), n);

        // What is written in up to four bytes reads back; five bytes are
        // more than a file's number holds, and the reader says so.
        const uint8_t* p = out;
        uint32_t v = 0;
        // Cases over 0x0FFFFFFF need five bytes, and the reader refuses those.
        if (n <= kMaxVarLenBytes) {
            EXPECT_EQ(readVarLen(p, out + n, v), VarLenRead::Ok);
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(p, out + n);
        } else {
            EXPECT_EQ(readVarLen(p, out + n, v), VarLenRead::TooLong) << c.value;
            // The reader stops after its fourth byte, so the cursor lands there and not at the
            // number's end.
            EXPECT_EQ(p, out + kMaxVarLenBytes);
        }
    }
}

TEST(SmfNumbers, BoundedReadStopsAtTheEnd)
{
    const uint8_t cut[] = {0x81, 0x80}; // continuation bits run into the end
    const uint8_t* p = cut;
    uint32_t v = 0;
    EXPECT_EQ(readVarLen(p, cut + 2, v), VarLenRead::Cut);
    // The cursor is left at the end it ran into.
    EXPECT_EQ(p, cut + 2);
}

TEST(SmfNumbers, BigEndian)
{
    uint8_t b[4] = {};
    EXPECT_EQ(putBigEndian(b, 4, 0x12345678), 4);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[3], 0x78);
    EXPECT_EQ(readBigEndian(b, 4), 0x12345678u);
    // 0xABCDEF put in two bytes keeps only 0xCDEF, so the read gives that.
    EXPECT_EQ(putBigEndian(b, 2, 0xABCDEF), 2); // low bytes only
    EXPECT_EQ(readBigEndian(b, 2), 0xCDEFu);
    EXPECT_EQ(putBigEndian(b, 3, 500000), 3);
    EXPECT_EQ(readBigEndian(b, 3), 500000u);
}
