/*
 * Implements the text screen and its cell mirror. TextScreen turns cell positions, attributes and
 * staff positions into pixel coordinates and palette colours for the surface, and for texts and
 * filled cells also writes the same bytes and attributes into the CellMirror, so the screen can be
 * read back. Setup measures the surface's font, recomputes the geometry, resizes the mirror (which
 * blanks it) and resizes the screen bitmap and staff image, so it has to run once the surface can
 * measure text.
 */
#include "tonepad/screen/textscreen.h"

#include <algorithm>

#include "tonepad/screen/glyphs.h"

namespace tonepad::screen {

void CellMirror::Resize(int columns, int rows)
{
    // Negative sizes become 0 so the product cannot go negative; assign resets every cell to a
    // blank with attribute 0.
    columns_ = std::max(0, columns);
    rows_ = std::max(0, rows);
    cells_.assign(static_cast<size_t>(columns_) * rows_, Cell{});
}

void CellMirror::Write(int column, int row, std::string_view bytes, Attribute attr)
{
    if (row < 0 || row >= rows_)
        return;
    // Bytes off either side are skipped one at a time instead of ending the write, so a text
    // starting at column -2 still shows from its third byte at column 0; a row off the screen
    // drops the whole text.
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int c = column + static_cast<int>(i);
        if (c < 0 || c >= columns_)
            continue;
        cells_[row * columns_ + c] = Cell{static_cast<uint8_t>(bytes[i]), attr};
    }
}

void CellMirror::Fill(int left, int top, int right, int bottom, Attribute attr)
{
    // The rectangle is clipped to the screen with both corners included; an inverted rectangle
    // runs no iterations.
    for (int r = std::max(0, top); r <= std::min(bottom, rows_ - 1); ++r)
        for (int c = std::max(0, left); c <= std::min(right, columns_ - 1); ++c)
            cells_[r * columns_ + c] = Cell{' ', attr};
}

std::string CellMirror::Text(int column, int row, int length) const
{
    std::string out;
    if (row < 0 || row >= rows_)
        return out;
    // Cells off the screen add nothing, so the result can be shorter than `length`.
    for (int c = column; c < column + length; ++c)
        if (c >= 0 && c < columns_)
            out += static_cast<char>(cells_[row * columns_ + c].byte);
    return out;
}

Attribute CellMirror::Attr(int column, int row) const
{
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_)
        return 0;
    return cells_[row * columns_ + column].attr;
}

std::string CellMirror::Dump() const
{
    std::string out;
    for (int r = 0; r < rows_; ++r) {
        std::string line = RowText(r);
        // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        out += '\n';
    }
    return out;
}

TextScreen::TextScreen(ScreenSurface& surface) : surface_(surface)
{
    cells_.Resize(geometry_.columns, geometry_.rows);
}

void TextScreen::Setup()
{
    // With a 16-pixel font "ABCDE" measuring 40 x 16 this gives 8 x 16 cells, 80 columns and 30
    // rows; an 18-pixel-high font gives 26 rows and a screen cut to 468 pixels.
    int w = 0, h = 0;
    surface_.MeasureText("ABCDE", w, h);
    ScreenGeometry g;
    // A font that measures nothing (no font at all) keeps the 8 x 16 cells.
    g.cellWidth = w >= 5 ? w / 5 : 8;
    g.cellHeight = h > 0 ? h : 16;
    g.columns = kScreenWidth / g.cellWidth;
    g.rows = kScreenHeight / g.cellHeight;
    g.height = g.rows * g.cellHeight;
    geometry_ = g;
    cells_.Resize(g.columns, g.rows);
    // The staff image is columns x cell width wide, which is under 640 when the cell width does
    // not divide it: 7-pixel cells give 91 columns and 637 pixels.
    surface_.ResizeScreen(kScreenWidth, g.height);
    surface_.ResizeStaff(g.columns * g.cellWidth, g.height);
}

int TextScreen::SetCursorCell(int column, int row)
{
    cursorColumn_ = column;
    cursorRow_ = row;
    return column;
}

void TextScreen::DrawCellText(Attribute attr, std::string_view text)
{
    if (text.empty())
        return;
    int fore = ForeColour(attr), back = BackColour(attr);
    // kAttrReverse holds two bits; either one alone swaps the colours.
    if (attr & kAttrReverse)
        std::swap(fore, back);
    const int cw = geometry_.cellWidth, ch = geometry_.cellHeight;
    const int x = cursorColumn_ * cw, y = cursorRow_ * ch;
    surface_.DrawText(x, y, cw, ch, text, kTextPalette[fore], kTextPalette[back]);
    // The underline takes the attribute's unswapped foreground, so on reversed text it has the
    // colour the cells' background was drawn in. With 8 x 16 cells, three bytes at column 10
    // underline pixels 80 to 103.
    if (attr & kAttrUnderline) {
        const int last = y + ch - 1;
        surface_.FillRect(x, last, x + static_cast<int>(text.size()) * cw - 1, last,
                          kTextPalette[ForeColour(attr)]);
    }
    // The mirror keeps the attribute as given, callers' flag bits included.
    cells_.Write(cursorColumn_, cursorRow_, text, attr);
}

void TextScreen::FillCells(int colour, int left, int top, int right, int bottom)
{
    // The colour is cut to a palette index; the mirror records it as a background with foreground
    // 0.
    colour &= 15;
    const int cw = geometry_.cellWidth, ch = geometry_.cellHeight;
    if (right < left || bottom < top)
        return;
    // Cells (2,1) to (3,1) with 8 x 16 cells fill pixels 16,16 to 31,31.
    surface_.FillRect(left * cw, top * ch, (right + 1) * cw - 1, (bottom + 1) * ch - 1, kTextPalette[colour]);
    cells_.Fill(left, top, right, bottom, static_cast<Attribute>(colour << 4));
}

void TextScreen::DrawLine(int x1, int y1, int x2, int y2, int colour)
{
    const Rgb rgb = kTextPalette[colour & 15];
    // Lines and rectangles alike cover both corners.
    surface_.FillRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), rgb);
}

void TextScreen::DrawXorLine(int x1, int y1, int x2, int y2, int colour)
{
    surface_.XorLine(x1, y1, x2, y2, kTextPalette[colour & 15]);
}

void TextScreen::ScreenGlyph(int x, int y, int glyph, Attribute attr)
{
    // A glyph number outside the table draws nothing.
    if (glyph < 0 || glyph >= kGlyphCount)
        return;
    const GlyphRect& g = kGlyphTable[glyph];
    // The +1 puts the odd pixel of the gap above: a 16-pixel cell and an 11-pixel glyph give a top
    // of y + 3, leaving 2 below.
    const int top = y + (geometry_.cellHeight - g.height + 1) / 2;
    surface_.ScreenGlyph(x, top, glyph, kTextPalette[BackColour(attr)]);
}

int TextScreen::StaffGlyph(int x, int staffPosition, int glyph)
{
    // Out-of-range glyphs draw nothing and return 0, not a top.
    if (glyph < 0 || glyph >= kGlyphCount)
        return 0;
    const GlyphRect& g = kGlyphTable[glyph];
    const int left = x + g.dx - g.width / 2;
    // Each staff step moves 3 pixels up from origin + 138: origin 0, position 10, dy 0 and height
    // 20 end with top 138 - 30 - 10 = 98.
    int top = staffOrigin_ + 138 - 3 * staffPosition + g.dy;
    // Glyphs 13 and 12 get fixed shifts of 2 up and 1 down before centring on the line.
    if (glyph == 13)
        top -= 2;
    if (glyph == 12)
        top += 1;
    top -= g.height / 2;
    surface_.StaffGlyph(left, top, glyph);
    return top;
}

void TextScreen::CopyStaffToScreen(int sourceX, int sourceY, int width, int height, int destX, int destY)
{
    surface_.CopyStaffToScreen(sourceX, sourceY, width, height, destX, destY);
}

void TextScreen::StaffLine(int x1, int y1, int x2, int y2) { surface_.StaffLine(x1, y1, x2, y2, false); }

void TextScreen::StaffDottedLine(int x1, int y1, int x2, int y2) { surface_.StaffLine(x1, y1, x2, y2, true); }

void TextScreen::StaffFrame(int left, int top, int right, int bottom)
{
    surface_.StaffFrame(left, top, right, bottom);
}

void TextScreen::ClearStaffImage() { surface_.ClearStaff(); }

} // namespace tonepad::screen
