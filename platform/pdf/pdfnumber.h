// Numbers as a page's drawing operators carry them.
//
// A coordinate is written with at most nine digits after the point and the
// digits it has before the point counted against those nine (so 0.2 is
// "0.200000000", 1233.859375 is "1233.85937"); what is cut is dropped, not
// rounded, and a whole number has no point at all. A page drawn by Qt's
// painter on its own PDF device writes its numbers exactly so; writing the
// same digits is what keeps a page rendered from either file the same to the
// pixel (a renderer places a glyph by the value it reads, and a last digit
// rounded the other way can move an edge across a pixel's boundary).
#pragma once

#include <string>

namespace platform::pdf {

// Appends `value` and one space. Not-a-number becomes "0 ".
void AppendNumber(std::string& out, double value);

} // namespace platform::pdf
