#include "common/smfnum.h"

#include <gtest/gtest.h>

#include <vector>

using namespace common;

TEST(SmfNumbers, VariableLengthBoundaries)
{
    struct Case {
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
        uint8_t out[8] = {};
        int n = putVarLen(out, c.value);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;
        EXPECT_EQ(varLenSize(c.value), n);

        const uint8_t* p = out;
        EXPECT_EQ(readVarLen(p), c.value);
        EXPECT_EQ(p, out + n);

        const uint8_t* q = out;
        bool ok = true;
        EXPECT_EQ(readVarLen(q, out + n, ok), c.value);
        EXPECT_TRUE(ok);
    }
}

TEST(SmfNumbers, BoundedReadStopsAtTheEnd)
{
    const uint8_t cut[] = {0x81, 0x80}; // continuation bits run into the end
    const uint8_t* p = cut;
    bool ok = true;
    readVarLen(p, cut + 2, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(p, cut + 2);
}

TEST(SmfNumbers, BigEndian)
{
    uint8_t b[4] = {};
    EXPECT_EQ(putBigEndian(b, 4, 0x12345678), 4);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[3], 0x78);
    EXPECT_EQ(readBigEndian(b, 4), 0x12345678u);
    EXPECT_EQ(putBigEndian(b, 2, 0xABCDEF), 2); // low bytes only
    EXPECT_EQ(readBigEndian(b, 2), 0xCDEFu);
    EXPECT_EQ(putBigEndian(b, 3, 500000), 3);
    EXPECT_EQ(readBigEndian(b, 3), 500000u);
}
