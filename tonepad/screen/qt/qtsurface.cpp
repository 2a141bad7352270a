/*
 * Draws the text screen into two QImages: the screen bitmap, which the window shows, and the staff
 * image, which collects glyphs and lines off screen until CopyStaffToScreen copies a part of it
 * over. Glyphs come from a sheet built once in the constructor from the glyph pixels. Every call
 * that changes the screen bitmap calls changed afterwards; staff calls do not, since the staff is
 * not shown until copied.
 */
#include "tonepad/screen/qt/qtsurface.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "platform/cp932.h"
#include "platform/dc.h"
#include "tonepad/screen/glyphs.h"

namespace tonepad::screen {

namespace {

// Sets the alpha byte to opaque over the colour bits.
QColor ColourOf(Rgb rgb) { return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)); }

QString FromCp932(std::string_view bytes) { return QString::fromStdString(platform::Cp932ToUtf8(bytes)); }

// Calls plot(x, y, n) for each pixel of the line from (x1, y1) to (x2, y2),
// both ends included, n counting them from 0. Bresenham, so that the same
// line always takes the same pixels (an exclusive-or line drawn again
// restores what was there).
template <class Plot>
void WalkLine(int x1, int y1, int x2, int y2, Plot plot)
{
    // With this error term, a line from (0,0) to (3,1) takes (0,0), (1,0), (2,1), (3,1), n running
    // 0 to 3.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (int x = x1, y = y1, n = 0;; ++n) {
        plot(x, y, n);
        if (x == x2 && y == y2)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

QFont ScreenFont()
{
    // No antialiasing and full hinting keep the glyphs crisp at the 16-pixel size.
    QFont f(QString::fromStdString(platform::SubstituteFace("FixedSys")));
    f.setPixelSize(16);
    f.setStyleHint(QFont::TypeWriter, QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QtScreenSurface::QtScreenSurface() : font_(ScreenFont())
{
    const std::vector<uint8_t>& px = GlyphSheet();
    sheet_ = QImage(kGlyphSheetWidth, kGlyphSheetHeight, QImage::Format_RGB32);
    for (int y = 0; y < kGlyphSheetHeight; ++y)
        for (int x = 0; x < kGlyphSheetWidth; ++x) {
            const uint8_t p = px[y * kGlyphSheetWidth + x];
            // Sheet pixels become white, the ink colour, or black; glyph drawing later treats the
            // black as see-through.
            sheet_.setPixel(x, y, p == kGlyphWhite ? 0xFFFFFFFF : p == kGlyphInk ? (0xFF000000u | kGlyphInkRgb) : 0xFF000000);
        }
    // Both images start at 640 x 480, the window's starting size.
    ResizeScreen(640, 480);
    ResizeStaff(640, 480);
}

void QtScreenSurface::MeasureText(std::string_view cp932, int& width, int& height)
{
    QFontMetrics m(font_);
    // The font's own advance for the text, not a count of cells.
    width = m.horizontalAdvance(FromCp932(cp932));
    height = m.height();
}

void QtScreenSurface::ResizeScreen(int width, int height)
{
    // At least 1 x 1, so a zero size never gives a null image.
    screen_ = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    screen_.fill(Qt::black);
    touch();
}

void QtScreenSurface::ResizeStaff(int width, int height)
{
    staff_ = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    staff_.fill(Qt::black);
}

void QtScreenSurface::DrawText(int x, int y, int cellWidth, int cellHeight, std::string_view cp932, Rgb foreground,
                               Rgb background)
{
    QPainter p(&screen_);
    p.setFont(font_);
    p.setPen(ColourOf(foreground));
    const QFontMetrics m(font_);
    // Centres the font in the cell: a 20-pixel cell with a 16-pixel font puts the baseline 2
    // pixels below the ascent.
    const int baseline = y + m.ascent() + std::max(0, (cellHeight - m.height()) / 2);
    // One cell per byte, so a double-byte character covers two cells; the clip keeps wider glyphs
    // inside the run's cells.
    p.fillRect(QRect(x, y, static_cast<int>(cp932.size()) * cellWidth, cellHeight), ColourOf(background));
    p.setClipRect(QRect(x, y, static_cast<int>(cp932.size()) * cellWidth, cellHeight));
    for (size_t i = 0; i < cp932.size();) {
        // A lead byte at the end with no trail byte is taken alone.
        const bool twoBytes = platform::IsCp932Lead(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size();
        const size_t len = twoBytes ? 2 : 1;
        const std::string_view one = cp932.substr(i, len);
        const unsigned char c = static_cast<unsigned char>(one[0]);
        // Control bytes and blanks draw only their background.
        if (len == 2 || (c > ' ' && c != 0x7F))
            p.drawText(QPoint(x + static_cast<int>(i) * cellWidth, baseline), FromCp932(one));
        i += len;
    }
    touch();
}

void QtScreenSurface::FillRect(int x1, int y1, int x2, int y2, Rgb colour)
{
    QPainter p(&screen_);
    // Corners may come in any order; the rectangle includes both.
    p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))),
               ColourOf(colour));
    touch();
}

void QtScreenSurface::putPixel(QImage& image, int x, int y, QRgb rgb)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixel(x, y, rgb);
}

void QtScreenSurface::XorLine(int x1, int y1, int x2, int y2, Rgb colour)
{
    WalkLine(x1, y1, x2, y2, [&](int x, int y, int) {
        if (x >= 0 && y >= 0 && x < screen_.width() && y < screen_.height())
            screen_.setPixel(x, y, (screen_.pixel(x, y) ^ colour) | 0xFF000000u);
    });
    touch();
}

void QtScreenSurface::ScreenGlyph(int x, int y, int glyph, Rgb background)
{
    // A glyph index outside the table draws nothing.
    if (glyph < 0 || glyph >= kGlyphCount)
        return;
    const GlyphRect& g = kGlyphTable[glyph];
    const QRgb bg = 0xFF000000u | background;
    for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
            const QRgb px = sheet_.pixel(g.left + i, g.top + j);
            putPixel(screen_, x + i, y + j, (px & 0xFFFFFF) == 0 ? bg : px);
        }
    touch();
}

void QtScreenSurface::StaffGlyph(int x, int y, int glyph)
{
    if (glyph < 0 || glyph >= kGlyphCount)
        return;
    const GlyphRect& g = kGlyphTable[glyph];
    for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i) {
            const int tx = x + i, ty = y + j;
            if (tx >= 0 && ty >= 0 && tx < staff_.width() && ty < staff_.height())
                staff_.setPixel(tx, ty, staff_.pixel(tx, ty) | sheet_.pixel(g.left + i, g.top + j));
        }
}

void QtScreenSurface::StaffLine(int x1, int y1, int x2, int y2, bool dotted)
{
    WalkLine(x1, y1, x2, y2, [&](int x, int y, int n) {
        // A dotted line takes every other pixel from its start, n = 0, 2, 4 and so on.
        if (!dotted || n % 2 == 0)
            putPixel(staff_, x, y, 0xFFFFFFFF);
    });
}

void QtScreenSurface::StaffFrame(int left, int top, int right, int bottom)
{
    StaffLine(left, top, right, top, false);
    StaffLine(left, bottom, right, bottom, false);
    StaffLine(left, top, left, bottom, false);
    StaffLine(right, top, right, bottom, false);
}

void QtScreenSurface::ClearStaff() { staff_.fill(Qt::black); }

void QtScreenSurface::CopyStaffToScreen(int sourceX, int sourceY, int width, int height, int destX, int destY)
{
    QPainter p(&screen_);
    // Copies the staff region unchanged onto the screen at the destination.
    p.drawImage(QPoint(destX, destY), staff_, QRect(sourceX, sourceY, width, height));
    touch();
}

} // namespace tonepad::screen
