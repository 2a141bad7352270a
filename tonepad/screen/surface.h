// What the text screen draws on: the 640 x 480 screen bitmap and the
// off-screen staff image, in pixels (x to the right, y downward, both
// corners of a rectangle included). The text screen (textscreen.h) works out
// every position and colour; a surface only puts pixels. The Qt surface
// (qt/qtsurface.h) draws on images shown in the editor's window; the
// recording surface (recsurface.h) writes down what was asked of it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tonepad::screen {

using Rgb = uint32_t; // 0xRRGGBB

class ScreenSurface {
public:
    virtual ~ScreenSurface() = default;

    // Width and height in pixels of a code page 932 text in the screen font.
    virtual void MeasureText(std::string_view cp932, int& width, int& height) = 0;
    // Makes the screen bitmap and the staff image that size (filled black).
    virtual void ResizeScreen(int width, int height) = 0;
    virtual void ResizeStaff(int width, int height) = 0;

    // Text with an opaque background from (x, y): each single byte takes one
    // cell, a double-byte character two.
    virtual void DrawText(int x, int y, int cellWidth, int cellHeight, std::string_view cp932, Rgb foreground,
                          Rgb background) = 0;
    virtual void FillRect(int x1, int y1, int x2, int y2, Rgb colour) = 0;
    // A one-pixel line mixed in by exclusive-or (drawing it again restores).
    virtual void XorLine(int x1, int y1, int x2, int y2, Rgb colour) = 0;
    // Glyph `glyph` of the glyph sheet with its top-left corner at (x, y);
    // its black pixels take `background`.
    virtual void ScreenGlyph(int x, int y, int glyph, Rgb background) = 0;

    // The staff image: glyphs ORed onto it, white lines (dotted: every other
    // pixel), a white frame, cleared to black, and blocks copied to the screen.
    virtual void StaffGlyph(int x, int y, int glyph) = 0;
    virtual void StaffLine(int x1, int y1, int x2, int y2, bool dotted) = 0;
    virtual void StaffFrame(int left, int top, int right, int bottom) = 0;
    virtual void ClearStaff() = 0;
    virtual void CopyStaffToScreen(int sourceX, int sourceY, int width, int height, int destX, int destY) = 0;
};

} // namespace tonepad::screen
