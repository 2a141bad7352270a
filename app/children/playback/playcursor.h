// The arithmetic of the play-with-score dialog, without its window: where in
// the song the player is, the box that marks a measure on the page picture,
// the part of the picture the view shows, and the tempo measured by tapping
// the Space key.
//
// Ticks are the song's (its division per quarter note); page units are the
// engine's layout units (margins included); picture units are pixels of the
// page picture.
#pragma once

#include "app/model/syncmeta.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace playcursor {

// The tick of a MIDI position in quarter notes: the middle of the quarter
// note before the reported one (division * quarter - division / 2), never
// before the start.
int64_t MidiTick(int32_t division, int32_t quarter);

// The tick of a wave position in whole seconds, interpolated between the
// sync points: from the origin (tick 0 at 0 s) to the first point, between
// the two points around the position, and past the last point at the last
// segment's rate. No points: 0. Two points of the same time do not divide:
// the later point's tick is taken. Never before the start.
int64_t WaveTick(const std::vector<syncmeta::SyncPoint>& points, int64_t seconds);

// The first rectangle of a kind (1 lyric, 3 marker) in a staff row and
// measure; false when there is none.
using WordsRectLookup = std::function<bool(int kind, int row, int measure, QRect* rect)>;

// The box of a measure on the page, in page units: from the marker's left
// and top to the lyric's right and bottom of the first row from `firstRow`
// on, extended in height by the rows below it until the first row without
// rectangles. An empty rectangle when the first row has none.
QRect MeasureBox(const WordsRectLookup& lookup, int firstRow, int measure);

// Page units to picture units: x * picture width / page width, y * picture
// height / page height, then * reduction / 100 (the page is drawn at the
// layout's reduction). Empty when a size is not positive.
QRect PageToPicture(const QRect& box, QSize picture, QSize page, int reduction);
// Picture units back to page units (the inverse of PageToPicture).
QPoint PictureToPage(QPoint at, QSize picture, QSize page, int reduction);

// The picture of a page of `page` size that fills `width`: as wide, and as
// high as the page's proportions make it (at least 1 x 1). Empty when a
// size is not positive.
QSize FitToWidth(QSize page, int width);

// Where a view of `view` size over the picture starts so that it shows the
// mark: its bottom-right corner on the mark's, moved right and down to stay
// at 0 or more, then left and up until the mark's left and top are inside.
QPoint ScrollOrigin(const QRect& mark, QSize view);

// The tempo measured with the Space key. A tap is a key-down; the time from
// one key-down to the next gives a tempo sample, the share of it the key was
// held a ratio sample. Each average is the mean of the first five samples,
// after which the newest sample weighs one fifth.
class TapTempo {
public:
    // A key went down at `now` (milliseconds). Any key but the tap key
    // clears everything; the tap key while held (auto-repeat) is ignored.
    // Returns true when the tap completed a sample (Tempo() changed).
    bool KeyDown(bool tapKey, int64_t now);
    // A tap key went up.
    void KeyUp(int64_t now);
    void Clear();

    int Tempo() const { return tempo_; }   // beats per minute
    int Ratio() const { return ratio_; }   // percent of the beat held
    int Samples() const { return tempoCount_; }

private:
    int64_t lastDown_ = 0;
    int64_t lastUp_ = 0;
    bool downSeen_ = false; // a key-down since the last clear
    bool upSeen_ = false;
    int tempo_ = 0;
    int ratio_ = 0;
    int tempoCount_ = 0;
    int ratioCount_ = 0;
    bool held_ = false;
};

} // namespace playcursor
