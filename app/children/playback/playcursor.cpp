/*
 * Pure arithmetic behind the play-along dialog. It turns a player position into a song tick, a
 * measure's word rectangles into a page box, and page units into picture pixels and back. It also
 * finds a scroll origin that keeps a mark in view. The free functions share no state. TapTempo
 * keeps timestamps between KeyDown and KeyUp calls and takes a sample only when a down, an up and
 * a later down arrive in time order.
 */
#include "app/children/playback/playcursor.h"

#include <algorithm>

namespace playcursor {

int64_t MidiTick(int32_t division, int32_t quarter)
{
    // Example: division 480 and quarter 3 give 1440 - 240 = 1200, while quarter 0 gives -240,
    // which the clamp lifts to 0; the product is taken in 64 bits.
    const int64_t tick = int64_t{division} * quarter - division / 2;
    return std::max<int64_t>(0, tick);
}

int64_t WaveTick(const std::vector<syncmeta::SyncPoint>& points, int64_t seconds)
{
    if (points.empty())
        return 0;
    syncmeta::SyncPoint previous;
    syncmeta::SyncPoint current; // the origin
    // The loop stops at the first point later than the position; if none is later, the last two
    // points (or the origin and the only point) stay as the segment.
    for (const syncmeta::SyncPoint& p : points) {
        previous = current;
        current = p;
        if (p.seconds > seconds)
            break;
    }
    const int64_t span = current.seconds - previous.seconds;
    if (span == 0)
        return std::max<int64_t>(0, current.tick);
    const int64_t ticks = current.tick - previous.tick;
    // Example: points (10 s, 4800) and (20 s, 8800) at 15 s give 4800 + 4000 * 5 / 10 = 6800, and
    // at 25 s give 8800 + 4000 * 5 / 10 = 10800.
    const int64_t tick = seconds < current.seconds ? previous.tick + ticks * (seconds - previous.seconds) / span
                                                   : current.tick + ticks * (seconds - current.seconds) / span;
    return std::max<int64_t>(0, tick);
}

QRect MeasureBox(const WordsRectLookup& lookup, int firstRow, int measure)
{
    QRect box;
    for (int row = std::max(0, firstRow); row < 64; ++row) {
        QRect marker, lyric;
        const bool hasMarker = lookup(3, row, measure, &marker);
        const bool hasLyric = lookup(1, row, measure, &lyric);
        const int left = hasMarker ? marker.left() : 0;
        const int top = hasMarker ? marker.top() : 0;
        const int right = hasLyric ? lyric.right() : 0;
        const int bottom = hasLyric ? lyric.bottom() : 0;
        // A row with neither rectangle has left and right both 0, so it also ends the search.
        if (left == right)
            break;
        // The first usable row fixes all four edges; later rows only widen top and bottom.
        if (box.isNull()) {
            box.setCoords(left, top, right, bottom);
        } else {
            box.setTop(std::min(box.top(), top));
            box.setBottom(std::max(box.bottom(), bottom));
        }
    }
    return box;
}

QRect PageToPicture(const QRect& box, QSize picture, QSize page, int reduction)
{
    if (box.isNull() || picture.width() <= 0 || picture.height() <= 0 || page.width() <= 0 || page.height() <= 0)
        return {};
    const int64_t r = std::max(1, reduction);
    // Example: x = 1000 on a 2000-wide page, 800-pixel picture, reduction 50: 1000 * 800 / 2000 =
    // 400, then 400 * 50 / 100 = 200.
    auto x = [&](int v) { return static_cast<int>(int64_t{v} * picture.width() / page.width() * r / 100); };
    auto y = [&](int v) { return static_cast<int>(int64_t{v} * picture.height() / page.height() * r / 100); };
    QRect out;
    out.setCoords(x(box.left()), y(box.top()), x(box.right()), y(box.bottom()));
    return out;
}

QPoint PictureToPage(QPoint at, QSize picture, QSize page, int reduction)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    const int64_t r = std::max(1, reduction);
    // Example: 200 pixels back with the sizes above gives 200 * 2000 / 800 = 500, then 500 * 100 /
    // 50 = 1000; truncation can lose a few units on a round trip.
    return QPoint(static_cast<int>(int64_t{at.x()} * page.width() / picture.width() * 100 / r),
                  static_cast<int>(int64_t{at.y()} * page.height() / picture.height() * 100 / r));
}

QSize FitToWidth(QSize page, int width)
{
    if (page.width() <= 0 || page.height() <= 0 || width <= 0)
        return {};
    const int64_t height = int64_t{width} * page.height() / page.width();
    // Example: a 2100 x 2970 page at width 700 gives 700 * 2970 / 2100 = 990.
    return QSize(width, static_cast<int>(std::clamp<int64_t>(height, 1, 32767)));
}

QPoint ScrollOrigin(const QRect& mark, QSize view)
{
    // The mark's coordinates are its edges (right and bottom as drawn).
    int x = mark.right() - view.width();
    int y = mark.bottom() - view.height();
    x = std::max(0, x);
    y = std::max(0, y);
    // Example: mark right 900, bottom 500, view 600 x 400 give x = 300, y = 100; a mark left of
    // 250 pulls x to 250, so the left edge wins when the mark is wider than the view.
    x = std::min(x, mark.left());
    y = std::min(y, mark.top());
    return QPoint(x, y);
}

void TapTempo::Clear()
{
    *this = TapTempo();
}

bool TapTempo::KeyDown(bool tapKey, int64_t now)
{
    if (!tapKey) {
        Clear();
        // Even a non-tap key press is kept as the latest key-down after the reset.
        lastDown_ = now;
        downSeen_ = true;
        return false;
    }
    // Only KeyUp clears held_, so repeated downs before an up leave the timestamps untouched.
    if (held_)
        return false;
    held_ = true;
    bool sampled = false;
    // An earlier tap is complete: its key went down, then up, then this one.
    if (downSeen_ && upSeen_ && lastDown_ < lastUp_ && lastUp_ < now) {
        // Capping the counts at 4 makes each new sample weigh 1 / (count + 1). Example: tempo 120
        // from 4 samples and a 400 ms beat give (150 + 480) / 5 = 126.
        tempoCount_ = std::min(tempoCount_, 4);
        ratioCount_ = std::min(ratioCount_, 4);
        const int64_t beat = now - lastDown_;
        tempo_ = static_cast<int>((60000 / beat + int64_t{tempo_} * tempoCount_) / (tempoCount_ + 1));
        ++tempoCount_;
        // Example: the key held 100 ms of a 400 ms beat gives a ratio sample of 25.
        ratio_ = static_cast<int>(((lastUp_ - lastDown_) * 100 / beat + int64_t{ratio_} * ratioCount_) /
                                  (ratioCount_ + 1));
        ++ratioCount_;
        sampled = true;
    }
    lastDown_ = now;
    downSeen_ = true;
    return sampled;
}

void TapTempo::KeyUp(int64_t now)
{
    held_ = false;
    lastUp_ = now;
    upSeen_ = true;
}

} // namespace playcursor
