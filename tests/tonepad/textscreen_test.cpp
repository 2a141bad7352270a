// The text screen: geometry, cells, colours, lines and glyph placement; the
// glyph sheet.
#include <gtest/gtest.h>

#include <QImage>

#include "qtapp.h"
#include "screenharness.h"
#include "tonepad/screen/glyphs.h"
#include "tonepad/screen/qt/qtsurface.h"
#include "tonepad/screen/textscreen.h"

using namespace tonepad::screen;
using tonepadtest::ScreenHarness;
using tonepadtest::J;

TEST(TextScreen, CellsAreMeasuredOnTheFontAndTheHeightIsCutToWholeRows)
{
    struct Case {
        int w, h;
        int columns, rows, height;
    } cases[] = {{8, 16, 80, 30, 480}, {8, 18, 80, 26, 468}, {10, 20, 64, 24, 480}};
    for (const Case& c : cases) {
        ScreenHarness h(c.w, c.h);
        EXPECT_EQ(h.screen.Columns(), c.columns);
        EXPECT_EQ(h.screen.Rows(), c.rows);
        EXPECT_EQ(h.screen.geometry().height, c.height);
        EXPECT_EQ(h.surface.CallsStartingWith("screen ").back(), "screen 640x" + std::to_string(c.height));
        EXPECT_EQ(h.surface.CallsStartingWith("staff ").back(),
                  "staff " + std::to_string(c.columns * c.w) + "x" + std::to_string(c.height));
    }
}

TEST(TextScreen, TextTakesItsCellsWithItsAttributeAndDoubleByteCharactersTakeTwo)
{
    ScreenHarness h;
    h.screen.SetCursorCell(3, 2);
    const std::string text = J("Aあb");
    h.screen.DrawCellText(0x1E0, text);
    EXPECT_EQ(h.Text(3, 2, 4), text);
    EXPECT_EQ(h.Text(5, 2, 1), "\xA0") << "the trail byte stands in the second cell";
    EXPECT_EQ(h.Attr(6, 2), 0x1E0);
    EXPECT_EQ(h.screen.CursorColumn(), 3) << "the text cursor does not move";
    // Reverse swaps the colours handed to the surface; the underline runs in
    // the attribute's own foreground over the text's cells, on the last row.
    h.surface.clear();
    h.screen.DrawCellText(0x5E4, "xy");
    EXPECT_EQ(h.surface.calls(), (std::vector<std::string>{"text 24,32 FFFF00/800000 \"xy\"",
                                                          "fill 24,47-39,47 800000"}));
    h.screen.FillCells(9, 0, 0, 1, 1);
    EXPECT_EQ(h.surface.calls().back(), "fill 0,0-15,31 0000FF");
    EXPECT_EQ(h.Attr(1, 1), 0x90);
}

TEST(TextScreen, LinesCoverBothEndsAndOtherwiseFillTheRectangle)
{
    ScreenHarness h;
    h.surface.clear();
    h.screen.DrawLine(10, 5, 10, 2, 15);
    h.screen.DrawLine(4, 7, 1, 7, 12);
    h.screen.DrawLine(1, 1, 3, 4, 14);
    EXPECT_EQ(h.screen.DrawLineBlack(0, 0, 0, 9), 0);
    h.screen.DrawXorLine(0, 0, 639, 0, 15);
    EXPECT_EQ(h.surface.calls(), (std::vector<std::string>{"fill 10,2-10,5 FFFFFF", "fill 1,7-4,7 FF0000",
                                                          "fill 1,1-3,4 FFFF00", "fill 0,0-0,9 000000",
                                                          "xor 0,0-639,0 FFFFFF"}));
}

TEST(TextScreen, GlyphsArePlacedAsTheirTableSays)
{
    ScreenHarness h;
    h.surface.clear();
    // On the screen: centred in the row whose top is y, halves toward zero.
    h.screen.ScreenGlyph(48, 464, 2, 0xE0);  // 14 high: +1
    h.screen.ScreenGlyph(0, 100, 12, 0x40);  // 38 high: (16 - 38 + 1) / 2 = -10
    h.screen.ScreenGlyph(5, 0, 31, 0x0F);    // 2 high: +7
    EXPECT_EQ(h.surface.calls(), (std::vector<std::string>{"glyph 2 48,465 FFFF00", "glyph 12 0,90 800000",
                                                          "glyph 31 5,7 000000"}));
    // On the staff image: left = x + dx - w/2, top = origin + 138 - 3p + dy
    // (bass clef 2 less, treble clef 1 more) - h/2.
    struct Case {
        int glyph, x, position;
        const char* call;
        int top;
    } cases[] = {
        {12, 30, 4, "staffglyph 12 22,118", 118},  // 138 - 12 + 1 - 19 + 10
        {13, 30, 4, "staffglyph 13 22,125", 125},  // 138 - 12 - 2 - 9 + 10
        {15, 40, 0, "staffglyph 15 36,138", 138},  // dy -3, odd height 15: -7
        {20, 50, 7, "staffglyph 20 50,127", 127},  // dx 4, dy 8, 17 high
        {17, 50, -2, "staffglyph 17 46,151", 151}, // a head below the staff
    };
    h.screen.SetStaffOrigin(10);
    for (const Case& c : cases) {
        h.surface.clear();
        EXPECT_EQ(h.screen.StaffGlyph(c.x, c.position, c.glyph), c.top) << c.call;
        EXPECT_EQ(h.surface.calls(), std::vector<std::string>{c.call});
    }
}

TEST(GlyphSheet, EveryGlyphHasItsOwnDrawingInItsRectangle)
{
    std::vector<int> drawn(kGlyphCount, 0);
    std::vector<int> owner(kGlyphSheetWidth * kGlyphSheetHeight, -1);
    const std::vector<GlyphArt>& art = GlyphArtwork();
    for (size_t a = 0; a < art.size(); ++a) {
        ASSERT_FALSE(art[a].glyphs.empty());
        const GlyphRect& r = kGlyphTable[art[a].glyphs[0]];
        SCOPED_TRACE("glyph " + std::to_string(art[a].glyphs[0]));
        ASSERT_EQ(art[a].rows.size(), r.height);
        for (std::string_view row : art[a].rows)
            ASSERT_EQ(row.size(), r.width);
        for (int g : art[a].glyphs) {
            const GlyphRect& s = kGlyphTable[g];
            EXPECT_TRUE(s.left == r.left && s.top == r.top && s.width == r.width && s.height == r.height)
                << "glyphs sharing a drawing share a rectangle";
            ++drawn[g];
        }
        // No two drawings overlap on the sheet.
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x) {
                EXPECT_EQ(owner[y * kGlyphSheetWidth + x], -1) << "at " << x << "," << y;
                owner[y * kGlyphSheetWidth + x] = static_cast<int>(a);
            }
    }
    const std::vector<uint8_t>& sheet = GlyphSheet();
    for (int g = 0; g < kGlyphCount; ++g) {
        EXPECT_EQ(drawn[g], 1) << "glyph " << g << " is drawn once";
        const GlyphRect& r = kGlyphTable[g];
        int white = 0;
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x)
                white += sheet[y * kGlyphSheetWidth + x] == kGlyphWhite;
        EXPECT_GT(white, 0) << "glyph " << g << " shows something";
    }
}

TEST(QtTextScreen, DrawsUnifontCellsInThePaletteColours)
{
    testutil::EnsureQtApplication();
    QtScreenSurface surface;
    TextScreen screen(surface);
    screen.Setup();
    EXPECT_EQ(screen.CellWidth(), 8);
    EXPECT_EQ(screen.CellHeight(), 16);
    EXPECT_EQ(screen.Rows(), 30);
    const QImage& img = surface.image();
    ASSERT_EQ(img.size(), QSize(640, 480));

    // Black on yellow: the background is palette 14 (RGB FFFF00), not its
    // BGR twin.
    screen.SetCursorCell(2, 1);
    screen.DrawCellText(0xE0, " ");
    EXPECT_EQ(img.pixel(2 * 8 + 3, 16 + 8) & 0xFFFFFF, 0xFFFF00u);
    // Reversed white on blue: blue text on a white background, in whole
    // pixels of the two colours.
    screen.SetCursorCell(10, 3);
    screen.DrawCellText(0x49F, "H");
    int blue = 0;
    for (int y = 48; y < 64; ++y)
        for (int x = 80; x < 88; ++x) {
            const QRgb p = img.pixel(x, y) & 0xFFFFFF;
            EXPECT_TRUE(p == 0xFFFFFF || p == 0x0000FF) << x << "," << y;
            blue += p == 0x0000FF;
        }
    EXPECT_GT(blue, 5);
    // The underline: the foreground along the cells' last pixel row.
    screen.SetCursorCell(10, 4);
    screen.DrawCellText(0x19F, "__");
    for (int x = 80; x < 96; ++x)
        EXPECT_EQ(img.pixel(x, 79) & 0xFFFFFF, 0xFFFFFFu) << "underline at " << x;
    EXPECT_EQ(img.pixel(96, 79) & 0xFFFFFF, 0u) << "the underline ends with the text";
    // A double-byte character is drawn across two cells.
    screen.SetCursorCell(20, 5);
    screen.DrawCellText(0x0F, J("漢"));
    int left = 0, right = 0;
    for (int y = 80; y < 96; ++y) {
        for (int x = 160; x < 168; ++x)
            left += (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        for (int x = 168; x < 176; ++x)
            right += (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
    EXPECT_GT(left, 5);
    EXPECT_GT(right, 5);
    // A glyph's black pixels take the background; ORed onto the staff, white
    // pixels stay white.
    screen.ScreenGlyph(300, 400, 17 /* filled head */, 0x20);
    const GlyphRect& g = kGlyphTable[17];
    const int top = 400 + (16 - g.height + 1) / 2;
    EXPECT_EQ(img.pixel(300, top) & 0xFFFFFF, 0x008000u) << "a corner of the head is background";
    EXPECT_EQ(img.pixel(303, top + 2) & 0xFFFFFF, 0xFFFFFFu) << "its middle is the glyph's";
    screen.SetStaffOrigin(0);
    const int staffTop = screen.StaffGlyph(100, 0, 17);
    EXPECT_EQ(surface.staffImage().pixel(100 - 4 + 3, staffTop + 2) & 0xFFFFFF, 0xFFFFFFu);
}
