// A TrueType font made in memory from polygon outlines: the PDF writer's
// tests and benchmark embed it as a small font of a few glyphs whose every
// number they know.
//
// Glyph i of the input becomes glyph index i + 1 of the font (index 0 is the
// empty .notdef) and is mapped from the private-use character U+E000 + i.
// Outlines are in whole font units with y running downward from the glyph's
// origin; they are filled with the even-odd rule. TrueType fills by the
// non-zero rule, so every contour is turned to run against the one around
// it: the area each covers is then the same under both rules, as long as
// contours do not cross (traced outlines never do).
#pragma once

#include "platform/dc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct OutlineGlyph {
    std::vector<std::vector<DcPoint>> contours;
    int advance = 0;   // advance width in font units
};

// The font file, or an empty vector when a glyph does not fit the format
// (a coordinate outside -32768..32767, or more than 65535 points).
std::vector<uint8_t> BuildOutlineFont(const std::string& familyName, const std::vector<OutlineGlyph>& glyphs,
                                      int unitsPerEm);

// Twice the signed area of a closed polygon (positive when it runs
// clockwise on a y-down plane).
int64_t TwiceSignedArea(const std::vector<DcPoint>& contour);

} // namespace platform
