/*
 * Paints the glyph sheet from the character-picture drawings and holds the table that gives each
 * glyph number its rectangle on that sheet. GlyphSheet paints each drawing into the rectangle of
 * its first listed glyph, then outlines it in ink if asked. It builds the sheet once, on the first
 * call, and returns that same sheet on every later call; glyphs are then cut out by their table
 * entry.
 */
#include "tonepad/screen/glyphs.h"

namespace tonepad::screen {

// Indexed by glyph number; some entries repeat a rectangle (11 and 50, 47 and 49, 48 and 51), so
// those glyphs show the same pixels. The banner at 0,50 is 176 x 14, ending at row 64 within the
// 92 rows.
const GlyphRect kGlyphTable[kGlyphCount] = {
    {0, 50, 176, 14, 0, 0},  // 0
    {0, 38, 104, 12, 0, 0},  // 1
    {80, 78, 16, 14, 0, 0},  // 2
    {48, 78, 16, 14, 0, 0},  // 3
    {16, 78, 16, 14, 0, 0},  // 4
    {144, 64, 16, 14, 0, 0}, // 5
    {112, 64, 16, 14, 0, 0}, // 6
    {80, 64, 16, 14, 0, 0},  // 7
    {48, 64, 16, 14, 0, 0},  // 8
    {16, 64, 16, 14, 0, 0},  // 9
    {144, 28, 16, 14, 0, 0}, // 10
    {128, 14, 16, 14, 0, 0}, // 11
    {0, 0, 16, 38, 0, 0},    // 12
    {16, 0, 16, 19, 0, 0},   // 13
    {24, 20, 5, 17, 0, 0},   // 14
    {32, 0, 8, 15, 0, -3},   // 15
    {32, 15, 8, 15, 0, 0},   // 16
    {16, 19, 8, 6, 0, 0},    // 17
    {16, 25, 8, 6, 0, 0},    // 18
    {16, 31, 8, 6, 0, 0},    // 19
    {40, 0, 8, 17, 4, 8},    // 20
    {40, 20, 8, 17, 4, 8},   // 21
    {48, 0, 8, 16, 4, 8},    // 22
    {48, 18, 8, 18, 4, 9},   // 23
    {56, 0, 16, 4, 0, -1},   // 24
    {56, 4, 16, 4, 0, 2},    // 25
    {56, 8, 8, 18, 0, 0},    // 26
    {56, 26, 8, 10, 0, 0},   // 27
    {64, 10, 8, 16, 0, 0},   // 28
    {72, 0, 8, 22, 0, 0},    // 29
    {80, 0, 8, 28, 0, 0},    // 30
    {64, 26, 8, 2, 0, 0},    // 31
    {64, 28, 8, 2, 0, 0},    // 32
    {64, 30, 8, 7, 0, 2},    // 33
    {128, 78, 16, 14, 0, 0}, // 34
    {112, 78, 16, 14, 0, 0}, // 35
    {96, 78, 16, 14, 0, 0},  // 36
    {64, 78, 16, 14, 0, 0},  // 37
    {32, 78, 16, 14, 0, 0},  // 38
    {0, 78, 16, 14, 0, 0},   // 39
    {128, 64, 16, 14, 0, 0}, // 40
    {96, 64, 16, 14, 0, 0},  // 41
    {64, 64, 16, 14, 0, 0},  // 42
    {32, 64, 16, 14, 0, 0},  // 43
    {0, 64, 16, 14, 0, 0},   // 44
    {128, 28, 16, 14, 0, 0}, // 45
    {112, 28, 16, 14, 0, 0}, // 46
    {144, 14, 16, 14, 0, 0}, // 47
    {112, 14, 16, 14, 0, 0}, // 48
    {144, 14, 16, 14, 0, 0}, // 49
    {128, 14, 16, 14, 0, 0}, // 50
    {112, 14, 16, 14, 0, 0}, // 51
    {160, 0, 16, 14, 0, 0},  // 52
    {160, 14, 16, 14, 0, 0}, // 53
};

const std::vector<uint8_t>& GlyphSheet()
{
    // The lambda runs only on the first call; later calls return the same vector.
    static const std::vector<uint8_t> sheet = [] {
        std::vector<uint8_t> px(kGlyphSheetWidth * kGlyphSheetHeight, kGlyphBlack);
        for (const GlyphArt& art : GlyphArtwork()) {
            // A drawing with no glyph number, or one outside 0..53, has no rectangle and is
            // skipped.
            if (art.glyphs.empty() || art.glyphs[0] < 0 || art.glyphs[0] >= kGlyphCount)
                continue;
            const GlyphRect& r = kGlyphTable[art.glyphs[0]];
            // A drawing whose size does not match its rectangle is left out
            // whole (a test checks that none is).
            if (art.rows.size() != r.height)
                continue;
            bool fits = true;
            for (std::string_view row : art.rows)
                fits = fits && row.size() == r.width;
            if (!fits)
                continue;
            auto at = [&](int x, int y) -> uint8_t& { return px[(r.top + y) * kGlyphSheetWidth + r.left + x]; };
            // Only '#' sets white; any other character leaves the black background.
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x)
                    if (art.rows[y][x] == '#')
                        at(x, y) = kGlyphWhite;
            // The outline tests the drawing's own rows, not the sheet, so neighbouring glyphs
            // never affect it. A non-'#' pixel becomes ink when any of its eight neighbours inside
            // the rectangle is '#'.
            if (!art.outlined)
                continue;
            // The ink outline stays inside the glyph's own rectangle.
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x) {
                    if (art.rows[y][x] == '#')
                        continue;
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx) {
                            int nx = x + dx, ny = y + dy;
                            near = nx >= 0 && ny >= 0 && nx < r.width && ny < r.height && art.rows[ny][nx] == '#';
                        }
                    if (near)
                        at(x, y) = kGlyphInk;
                }
        }
        return px;
    }();
    return sheet;
}

} // namespace tonepad::screen
