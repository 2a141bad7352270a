// Numbers as a page's drawing operators carry them.
//
// A coordinate is written rounded to two digits after the point, with no
// zeros at its end and no point at all when it is whole ("12", "0.5",
// "-139.59"): a page's unit is a few hundredths of a millimetre or more, and
// a hundredth of it is far below a pixel of a 1200 dpi printer. What scales
// everything after it (a matrix's factors) or sets a colour keeps more
// digits (AppendFactor): two would move the far edge of a page by pixels
// and change a colour by a level.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace platform::pdf {

// Appends `value` rounded to `decimals` digits after the point (0 to 6)
// and one space. Not-a-number becomes "0 "; a magnitude beyond 32 bits
// (a page gone wrong) is held to it.
void AppendNumber(std::string& out, double value, int decimals = 2);
// A matrix's factor or a colour's component: six digits after the point.
inline void AppendFactor(std::string& out, double value)
{
    AppendNumber(out, value, 6);
}

// Appends `v` (0 to 0xFFFF) as four hexadecimal digits: a glyph's two-byte
// code in a text string, a character of UTF-16 in a map to Unicode.
inline void AppendHex16(std::string& out, unsigned v)
{
    static const char kHex[] = "0123456789ABCDEF";
    const char digits[] = {kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF], kHex[v & 0xF]};
    out.append(digits, 4);
}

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
