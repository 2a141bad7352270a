// The engine's calls on a device context: the page mapping, texts of
// several lines, and a text bitmap stretched onto a bitmap. The rest of the
// engine draws through these and through the display list.
#pragma once

#include "platform/dc.h"

#include <string_view>
#include <vector>

// The mapping a device context had before SetPageMapping.
struct PageMapping {
    int mode = platform::MM_TEXT;
    platform::DcSize window{1, 1};
    platform::DcSize viewport{1, 1};
    int bkMode = platform::OPAQUE;
};

// Maps a page laid out at pageWidth x pageHeight and `reduction` percent
// onto targetWidth x targetHeight device units: MM_ANISOTROPIC with window
// extent (pageWidth*100/reduction, pageHeight*100/reduction) and viewport
// extent (targetWidth, targetHeight), background transparent. A reduction
// below 1 counts as 1. Returns what was there.
PageMapping SetPageMapping(platform::DeviceContext* dc, int pageWidth, int pageHeight, int reduction,
                           int targetWidth, int targetHeight);
// Puts the mapping back (the background mode stays transparent, as the
// page drawing leaves it).
void RestorePageMapping(platform::DeviceContext* dc, const PageMapping& previous);

// The lines of an engine text: lines end at the two characters backslash
// and n; a CP932 double-byte character is taken whole, so its trail byte
// never ends a line. Each line is cut to its first 255 bytes.
std::vector<std::string_view> SplitTextLines(std::string_view text);

// The extent of a text of several lines in `font`: the widest line's width
// and the sum of the lines' heights (the device context's font is put back).
platform::DcSize MeasureTextLines(platform::DeviceContext* dc, const platform::LogFont& font, std::string_view text);
// The same packed as height * 65536 + width, each held to 16 bits.
int PackExtent(platform::DcSize extent);

// Draws a text of several lines at (x, y) with the alignment and colour,
// each line below the one before by its height; the previous font, colour
// and alignment are put back.
void DrawTextLines(platform::DeviceContext* dc, const platform::LogFont& font, int x, int y, unsigned align,
                   platform::ColorRef color, std::string_view text);

// Whitens a rectangle of `target` and combines the area (0, 0, w, h) of the
// text bitmap into it with a bitwise AND. The rectangle is x, y, w, h, each
// scaled by value * targetDpi / sourceDpi * percent / 100 (integer steps in
// that order). False when the bitmap could not be copied.
bool StretchTextBitmap(platform::DeviceContext* target, platform::DeviceContext* textBitmap, int x, int y, int w,
                       int h, int targetDpi, int sourceDpi, int percent);
