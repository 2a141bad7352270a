// Two renderings of one page held against each other, as a reader would:
// where one draws ink that the other leaves out, and where one draws
// heavier than the other (a bold text printed regular, a thick bar line
// drawn thin).
#pragma once

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace inkcompare {

// Grey levels: ink is darker than mid-grey; a pixel darker than a light
// grey is touched by a drawing (the faint edge a rasterizer gives a line
// that covers a pixel in part).
constexpr int kInk = 128;
constexpr int kTouched = 224;

struct InkCount {
    long long apart = 0;  // pixels of ink in either with nothing drawn near them in the other
    long long ink = 0;    // pixels of ink in both
    long long heavier = 0; // cells where one is drawn much heavier than the other
    long long cells = 0;   // cells with ink in either
    bool comparable = true; // false: the images could not be read, or their sizes differ
};

// Holds image `a` against image `b` (files of any format Qt reads, taken
// in grey). A pixel of ink is matched by a touched pixel of the other within
// `reach` pixels: two rasterizers put the edges of a line a pixel apart.
// Weight is compared cell by cell (squares of `cell` pixels): the sum of
// the darkness of each; a cell is heavier in one where that sum exceeds the
// other's by more than a third of it and by more than a line of full ink a
// pixel and a half wide across the cell (a line that one rasterizer draws a
// pixel wider, or smears into a gap of a pixel, stays within that). Sizes
// may differ by a pixel (A4 is no whole number of pixels at most
// resolutions); more, and the pages are not comparable.
inline InkCount Compare(const std::string& pathA, const std::string& pathB, int reach, int cell = 8)
{
    const QImage a = QImage(QString::fromStdString(pathA)).convertToFormat(QImage::Format_Grayscale8);
    const QImage b = QImage(QString::fromStdString(pathB)).convertToFormat(QImage::Format_Grayscale8);
    InkCount count;
    if (a.isNull() || b.isNull() || std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) {
        count.comparable = false;
        return count;
    }
    const int width = std::min(a.width(), b.width());
    const int height = std::min(a.height(), b.height());
    auto unmatched = [&](const QImage& from, const QImage& in) {
        for (int y = 0; y < height; ++y) {
            const uchar* row = from.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                if (row[x] >= kInk)
                    continue;
                ++count.ink;
                bool near = false;
                for (int ny = std::max(0, y - reach); ny <= std::min(height - 1, y + reach) && !near; ++ny) {
                    const uchar* other = in.constScanLine(ny);
                    for (int nx = std::max(0, x - reach); nx <= std::min(width - 1, x + reach) && !near; ++nx)
                        near = other[nx] < kTouched;
                }
                count.apart += near ? 0 : 1;
            }
        }
    };
    unmatched(a, b);
    unmatched(b, a);
    for (int top = 0; top < height; top += cell) {
        for (int left = 0; left < width; left += cell) {
            long long darkA = 0, darkB = 0;
            bool inked = false;
            for (int y = top; y < std::min(height, top + cell); ++y) {
                const uchar* ra = a.constScanLine(y);
                const uchar* rb = b.constScanLine(y);
                for (int x = left; x < std::min(width, left + cell); ++x) {
                    darkA += 255 - ra[x];
                    darkB += 255 - rb[x];
                    inked = inked || ra[x] < kInk || rb[x] < kInk;
                }
            }
            if (!inked)
                continue;
            ++count.cells;
            const long long more = std::max(darkA, darkB);
            const long long less = std::min(darkA, darkB);
            if (more - less > more / 3 && 2 * (more - less) > 3 * 255LL * cell)
                ++count.heavier;
        }
    }
    return count;
}

// The darkness of a whole image (a file of any format Qt reads, taken in
// grey): the sum over its pixels of how far each is from white, in
// full-ink pixels; -1 when it cannot be read.
inline double Darkness(const std::string& path)
{
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return -1;
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            sum += 255 - row[x];
    }
    return sum / 255.0;
}

} // namespace inkcompare
