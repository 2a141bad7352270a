// The glyph sheet of the text screen: a 176 x 92 bitmap of small symbols
// (note-length icons for the function-key bar, the staff view's clefs,
// accidentals, heads, flags and rests, and a banner), white on black, and the
// table of the 54 glyphs cut from it. The drawings are our own, kept as
// character pictures in glyphart.cpp; the sheet is built from them on first
// use.
//
// Glyph numbers:
//   0, 1    banner (main screen, row 1)
//   2-11    whole, dotted half, half, dotted quarter, quarter, dotted eighth,
//           eighth, dotted 16th, 16th, 32nd note (F1-F10 of the track editor)
//   12, 13  treble and bass clef          14, 15, 16  sharp, flat, natural
//   17-19   filled, half and whole head   20-23  one to four flags
//   24-30   whole, half, quarter, eighth, 16th, 32nd, 64th rest
//   31, 32  dot, double dot               33  triplet mark
//   34-53   further note-length icons: 34 double whole, 35 dotted whole,
//           36 whole triplet, 37 double-dotted half, 38 half triplet,
//           39 double-dotted quarter, 40 quarter triplet, 41 double-dotted
//           eighth, 42 eighth triplet, 43 double-dotted 16th, 44 16th
//           triplet, 45 double-dotted 32nd, 46 dotted 32nd, 47 and 49 32nd
//           triplet, 48 and 51 64th, 50 as 11, 52 64th triplet, 53 128th.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tonepad::screen {

struct GlyphRect {
    uint8_t left, top, width, height; // on the sheet
    int8_t dx, dy;                    // added when placed on the staff image
};

inline constexpr int kGlyphCount = 54;
inline constexpr int kGlyphSheetWidth = 176;
inline constexpr int kGlyphSheetHeight = 92;
extern const GlyphRect kGlyphTable[kGlyphCount];

// Pixels of the sheet: black (the background; on the screen it takes the
// attribute's background colour), white, and a dark ink that outlines the
// icons shown on light bars (it stays dark on the screen and is all but
// invisible ORed onto the black staff image).
enum GlyphPixel : uint8_t { kGlyphBlack = 0, kGlyphWhite = 1, kGlyphInk = 2 };
inline constexpr uint32_t kGlyphInkRgb = 0x202020;

// The sheet, row by row (176 x 92 pixels).
const std::vector<uint8_t>& GlyphSheet();

// A drawing of glyph sheet pixels: the glyphs that share it (the first one
// names its rectangle), whether its symbol gets an ink outline, and its rows
// ("#" white, "." black), exactly as wide and as high as the rectangle.
struct GlyphArt {
    std::vector<int> glyphs;
    bool outlined;
    std::vector<std::string_view> rows;
};
const std::vector<GlyphArt>& GlyphArtwork();

} // namespace tonepad::screen
