#include "engine/draw/canvas.h"
#include "engine/draw/fonts.h"
#include "engine/draw/glyphs.h"

#include "enginefixture.h"
#include "platform/recdc.h"
#include "testfont.h"

#include <gtest/gtest.h>

using platform::RecordingDC;

namespace {

// An engine object with its 21 fonts bound to a recording device.
struct Page {
    enginetest::TestHome home;
    SVX_ENGN engine;
    RecordingDC dc{2000, 3000, 360, 360};

    Page()
    {
        NewFonts(&engine);
        SetDCAll(&engine, &dc, 360);
        engine.SetCanvas(&dc);
        dc.clear();
    }
};

std::vector<std::string> ops(const RecordingDC& dc)
{
    std::vector<std::string> out;
    for (const auto& r : dc.records())
        if (r.op != "mapping")
            out.push_back(r.op == "text" ? "text " + r.text : r.op);
    return out;
}

} // namespace

TEST(DisplayList, FlushReplaysTextsLinesArcsGlyphsAndSlursInThatOrder)
{
    Page p;
    NCanvas& c = p.engine.display;
    // Added in a mixed order; texts replay in the order added (font by
    // font), the other lists their newest record first.
    c.AddImage(10, 10, 25, 19, GLYPH_QUARTER, 0);
    c.AddLine(0, 0, 100, 0, 3);
    c.AddSlur(10, 50, 90, 50, 92, 88, 133, 25, 1);
    c.AddText(5, 5, 9, "late font", 0, 0);
    c.AddArc(0, 0, 40, 40, 40, 20, 0, 20);
    c.AddText(5, 25, 2, "first", 0, 0);
    c.AddLine(0, 10, 100, 10, 5);
    c.AddText(5, 45, 2, "second", 0, 0);
    c.AddImage(50, 10, 25, 19, GLYPH_HALF, 0);
    c.FlushCanvas(p.engine.fonts, TestMusicFont());

    const std::vector<std::string> expected = {
        "text first", "text second", "text late font", // font 2 before font 9, each in the order added
        "line", "line",                                // newest first
        "arc",
        "path", "path",                                // half note, then quarter
        "path",                                        // the slur
    };
    EXPECT_EQ(ops(p.dc), expected);

    auto lines = p.dc.recordsOf("line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].args, (std::vector<int>{0, 10, 100, 10}));
    EXPECT_EQ(lines[0].state.pen.width, 5);
    EXPECT_EQ(lines[1].state.pen.width, 3);
    EXPECT_EQ(lines[1].state.pen.style, platform::PenStyle::Solid);
    // Arcs keep the width of the last line drawn.
    auto arcs = p.dc.recordsOf("arc");
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].state.pen.width, 3);
    EXPECT_EQ(arcs[0].args, (std::vector<int>{0, 0, 40, 40, 40, 20, 0, 20}));
    // Texts at their places, top-left aligned, in their fonts.
    auto texts = p.dc.recordsOf("text");
    EXPECT_EQ(texts[0].args, (std::vector<int>{5, 25}));
    EXPECT_EQ(texts[0].state.textAlign, platform::TA_LEFT | platform::TA_TOP);
    EXPECT_EQ(texts[0].state.font, p.engine.fonts[2]->logFont);
    // The list is empty afterwards.
    EXPECT_EQ(c.lines, nullptr);
    EXPECT_EQ(c.arcs, nullptr);
    EXPECT_EQ(c.images, nullptr);
    EXPECT_EQ(c.slurs, nullptr);
    EXPECT_EQ(c.texts, nullptr);
    p.dc.clear();
    c.FlushCanvas(p.engine.fonts, TestMusicFont());
    EXPECT_TRUE(ops(p.dc).empty());
}

TEST(DisplayList, RecordsOfMoreThanABlockAreAllKeptAndTheNextPageStartsEmpty)
{
    // Records are made in blocks of thousands and freed all at once: every
    // line of a long page comes back, newest first, and a second page,
    // drawn into the kept block, holds only its own.
    Page p;
    NCanvas& c = p.engine.display;
    for (int page : {0, 1}) {
        const int count = page == 0 ? 9000 : 5;
        for (int i = 0; i < count; ++i) {
            c.AddLine(i, page, i + 1, page, 1);
            c.AddSlur(i, 10, i + 50, 10, 0, 0, 0, 0, 0);
        }
        p.dc.clear();
        c.FlushCanvas(p.engine.fonts, TestMusicFont());
        const auto lines = p.dc.recordsOf("line");
        ASSERT_EQ(lines.size(), static_cast<size_t>(count)) << "page " << page;
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(lines[static_cast<size_t>(i)].args, (std::vector<int>{count - 1 - i, page, count - i, page}))
                << "page " << page << ", line " << i;
        EXPECT_EQ(p.dc.recordsOf("path").size(), static_cast<size_t>(count)) << "page " << page;
    }
}

TEST(DisplayList, GlyphsTakeTheColourCurrentWhenTheyWereAdded)
{
    Page p;
    SetDrawColor(&p.engine, 0x0000FF);
    p.engine.display.AddImage(10, 10, 25, 19, GLYPH_QUARTER, 0);
    SetDrawColor(&p.engine, 0x00FF00);
    p.engine.display.AddImage(40, 10, 25, 19, GLYPH_QUARTER, 1);
    p.engine.display.AddSlur(10, 50, 90, 50, 0, 0, 0, 0, 0);
    p.engine.display.FlushCanvas(p.engine.fonts, TestMusicFont());
    auto paths = p.dc.recordsOf("path");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].state.brush.color, 0x00FF00u);
    EXPECT_EQ(paths[1].state.brush.color, 0x0000FFu);
    EXPECT_EQ(paths[2].state.brush.color, 0u); // slurs are black
}

TEST(DisplayList, TextsWithoutAFontAreSkippedAndAPageWithoutTextsNeedsNoFonts)
{
    Page p;
    NCanvas& c = p.engine.display;
    c.AddText(0, 0, 0, "index 0", 0, 0);
    c.AddText(0, 0, 22, "index 22", 0, 0);
    c.AddText(0, 0, -5, "negative", 0, 0);
    delete p.engine.fonts[7];
    p.engine.fonts[7] = nullptr;
    c.AddText(0, 0, 7, "deleted font", 0, 0);
    c.AddText(0, 0, 8, "drawn", 0, 0);
    c.FlushCanvas(p.engine.fonts, TestMusicFont());
    EXPECT_EQ(ops(p.dc), (std::vector<std::string>{"text drawn"}));

    // Without texts, no font table is needed at all.
    c.AddLine(0, 0, 1, 1, 1);
    c.FlushCanvas(nullptr, TestMusicFont());
    EXPECT_EQ(p.dc.recordsOf("line").size(), 1u);
    // Texts with no table are freed undrawn.
    c.AddText(0, 0, 3, "no table", 0, 0);
    c.FlushCanvas(nullptr, TestMusicFont());
    EXPECT_EQ(p.dc.recordsOf("text").size(), 1u);
    EXPECT_EQ(c.texts, nullptr);
}

TEST(DisplayList, EachNewFitAttributeRefitsTheFontAndEqualOnesShareTheFit)
{
    Page p;
    NCanvas& c = p.engine.display;
    // Font 10 is 9 points at 360 dpi: 45 units high, 23 units a letter.
    // Drawn "TAB", then "TABLATURE" (same fit), then "T" (its own).
    c.AddText(0, 0, 10, "TAB", 30, 0);
    c.AddText(0, 100, 10, "TABLATURE", 30, 0);
    c.AddText(0, 200, 10, "T", 0, 20);
    c.FlushCanvas(p.engine.fonts, TestMusicFont());
    auto texts = p.dc.recordsOf("text");
    ASSERT_EQ(texts.size(), 3u);
    const platform::LogFont& tab = texts[0].state.font;
    // Squeezed until three letters fit 30 units.
    EXPECT_LE(3 * RecordingDC::SingleWidth(tab), 30);
    EXPECT_GT(3 * (RecordingDC::SingleWidth(tab) + 1), 30);
    // Same attributes: the same fit, even though this text is longer.
    EXPECT_EQ(texts[1].state.font, tab);
    // New attributes: fitted afresh from the bound size, to its height.
    const platform::LogFont& t = texts[2].state.font;
    EXPECT_LE(RecordingDC::EmHeight(t), 20);
    EXPECT_EQ(t.width, 0);
}

TEST(DisplayList, TextsOfSeveralLinesStepDownByTheirHeight)
{
    Page p;
    p.engine.display.AddText(10, 20, 4, "one\\ntwo\\nthree", 0, 0);
    p.engine.display.FlushCanvas(p.engine.fonts, TestMusicFont());
    auto texts = p.dc.recordsOf("text");
    ASSERT_EQ(texts.size(), 3u);
    const int h = RecordingDC::EmHeight(texts[0].state.font);
    EXPECT_EQ(texts[0].args, (std::vector<int>{10, 20}));
    EXPECT_EQ(texts[1].args, (std::vector<int>{10, 20 + h}));
    EXPECT_EQ(texts[2].args, (std::vector<int>{10, 20 + 2 * h}));
    EXPECT_EQ(texts[2].text, "three");
}
