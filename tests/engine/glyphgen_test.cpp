/*
 * Exercises glyphgen::Generate, which turns a text source of glyph blocks (id, quoted name, box,
 * count, then shape commands up to "end") and named groups into Glyph outlines, along with
 * PointList, which flattens a glyph into point entries, and WriteTable, which prints them as a
 * table. Most tests go through build, which runs Generate with its last argument false so a source
 * may define only some glyphs. The last fault check shows that the default call instead demands
 * every id from 0 to 54. The cases cover rectangles and ellipses with cut holes, shared groups
 * clipped per box, raw contours, faults tied to a source line, and the CP932 table text.
 */
#include "glyphgen.h"

#include "platform/cp932.h"

#include <gtest/gtest.h>

using glyphgen::Glyph;
using glyphgen::IntPoint;

namespace {

// Returns whatever Generate left in out, and optionally hands back its reason text.
std::vector<Glyph> build(const std::string& source, std::string* error = nullptr)
{
    std::vector<Glyph> out;
    std::string why;
    const bool ok = glyphgen::Generate(source, out, why, false);
    if (error)
        *error = why;
    // Generate must report success exactly when it leaves no reason, so a test cannot pass on a
    // half-failed build.
    EXPECT_EQ(ok, why.empty()) << why;
    return out;
}

} // namespace

TEST(GlyphGenerator, ShapesBecomeOutlinesOfExactlyTheCount)
{
    // Shape coordinates are relative to the box: rect 0 0 8 6 in box 10 20 covers x 10 to 18 and y
    // 20 to 26 on the sheet. The count is the number of entries the glyph must end with, not
    // counting the final closing entry.
    const auto g = build("glyph 0 \"square\" box 10 20 8 6 count 4\n"
                         "  rect 0 0 8 6\n"
                         "end\n"
                         "glyph 5 \"ring\" box 0 0 25 19 count 33\n"
                         "  ellipse 12.5 9.5 12 9\n"
                         "  cut ellipse 12.5 9.5 6 4 30\n"
                         "end\n");
    ASSERT_EQ(g.size(), 2u);
    // A rectangle is its four corners, on the sheet.
    ASSERT_EQ(g[0].contours.size(), 1u);
    std::vector<IntPoint> corners = g[0].contours[0];
    // Sorted by row, then column, so the check does not depend on which corner the generator
    // starts from or its winding.
    std::sort(corners.begin(), corners.end(), [](auto a, auto b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    EXPECT_EQ(corners, (std::vector<IntPoint>{{10, 20}, {18, 20}, {10, 26}, {18, 26}}));
    // PointList closes each contour with {-1, -1}, so 4 corners plus 1 closing entry make 5.
    EXPECT_EQ(glyphgen::PointList(g[0]).size(), 5u);
    EXPECT_EQ(glyphgen::PointList(g[0]).back(), (IntPoint{-1, -1}));
    // A ring: an outline and a hole, 34 entries with both closing ones.
    ASSERT_EQ(g[1].contours.size(), 2u);
    // 34 entries with 2 closing ones leave 32 points; the count of 33 is those 32 plus the hole's
    // closing entry.
    const auto list = glyphgen::PointList(g[1]);
    EXPECT_EQ(list.size(), 34u);
    EXPECT_LT(g[1].mismatchPercent, 8.0);
    // Closing entries (x == -1) are skipped; every real point must lie inside the 25 by 19 box.
    for (const IntPoint& p : list)
        if (p.x != -1) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 25);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 19);
        }
}

TEST(GlyphGenerator, GroupsAreSharedOnTheSheetAndClippedToEachBox)
{
    // The group is placed once at sheet point 100,100, so its 4 by 40 bar spans y 100 to 140. Each
    // glyph that uses it keeps only the part inside its own box: y 100 to 120 for glyph 41 and y
    // 120 to 140 for glyph 42.
    const auto g = build("group bar at 100 100\n"
                         "  rect 0 0 4 40\n"
                         "end\n"
                         "glyph 41 \"top\" box 100 100 10 20 count 4\n"
                         "  use bar\n"
                         "end\n"
                         "glyph 42 \"bottom\" box 100 120 10 20 count 4\n"
                         "  use bar\n"
                         "end\n");
    ASSERT_EQ(g.size(), 2u);
    for (const IntPoint& p : g[0].contours[0])
        EXPECT_TRUE(p.y >= 100 && p.y <= 120 && p.x >= 100 && p.x <= 104);
    for (const IntPoint& p : g[1].contours[0])
        EXPECT_TRUE(p.y >= 120 && p.y <= 140 && p.x >= 100 && p.x <= 104);
}

TEST(GlyphGenerator, RawContoursAreTakenAsWritten)
{
    // Raw contour points are offset by the box origin and kept as given: 0 0 and 7 7 in box 214 11
    // become 214,11 and 221,18. A glyph with count 0 and no shapes yields only the closing entry.
    const auto g = build("glyph 21 \"dot\" box 214 11 7 7 count 2\n"
                         "  contour 0 0 7 7\n"
                         "end\n"
                         "glyph 39 \"\" box 224 0 8 1 count 0\n"
                         "end\n");
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(glyphgen::PointList(g[0]), (std::vector<IntPoint>{{214, 11}, {221, 18}, {-1, -1}}));
    EXPECT_EQ(glyphgen::PointList(g[1]), (std::vector<IntPoint>{{-1, -1}}));
}

TEST(GlyphGenerator, FaultsNameTheirLine)
{
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"glyph 0 \"a\" box 0 0 8 8 count 4\n  blob 1 2\nend\n", "line 2: unknown word \"blob\""},
        {"glyph 0 \"a\" box 0 0 8 8 count 4\n  rect 0 x 8 8\nend\n", "line 2: expected a number"},
        {"glyph 0 \"a\" box 0 0 8 8 count 2\n  rect 0 0 8 8\nend\n", "line 1: the count is too small"},
        {"glyph 0 \"a\" box 0 0 8 8 count 4\n  rect 0 0 8 8\nend\nglyph 0 \"b\" box 0 0 8 8 count 4\n"
         "  rect 0 0 8 8\nend\n",
         "line 4: glyph 0 is given twice"},
        {"glyph 21 \"d\" box 0 0 7 7 count 3\n  contour 0 0 7 7\nend\n", "line 1: the raw contours give 2"},
        {"glyph 21 \"d\" box 0 0 7 7 count 2\n  contour 0 0 9 7\nend\n", "line 1: a raw point lies outside"},
        {"glyph 1 \"unended\n", "line 1: a quoted name does not end"},
        {"glyph 1 \"a\" box 0 0 8 8 count 4\n  use nothing\nend\n", "line 2: no group \"nothing\""},
        {"glyph 60 \"a\" box 0 0 8 8 count 4\nend\n", "line 1: glyph ids run from 0 to 54"},
        {"glyph 0 \"a\" box 0 0 8 8 count 4\n  cut rect 0 0 8 8\nend\n", "paint nothing"},
        {"glyph 0 \"a\" box 0 0 8 8 count 4\n  rect 0 0 8 8\n", "the source ends too early"},
    };
    // A failed Generate must leave out empty, so no partial glyphs reach the caller.
    for (const auto& c : cases) {
        std::vector<Glyph> out;
        std::string error;
        EXPECT_FALSE(glyphgen::Generate(c.source, out, error, false)) << c.source;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
    // The whole font needs all 55 glyphs.
    std::vector<Glyph> out;
    std::string error;
    // Without the last argument, every id from 0 to 54 must be present, and the first absent one
    // is named.
    EXPECT_FALSE(glyphgen::Generate("glyph 0 \"a\" box 0 0 8 8 count 4\n  rect 0 0 8 8\nend\n", out, error));
    EXPECT_NE(error.find("glyph 1 is missing"), std::string::npos) << error;
}

TEST(GlyphGenerator, TheTableNamesGlyphsInCodePage932)
{
    // WriteTable converts the UTF-8 name to CP932. Bytes above 0x7F come out as octal escapes,
    // while the printable byte 0x60 stays a backquote.
    const auto g = build("glyph 0 \"矩形\" box 0 0 8 5 count 4\n  contour 0 0 8 0 8 5 0 5\nend\n");
    const std::string table = glyphgen::WriteTable(g);
    // "矩形" is 0x8B 0xE9 0x8C 0x60: written as octal escapes.
    EXPECT_NE(table.find("\"\\213\\351\\214`\""), std::string::npos) << table;
    EXPECT_NE(table.find("{0, 0}, {8, 0}, {8, 5}, {0, 5}, {-1, -1},"), std::string::npos) << table;
}
