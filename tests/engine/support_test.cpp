/*
 * Tests the engine's support helpers. The NMemory pool hands out zeroed slots, both directly and
 * through nalloc. IsLeadByte tests the CP932 lead-byte ranges in the high byte of a 16-bit value.
 * ParseSignedInt reads integers and saturates at the int limits. nMessageBox and nError show boxes
 * that ScriptedMessages records.
 */
#include "engine/model/support.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <climits>

// Even a zero-size request returns a non-null block whose first byte is zero, and it counts as one
// allocation.
TEST(EnginePool, ZeroSizeGivesOneZeroByte)
{
    NMemory pool;
    auto* p = static_cast<unsigned char*>(nalloc(pool, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(pool.count(), 1);
}

// Slots come in blocks of 50. count() is a high-water mark, while liveCount() counts live slots. A
// freed slot is reused by the next Alloc even at a larger size, and it comes back zeroed.
TEST(EnginePool, TheFiftyFirstBlockOpensASecondSlotBlockAndFreedSlotsAreReused)
{
    NMemory pool;
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i)
        blocks.push_back(pool.Alloc(16));
    EXPECT_EQ(pool.blockCount(), 1);
    blocks.push_back(pool.Alloc(16));
    EXPECT_EQ(pool.blockCount(), 2);
    EXPECT_EQ(pool.count(), 51);

    pool.Free(blocks[7]);
    EXPECT_EQ(pool.liveCount(), 50);
    EXPECT_EQ(pool.count(), 51); // a high-water mark
    auto* again = static_cast<char*>(pool.Alloc(32));
    EXPECT_EQ(pool.count(), 51); // took slot 7
    EXPECT_EQ(pool.liveCount(), 51);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(again[i], 0);

    int foreign = 0;
    pool.Free(&foreign); // never handed out: nothing happens
    EXPECT_EQ(pool.liveCount(), 51);

    // FreeAll resets the counts and the block count, and the pool can allocate again after a
    // second FreeAll.
    pool.FreeAll();
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.blockCount(), 0);
    pool.FreeAll(); // on an empty pool
    EXPECT_NE(pool.Alloc(8), nullptr); // still usable
    EXPECT_EQ(pool.count(), 1);
}

// While failures are forced, nalloc returns null and shows one box. The live count of 2 afterwards
// shows the failed call took no slot.
TEST(EnginePool, FailedAllocationReportsAndKeepsThePoolConsistent)
{
    platform::ScriptedMessages msgs;
    NMemory pool;
    pool.Alloc(4);
    pool.failAllocationsForTest(true);
    EXPECT_EQ(nalloc(pool, 4), nullptr);
    ASSERT_EQ(msgs.shown().size(), 1u);
    EXPECT_EQ(msgs.shown()[0].text, "Too many allocations");
    EXPECT_EQ(msgs.shown()[0].caption, "nalloc");
    pool.failAllocationsForTest(false);
    EXPECT_NE(nalloc(pool, 4), nullptr);
    EXPECT_EQ(pool.liveCount(), 2);
}

// Lead bytes are 0x81–0x9F and 0xE0–0xFC. For example, 0x8100 is a lead byte but 0x0081 is not.
TEST(EngineText, IsLeadByteTestsTheHighByte)
{
    struct Case {
        int byte;
        bool lead;
    } cases[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xDF, false},
                 {0xE0, true},  {0xFC, true}, {0xFD, false}, {0x41, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsLeadByte(static_cast<uint16_t>(c.byte << 8)), c.lead) << std::hex << c.byte;
        EXPECT_EQ(IsLeadByte(static_cast<uint16_t>(c.byte)), false) << "low byte " << std::hex << c.byte;
    }
}

// A minus before the first non-digit makes the value negative, and a leading space stops the scan
// at once.
TEST(EngineText, ParseSignedInt)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"42", 42},
        {"-12", -12},
        {"1-2", -12},    // a minus anywhere before the stop makes it negative
        {"12a3", 12},    // scanning stops at another character
        {"--5", -5},
        {" 7", 0},
        {"3:4", 3},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"999999999999999999999999999999", INT_MAX}, // saturates
        {"-999999999999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSignedInt(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(EngineMessageBox, Styles)
{
    platform::ScriptedMessages msgs;
    // The scripted Yes answers only the first box, and later yes/no boxes get No.
    msgs.answer(platform::MsgAnswer::Yes);
    EXPECT_TRUE(nMessageBox("save?", "/a/b.txt", 0));
    EXPECT_FALSE(nMessageBox("save?", "/a/b.txt", 0)); // default No
    EXPECT_TRUE(nMessageBox("note", "x", 1));
    EXPECT_TRUE(nMessageBox("hidden", "x", 2)); // shows nothing
    ASSERT_EQ(msgs.shown().size(), 3u);
    EXPECT_EQ(msgs.shown()[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(msgs.shown()[2].buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(msgs.shown()[2].icon, platform::MsgIcon::Question);

    // A caption is at most 519 bytes and never ends in half a character.
    std::string caption = "a";
    // The caption is 1 + 600 bytes. Cutting it to 519 keeps "a" plus 259 whole two-byte
    // characters.
    for (int i = 0; i < 300; ++i)
        caption += "\x82\xA0"; // あ
    nError(nullptr, "failed", caption);
    const std::string& shown = msgs.shown().back().caption;
    EXPECT_EQ(shown.size(), 519u);
    EXPECT_EQ(shown.substr(0, 3), "a\x82\xA0");
}
