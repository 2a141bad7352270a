// The toolkit's drawing: function-key bars, framed windows, remembered
// cursors.
#include <gtest/gtest.h>

#include "screenharness.h"

using namespace tonepad::screen;
using tonepadtest::ScreenHarness;

// Draws bar 0 on row 29 and checks both 40-column halves and their colours, then checks the label
// table entry by entry without drawing.
TEST(FunctionKeyBar, EachGroupDrawsItsLabelsAtTheirColumnsInTheirColours)
{
    ScreenHarness h;
    h.ui.DrawFunctionKeyBar(0);
    const std::string row = h.Row(29);
    EXPECT_EQ(row.substr(0, 40), "  RECORD   PLAY   EDIT   SUB    TR.set  ");
    EXPECT_EQ(row.substr(40, 40), " LOAD   SAVE   DISK    INSTALL   GS/GM  ");
    EXPECT_EQ(h.Attr(1, 29), 0xF0);
    EXPECT_EQ(h.Attr(31, 29), 0x70) << "F5 to F8 are black on grey";
    // Column 0 stays attribute 0x00 because the whole row is cleared before the labels are drawn
    // over it.
    EXPECT_EQ(h.Attr(0, 29), 0x00) << "the row is cleared first";
    // The second argument 1 highlights entry 2; column 17 lies inside that entry's label, so its
    // cell takes the highlight colour.
    h.ui.DrawFunctionKey(2, 1);
    EXPECT_EQ(h.Attr(17, 29), 0xE0) << "a highlighted entry is black on yellow";

    // Each row gives what FunctionKeyLabel and FunctionKeyAt must return for one table entry: the
    // label text, its start column and its attribute.
    struct Label {
        int entry;
        const char* text;
        int column;
        Attribute attr;
    } labels[] = {
        {12, " Beat ", 16, 0xF0},     {22, "       ", 19, 0xF0},  {25, "PLAY FILTER", 40, 0x70},
        {33, " ", 27, 0xF0},          {39, "        ", 71, 0xF0}, {48, " I/O ", 66, 0xF0},
        {54, "       ", 36, 0x70},    {79, "  F7  ", 69, 0xF0},   {87, "7(#9) ", 54, 0x70},
        {99, "m     ", 69, 0xF0},     {110, " CANCEL ", 4, 0xF0}, {119, " CONVERT ", 71, 0xF0},
        {115, "      ", 42, 0xF0},    {124, "  ss  ", 33, 0x70},  {129, "  F7  ", 69, 0xF0},
    };
    for (const Label& l : labels) {
        // Streaming the entry number names the failing row of the table.
        EXPECT_STREQ(Toolkit::FunctionKeyLabel(l.entry), l.text) << l.entry;
        EXPECT_EQ(FunctionKeyAt(l.entry).column, l.column) << l.entry;
        EXPECT_EQ(FunctionKeyAt(l.entry).attr, l.attr) << l.entry;
    }
}

// The same entry draws differently depending on the playing flag: entry 3 draws five blanks while
// playing and " SUB " again once the flag is cleared, while entry 52 still draws " PART ".
TEST(FunctionKeyBar, WhilePlayingOnlyTheGsGroupIsDrawn)
{
    ScreenHarness h;
    h.ui.SetPlayingFlag(1);
    h.ui.DrawFunctionKey(3, 0);
    EXPECT_EQ(h.Text(24, 29, 5), "     ");
    h.ui.DrawFunctionKey(52, 0);
    EXPECT_EQ(h.Text(20, 29, 6), " PART ");
    h.ui.SetPlayingFlag(0);
    h.ui.DrawFunctionKey(3, 0);
    EXPECT_EQ(h.Text(24, 29, 5), " SUB ");
}

TEST(FunctionKeyBar, TheTrackEditorBarsShowNoteAndRestGlyphs)
{
    ScreenHarness h;
    // Clearing the surface before each bar keeps CallsStartingWith to the glyph calls of that one
    // draw.
    h.surface.clear();
    h.ui.DrawFunctionKeyBar(6);
    const std::vector<std::string> glyphs = h.surface.CallsStartingWith("glyph ");
    ASSERT_EQ(glyphs.size(), 10u);
    EXPECT_EQ(glyphs[0], "glyph 2 48,465 FFFF00") << "F1: glyph 2 at (4 + 2) x 8, on yellow";
    EXPECT_EQ(glyphs[9], "glyph 11 568,465 FFFF00");

    h.surface.clear();
    h.ui.DrawFunctionKeyBar(10);
    std::vector<std::string> shift = h.surface.CallsStartingWith("glyph ");
    ASSERT_EQ(shift.size(), 10u);
    EXPECT_EQ(shift[0], "glyph 36 48,465 FFFF00") << "triplets and double dots without the rest switch";
    EXPECT_EQ(shift[9], "glyph 47 568,465 FFFF00");

    // The Shift-rest switch changes what bar 10 draws, from ten glyphs to fourteen: ten rests plus
    // four dots.
    h.ui.SetShiftRestSwitch(1);
    h.surface.clear();
    h.ui.DrawFunctionKeyBar(10);
    shift = h.surface.CallsStartingWith("glyph ");
    ASSERT_EQ(shift.size(), 14u) << "ten rests and four dots";
    EXPECT_EQ(shift[0], "glyph 24 48,470 FFFF00");
    // F2: the half rest with a dot at (column + 3) x 8 + 2, three pixels up.
    EXPECT_EQ(shift[1], "glyph 25 104,470 FFFF00");
    // The dot of F2 is at x 114, which is (11 + 3) x 8 + 2; the rest for F2 starts at x 104, which
    // is 13 x 8.
    EXPECT_EQ(shift[2], "glyph 31 114,468 FFFF00");
    // F10: glyph 29 one pixel lower.
    EXPECT_EQ(shift.back(), "glyph 29 568,463 FFFF00");
}

TEST(FramedWindow, TitleRowBodyFramesAndTheLineBelow)
{
    ScreenHarness h;
    // With cells 8 pixels wide and 16 tall, this window covers x 80..127 (columns 10..15). The
    // line below it lies at y 112, the top of row 7.
    const ScreenWindow w{10, 4, 6, 3};
    h.surface.clear();
    // The left frame has kFrameLine set, so it is drawn as a one-pixel line. The right frame 0x0C
    // lacks that bit, so its column is filled and becomes background 0xC0.
    h.ui.DrawFramedWindow(w, " T", 0xE0, kFrameLine | 11, 0x0C);
    EXPECT_EQ(h.Text(10, 4, 6), " T    ");
    EXPECT_EQ(h.Attr(10, 4), 0xE0);
    EXPECT_EQ(h.Attr(13, 4), 0xE0) << "the title row takes the title's background";
    EXPECT_EQ(h.Attr(11, 5), 0x00) << "the body is black";
    EXPECT_EQ(h.Attr(15, 5), 0xC0) << "a frame without the line bit fills its column of cells";
    const std::vector<std::string> fills = h.surface.CallsStartingWith("fill ");
    // The left frame is a one-pixel cyan line along the outer pixel column,
    // from below the title row to the window's bottom; the line below the
    // window takes the right frame's colour.
    EXPECT_NE(std::find(fills.begin(), fills.end(), "fill 80,80-80,111 00FFFF"), fills.end());
    EXPECT_EQ(fills.back(), "fill 80,112-127,112 FF0000");

    // The position (2, 1) is relative to the window, so "ab" lands at column 12 on row 5.
    h.ui.TextInWindow(&w, "ab", 15, 2, 1);
    EXPECT_EQ(h.Text(12, 5, 2), "ab");
}

TEST(RememberedCursors, MovingCursorBRedrawsTheOldCellInItsOwnColours)
{
    ScreenHarness h;
    // The text is drawn reversed first, so the test can show that SetCursorB itself draws nothing.
    h.ui.TextInWindow(nullptr, "X", 0x4F, 5, 5); // the caller draws the cursor reversed
    h.ui.SetCursorB(0x10F, 5, 5, "X");
    // Moving B repaints its old cell (5, 5) with the remembered "X" and the attribute 0x10F.
    h.ui.SetCursorB(0x0F, 6, 5, "Y");
    EXPECT_EQ(h.Text(5, 5, 1), "X");
    EXPECT_EQ(h.Attr(5, 5), 0x10F) << "its colours and kept underline";
    EXPECT_EQ(h.Text(6, 5, 1), " ") << "the new cursor is not drawn by the set";

    // Cursor A blinks between its colours and invisible text.
    h.ui.SetCursorA(0x1E, 0, 1, "AB");
    // 0x1E becomes 0x11: the foreground is set to match background 1, so the text is hidden. The
    // second toggle restores 0x1E.
    h.ui.ToggleCursorA();
    EXPECT_EQ(h.Attr(0, 1), 0x11);
    h.ui.ToggleCursorA();
    EXPECT_EQ(h.Attr(0, 1), 0x1E);
    // Forgetting B (a field editor starts) leaves the screen alone once B
    // has been restored.
    h.ui.SetCursorB(0, 0, 0, nullptr);
    h.ui.ToggleCursorB();
    EXPECT_EQ(h.Text(0, 0, 1), " ");
}
