// What both halves of the PDF device context write the same way: glyph
// positions in 64ths and glyph codes (pdfdc.cpp draws, pdftext.cpp writes
// texts).
#pragma once

#include <string>

namespace platform::pdfops {

// Positions of glyphs are kept in 64ths of a unit, cut toward zero, as Qt
// keeps them when it places glyphs.
inline int FixedOf(double v)
{
    return static_cast<int>(v * 64.0);
}

// Appends "Td <code> Tj" for a glyph's two-byte code.
inline void AppendShow(std::string& out, unsigned code)
{
    static const char kHex[] = "0123456789ABCDEF";
    char buf[] = "Td <0000> Tj\n";
    buf[4] = kHex[(code >> 12) & 0xF];
    buf[5] = kHex[(code >> 8) & 0xF];
    buf[6] = kHex[(code >> 4) & 0xF];
    buf[7] = kHex[code & 0xF];
    out.append(buf, sizeof buf - 1);
}

} // namespace platform::pdfops
