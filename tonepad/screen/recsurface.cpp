/*
 * Implements the recording surface: each drawing call formats its arguments into one text line and
 * appends it to calls_ in the order the calls came, and nothing is drawn. Only MeasureText answers
 * a question, from the fixed cell size. Tests read the log through calls() or CallsStartingWith
 * and empty it with clear().
 */
#include "tonepad/screen/recsurface.h"

#include <cstdio>

namespace tonepad::screen {

namespace {

// Formats printf-style into a 160-byte buffer; snprintf cuts longer output and still ends it with
// a NUL, so one line holds at most 159 characters.
std::string Format(const char* fmt, auto... args)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

} // namespace

void RecordingSurface::MeasureText(std::string_view cp932, int& width, int& height)
{
    // Each byte counts as one cell, so a double-byte character measures two; "ABCDE" on the
    // default 8 x 16 cells gives 40 x 16, which TextScreen::Setup turns back into 8-pixel cells.
    width = static_cast<int>(cp932.size()) * cellWidth_;
    height = cellHeight_;
}

void RecordingSurface::ResizeScreen(int width, int height) { calls_.push_back(Format("screen %dx%d", width, height)); }

void RecordingSurface::ResizeStaff(int width, int height) { calls_.push_back(Format("staff %dx%d", width, height)); }

void RecordingSurface::DrawText(int x, int y, int, int, std::string_view cp932, Rgb foreground, Rgb background)
{
    // The text bytes are appended after formatting, so a long text is never cut by the buffer; the
    // cell size arguments are not written down.
    calls_.push_back(Format("text %d,%d %06X/%06X \"", x, y, foreground, background) + std::string(cp932) + "\"");
}

void RecordingSurface::FillRect(int x1, int y1, int x2, int y2, Rgb colour)
{
    calls_.push_back(Format("fill %d,%d-%d,%d %06X", x1, y1, x2, y2, colour));
}

void RecordingSurface::XorLine(int x1, int y1, int x2, int y2, Rgb colour)
{
    calls_.push_back(Format("xor %d,%d-%d,%d %06X", x1, y1, x2, y2, colour));
}

void RecordingSurface::ScreenGlyph(int x, int y, int glyph, Rgb background)
{
    calls_.push_back(Format("glyph %d %d,%d %06X", glyph, x, y, background));
}

void RecordingSurface::StaffGlyph(int x, int y, int glyph)
{
    calls_.push_back(Format("staffglyph %d %d,%d", glyph, x, y));
}

void RecordingSurface::StaffLine(int x1, int y1, int x2, int y2, bool dotted)
{
    calls_.push_back(Format(dotted ? "staffdots %d,%d-%d,%d" : "staffline %d,%d-%d,%d", x1, y1, x2, y2));
}

void RecordingSurface::StaffFrame(int left, int top, int right, int bottom)
{
    calls_.push_back(Format("staffframe %d,%d-%d,%d", left, top, right, bottom));
}

void RecordingSurface::ClearStaff() { calls_.push_back("staffclear"); }

void RecordingSurface::CopyStaffToScreen(int sourceX, int sourceY, int width, int height, int destX, int destY)
{
    calls_.push_back(Format("copy %d,%d %dx%d -> %d,%d", sourceX, sourceY, width, height, destX, destY));
}

std::vector<std::string> RecordingSurface::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    // An empty prefix matches every call; a prefix of "staff" matches staffglyph, staffline,
    // staffdots, staffframe, staffclear and the "staff WxH" resize alike.
    for (const std::string& c : calls_)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

} // namespace tonepad::screen
