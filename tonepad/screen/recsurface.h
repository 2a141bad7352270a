// A surface that draws nothing and writes down every call, one line each,
// for tests of what a screen drew beyond its text (which the cell mirror of
// the text screen holds):
//
//   text X,Y FG/BG "bytes"      fill X1,Y1-X2,Y2 RGB      xor X1,Y1-X2,Y2 RGB
//   glyph G X,Y BG              staffglyph G X,Y          staffline X1,Y1-X2,Y2
//   staffdots X1,Y1-X2,Y2       staffframe L,T-R,B        staffclear
//   copy SX,SY WxH -> DX,DY     screen WxH                staff WxH
//
// RGB values are six hexadecimal digits. Its font measures every byte as one
// cell of the given size.
#pragma once

#include <string>
#include <vector>

#include "tonepad/screen/surface.h"

namespace tonepad::screen {

class RecordingSurface : public ScreenSurface {
public:
    explicit RecordingSurface(int cellWidth = 8, int cellHeight = 16) : cellWidth_(cellWidth), cellHeight_(cellHeight) {}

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

    const std::vector<std::string>& calls() const { return calls_; }
    // The calls that start with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void clear() { calls_.clear(); }

private:
    int cellWidth_;
    int cellHeight_;
    std::vector<std::string> calls_;
};

} // namespace tonepad::screen
