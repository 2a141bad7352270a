// The text screen on Qt: the screen bitmap and the staff image are QImages;
// texts are drawn cell by cell in the screen font (Unifont at 16 pixels, the
// stand-in for the fixed-pitch screen font), so that every character stands
// in its cells whatever the font's own advances.
#pragma once

#include <QFont>
#include <QImage>
#include <functional>

#include "tonepad/screen/surface.h"

namespace tonepad::screen {

class QtScreenSurface : public ScreenSurface {
public:
    QtScreenSurface();

    void MeasureText(std::string_view cp932, int& width, int& height) override;
    void ResizeScreen(int width, int height) override;
    void ResizeStaff(int width, int height) override;
    void DrawText(int x, int y, int cellWidth, int cellHeight, std::string_view cp932, Rgb foreground,
                  Rgb background) override;
    void FillRect(int x1, int y1, int x2, int y2, Rgb colour) override;
    void XorLine(int x1, int y1, int x2, int y2, Rgb colour) override;
    void ScreenGlyph(int x, int y, int glyph, Rgb background) override;
    void StaffGlyph(int x, int y, int glyph) override;
    void StaffLine(int x1, int y1, int x2, int y2, bool dotted) override;
    void StaffFrame(int left, int top, int right, int bottom) override;
    void ClearStaff() override;
    void CopyStaffToScreen(int sourceX, int sourceY, int width, int height, int destX, int destY) override;

    const QImage& image() const { return screen_; }
    const QImage& staffImage() const { return staff_; }
    // The font texts are drawn in from now on (the cell size stays).
    void SetFont(const QFont& font) { font_ = font; }
    const QFont& font() const { return font_; }
    // Called after every change of the screen bitmap (the window repaints).
    std::function<void()> changed;

private:
    void touch()
    {
        if (changed)
            changed();
    }
    void putPixel(QImage& image, int x, int y, QRgb rgb);

    QImage screen_;
    QImage staff_;
    QImage sheet_; // the glyph sheet, ARGB
    QFont font_;
};

// The screen font: the face that stands in for the fixed-pitch screen font,
// at 16 pixels.
QFont ScreenFont();

} // namespace tonepad::screen
