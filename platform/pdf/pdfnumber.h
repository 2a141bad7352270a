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

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform::pdf {

// Appends `value` and one space. Not-a-number becomes "0 ".
void AppendNumber(std::string& out, double value);

namespace detail {
// The text of the small whole numbers (a page's coordinates mostly are)
// with their space, looked up instead of worked out digit by digit.
struct SmallNumber {
    char text[8]; // the digits, then spaces
    uint8_t length; // the digits and one space
};
constexpr int kSmallNumbers = 10000;
extern const SmallNumber* const kSmall;
} // namespace detail

// Writes the whole number `v` and one space at `p`, as AppendNumber writes
// a whole value, and returns the end; `p` has room for 12 characters. For
// drawing written in place into room made for it.
inline char* AppendWhole(char* p, int v)
{
    if (v >= 0 && v < detail::kSmallNumbers) {
        std::memcpy(p, detail::kSmall[v].text, sizeof detail::kSmall[v].text);
        return p + detail::kSmall[v].length;
    }
    p = std::to_chars(p, p + 12, v).ptr;
    *p++ = ' ';
    return p;
}

} // namespace platform::pdf
