// Small helpers shared by the pagination and the page drawing: measures by
// number without walking the list each time, the measures around a bar
// line, keys as a staff shows them, and the first track of a staff row.
#pragma once

#include "model/model.h"
#include "layout/state.h"

namespace layout {

// The measures a layout lays out and draws: the song's own
// (Song::songMeasureCount), never more than the measure list holds.
int MeasureCount(SvxLayoutState* engine);

// Measure m of the song (null outside 0 .. MeasureCount - 1), by the
// engine's index of the measures.
Measure* MeasureAt(SvxLayoutState* engine, int m);

// A measure that is printed (not a repeated copy).
inline bool Shown(const Measure* m)
{
    return m && !(m->flags & kMeasureRepeatCopy);
}

// The last printed measure before m, and the first from m on (-1: none).
int PrevShown(SvxLayoutState* engine, int m);
int NextShown(SvxLayoutState* engine, int m);

// Sharps and flats of measure m's key as a staff with that capo shows it.
struct KeySigns {
    int sharps = 0;
    int flats = 0;
    bool operator==(const KeySigns&) const = default;
};
KeySigns KeyOf(SvxLayoutState* engine, int m, int capo);

// True when the two measures' metres are written differently.
bool MeterDiffers(const Measure* a, const Measure* b);

// The first track (in track order) on staff row `row`, or null.
Track* RowTrack(SvxLayoutState* engine, int row);
// The staff line interval of a track's staff (20, or scaled for tablature).
int IntervalOf(SvxLayoutState* engine, const Track* track);

} // namespace layout
