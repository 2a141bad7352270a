// The text screen of the sequence editor: a 640 x 480 bitmap divided into
// character cells, a 16-colour palette and a 16-bit attribute for every text
// that is drawn.
//
// Attribute: bits 0-3 the foreground colour index, 4-7 the background,
// 0x100 underline, 0x600 reverse (either bit swaps foreground and
// background); bits 11-15 are the callers' own flags.
//
// Geometry: the cell is measured on the screen font ("ABCDE" / 5 wide, as
// high as that text); columns = 640 / cell width, rows = 480 / cell height,
// and the screen height is cut to whole rows. Unifont at 16 pixels gives 80 x
// 30 cells of 8 x 16.
//
// Positions are cells (column, row) for texts and pixels for lines and
// glyphs. Besides drawing on its surface, the screen keeps a mirror of what
// each cell holds (the code page 932 byte and the attribute it was drawn
// with), so that screens can be checked by their text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tonepad/screen/surface.h"

namespace tonepad::screen {

using Attribute = uint16_t;

inline constexpr Attribute kAttrUnderline = 0x100;
inline constexpr Attribute kAttrReverse = 0x600;
inline constexpr Attribute kAttrReverseBit = 0x400; // the bit the editors add

constexpr int ForeColour(Attribute a) { return a & 15; }
constexpr int BackColour(Attribute a) { return (a >> 4) & 15; }

// Colour index -> RGB. Indexes 1, 3, 5 and 6 are black; 7 is the darker grey
// and 8 the lighter one.
inline constexpr Rgb kTextPalette[16] = {
    0x000000, 0x000000, 0x008000, 0x000000, 0x800000, 0x000000, 0x000000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct ScreenGeometry {
    int cellWidth = 8;
    int cellHeight = 16;
    int columns = 80;
    int rows = 30;
    int height = 480; // whole rows only
};

// What each cell of the screen holds: the byte drawn there (a double-byte
// character fills two cells: lead byte, then trail byte) and its attribute.
// Cells only filled with a colour hold a space with that colour as their
// background.
class CellMirror {
public:
    struct Cell {
        uint8_t byte = ' ';
        Attribute attr = 0;
    };

    void Resize(int columns, int rows);
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    void Write(int column, int row, std::string_view bytes, Attribute attr);
    void Fill(int left, int top, int right, int bottom, Attribute attr);

    // Bytes of `length` cells from (column, row); cells off the screen are
    // left out.
    std::string Text(int column, int row, int length) const;
    std::string RowText(int row) const { return Text(0, row, columns_); }
    Attribute Attr(int column, int row) const;
    // Every row, one per line, trailing blanks cut (for failure messages).
    std::string Dump() const;

private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> cells_;
};

class TextScreen {
public:
    explicit TextScreen(ScreenSurface& surface);

    // Measures the screen font and sets the geometry; makes the screen
    // bitmap 640 x (whole rows) and the staff image columns x cell width
    // wide and as high as the screen.
    void Setup();

    const ScreenGeometry& geometry() const { return geometry_; }
    int CellWidth() const { return geometry_.cellWidth; }
    int CellHeight() const { return geometry_.cellHeight; }
    int Columns() const { return geometry_.columns; }
    int Rows() const { return geometry_.rows; }

    // The text cursor: where the next DrawCellText draws. Returns the column.
    int SetCursorCell(int column, int row);
    int CursorColumn() const { return cursorColumn_; }
    int CursorRow() const { return cursorRow_; }

    // Draws code page 932 text at the text cursor (which does not move):
    // colours from the attribute (swapped when reversed), an opaque
    // background, and with the underline bit a line along the last pixel row
    // of the cells in the attribute's own foreground colour.
    void DrawCellText(Attribute attr, std::string_view text);
    // Fills the cells of a rectangle (both corners included) with a colour.
    void FillCells(int colour, int left, int top, int right, int bottom);
    // A vertical line when x1 = x2, a horizontal one when y1 = y2 (both end
    // points drawn), otherwise a filled rectangle from corner to corner.
    void DrawLine(int x1, int y1, int x2, int y2, int colour);
    int DrawLineBlack(int x1, int y1, int x2, int y2)
    {
        DrawLine(x1, y1, x2, y2, 0);
        return 0;
    }
    void DrawXorLine(int x1, int y1, int x2, int y2, int colour);
    // A glyph with its left edge at x, centred in the text row whose top is
    // y: top = y + (cell height - glyph height + 1) / 2. Its black pixels
    // take the attribute's background colour.
    void ScreenGlyph(int x, int y, int glyph, Attribute attr);

    // The staff image. The staff view sets its vertical origin; StaffGlyph
    // places glyph g at staff position p (3 pixels a step): left = x + dx -
    // width / 2, top = origin + 138 - 3p + dy (2 less for the bass clef, 1
    // more for the treble clef) - height / 2; returns the top.
    void SetStaffOrigin(int y) { staffOrigin_ = y; }
    int StaffOrigin() const { return staffOrigin_; }
    int StaffGlyph(int x, int staffPosition, int glyph);
    void CopyStaffToScreen(int sourceX, int sourceY, int width, int height, int destX, int destY);
    void StaffLine(int x1, int y1, int x2, int y2);
    void StaffDottedLine(int x1, int y1, int x2, int y2);
    void StaffFrame(int left, int top, int right, int bottom);
    void ClearStaffImage();

    const CellMirror& cells() const { return cells_; }
    ScreenSurface& surface() { return surface_; }

private:
    ScreenSurface& surface_;
    ScreenGeometry geometry_;
    CellMirror cells_;
    int cursorColumn_ = 0;
    int cursorRow_ = 0;
    int staffOrigin_ = 0;
};

} // namespace tonepad::screen
