// What both halves of the PDF device context write the same way, and Qt's
// device where it paints a PDF: the thinnest line (every line of a page,
// underlines too) and glyph positions in 64ths (pdfdc.cpp draws,
// pdftext.cpp writes texts).
#pragma once

#include <algorithm>
#include <string>

namespace platform::pdfops {

// The thinnest line a PDF page holds, in the page's units (`dpi` device
// pixels an inch, `pixelsPerUnit` device pixels a unit): half a point, a
// pixel at 144 dpi. Lines are never thinner than a device pixel, but a
// pixel of a printer's 360 dpi is a fifth of a point, which a viewer fades
// to nothing or leaves out at a screen's size, where the window draws such
// a line a pixel wide; and a line of width 0 (the thinnest the viewer can
// draw) is left out by the viewers that smooth edges, and all but vanishes
// on a printer of fine resolution. Half a point shows at a screen's size
// and prints as a thin line.
inline double ThinnestLine(int dpi, double pixelsPerUnit)
{
    return pixelsPerUnit > 0 ? 0.5 * dpi / 72.0 / pixelsPerUnit : 0.0;
}

// The width a pen of `penWidth` units draws at on a PDF page: never
// thinner than a device pixel (a hair line, width 0, is one), as on every
// device, nor than ThinnestLine.
inline double LineWidth(double penWidth, int dpi, double pixelsPerUnit)
{
    const bool hairline = penWidth <= 0 || penWidth * pixelsPerUnit < 1.0;
    return std::max(hairline ? 1.0 / pixelsPerUnit : penWidth, ThinnestLine(dpi, pixelsPerUnit));
}

// Positions of glyphs are kept in 64ths of a unit, cut toward zero, as Qt
// keeps them when it places glyphs.
inline int FixedOf(double v)
{
    return static_cast<int>(v * 64.0);
}

} // namespace platform::pdfops
