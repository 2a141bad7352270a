/*
 * Tests the engine's text helpers on a recording device context, which logs each drawing call with
 * the device state at that moment. The helpers split a CP932 text into lines at a backslash-n
 * pair, measure and draw those lines, stretch a text bitmap onto a target, and set and restore a
 * page mapping. Each test checks the geometry the helpers produce and that the device's own state
 * is put back afterwards.
 */
#include "engine/draw/enginedc.h"
#include "platform/recdc.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(EngineText, LinesEndAtBackslashNButNeverInsideADoubleByteCharacter)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\\nb", {"a", "b"}},
        {"a\\n", {"a", ""}},
        {"", {""}},
        {"\x83\x5Cn", {"\x83\x5Cn"}},               // ソ: its trail byte is a backslash
        {"\x83\x5C\\nx", {"\x83\x5C", "x"}},
        {"\xB1\\n\xB2", {"\xB1", "\xB2"}},           // half-width katakana are single bytes
        {std::string(300, 'a'), {std::string(255, 'a')}},
        {std::string(254, 'a') + "\x82\xA0" + "\\nb", {std::string(254, 'a'), "b"}},
    };
    for (const Case& c : cases) {
        auto got = SplitTextLines(c.text);
        std::vector<std::string> lines(got.begin(), got.end());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(EngineText, SeveralLinesMeasureAsWideAsTheWidestAndAsHighAsAll)
{
    RecordingDC dc(1000, 1000, 96, 96);
    LogFont font;
    font.height = -20;
    LogFont other;
    other.height = -8;
    dc.SelectFont(other);
    DcSize e = MeasureTextLines(&dc, font, "ab\\nabcd\\n\x82\xA0");
    // The widest line, "abcd", gives the width 40, and three lines of height 20 give 60.
    EXPECT_EQ(e, (DcSize{40, 60}));
    EXPECT_EQ(dc.GetFont(), other);
    EXPECT_EQ(PackExtent(e), 60 * 65536 + 40);
    // The width 70000 is held at 0xFFFF and the height -3 at 0.
    EXPECT_EQ(PackExtent({70000, -3}), 0xFFFF);
}

TEST(EngineText, DrawnLinesStackDownAndTheStateIsPutBack)
{
    RecordingDC dc(1000, 1000, 96, 96);
    LogFont font;
    font.height = -20;
    dc.SetTextColor(Rgb(1, 2, 3));
    DrawTextLines(&dc, font, 100, 50, TA_RIGHT, Rgb(255, 0, 0), "one\\ntwo");
    auto texts = dc.recordsOf("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].args, (std::vector<int>{100, 50}));
    // The second line sits one font height (20) below the first, at the same x.
    EXPECT_EQ(texts[1].args, (std::vector<int>{100, 70}));
    EXPECT_EQ(texts[1].text, "two");
    EXPECT_EQ(texts[0].state.textColor, Rgb(255, 0, 0));
    EXPECT_EQ(texts[0].state.textAlign, static_cast<unsigned>(TA_RIGHT));
    EXPECT_EQ(texts[0].state.font, font);
    EXPECT_EQ(dc.GetTextColor(), Rgb(1, 2, 3));
    EXPECT_EQ(dc.GetTextAlign(), static_cast<unsigned>(TA_LEFT | TA_TOP));
    EXPECT_EQ(dc.GetFont(), LogFont{});
}

TEST(EngineText, ATextBitmapIsScaledWhitenedAndAndedIn)
{
    RecordingDC target(2000, 2000, 600, 600);
    auto bitmap = target.CreateMemoryDC(200, 40);
    ASSERT_TRUE(StretchTextBitmap(&target, bitmap.get(), 36, 72, 180, 36, 600, 360, 50));
    ASSERT_EQ(target.records().size(), 2u);
    EXPECT_EQ(target.records()[0].op, "fill");
    // 36, 72, 180 and 36 are scaled by 600/360 and then by 50%, which gives 30, 60, 150 and 30.
    EXPECT_EQ(target.records()[0].args, (std::vector<int>{30, 60, 30 + 150, 60 + 30, static_cast<int>(kWhite)}));
    EXPECT_EQ(target.records()[1].op, "blt");
    EXPECT_EQ(target.records()[1].args,
              (std::vector<int>{30, 60, 150, 30, 0, 0, 180, 36, static_cast<int>(RasterOp::SrcAnd), 200, 40}));
    // A zero in place of the 360 is refused.
    EXPECT_FALSE(StretchTextBitmap(&target, bitmap.get(), 0, 0, 1, 1, 600, 0, 100));
}

TEST(EngineText, ThePageMappingIsSetAndPutBack)
{
    RecordingDC dc(4960, 7016, 600, 600);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(10, 20);
    dc.SetViewportExt(30, 40);
    PageMapping old = SetPageMapping(&dc, 2976, 4209, 0, 4960, 7016); // a reduction of 0 counts as 1
    // Each page size is multiplied by 100 and divided by the reduction of 1.
    EXPECT_EQ(dc.GetWindowExt(), (DcSize{297600, 420900}));
    EXPECT_EQ(dc.GetViewportExt(), (DcSize{4960, 7016}));
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    RestorePageMapping(&dc, old);
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(dc.GetWindowExt(), (DcSize{10, 20}));
    EXPECT_EQ(dc.GetViewportExt(), (DcSize{30, 40}));
}
