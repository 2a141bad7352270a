// The columns of a rhythm track: the rhythm grid shows a track as columns of
// time, one per time position, and in each column one cell per instrument.
//
// A column is a run of events that sound together, ended by its closer: a
// timed event (kind below 0xF0) with a step, whose step is the column's
// length. Loop ends and starts, same-measure references and measure ends
// (the marks) are columns by themselves. Events before a mark that no
// closer ended, and the events at the end of the track after the last
// closer, form a column of their own without a closer; a free event at the
// end of the track is such a column (a new column waiting for its first
// hit).
//
// Hits: an instrument (a note number with the gate its hits get) has a hit
// in a column when a note of that number lies in it; the last one counts.
// Velocities are entered and shown in ten classes (the cell digits).
#pragma once

#include <cstdint>

#include "tonepad/model/model.h"

namespace tonepad::edit {

// Loop end, loop start, same measure, measure end: a column by itself.
constexpr bool IsColumnMark(uint8_t kind)
{
    return kind == kKindRepeatEnd || kind == kKindRepeatStart || kind == kKindSameMeasure ||
        kind == kKindMeasureEnd;
}

// The event that ends a column: a timed event with a step, or a mark.
bool IsColumnCloser(const SeqEvent& e);

// A column as event indexes, both included.
struct ColumnSpan {
    int32_t first = 0;
    int32_t last = -1;
    bool empty() const { return last < first; }
};

// The column that holds the event at `index` (held inside the track); empty
// on an empty track.
ColumnSpan ColumnAt(const Model& m, const TrackRecord* track, int32_t index);

// The first event of the column `n` columns on (n > 0) or back (n < 0) from
// the column that holds `index`; the walk stops at the first and at the last
// column.
int32_t StepColumns(const Model& m, const TrackRecord* track, int32_t index, int32_t n);

// The instrument's event in a column: the last note of that number; -1 when
// it has none.
int32_t InstrumentEvent(const Model& m, const TrackRecord* track, ColumnSpan column, int note);

// What a column is, as the grid's value rows show it.
enum ColumnType : int {
    kColumnNote = 0,        // closed by a sounding note; value: its step
    kColumnMeasureEnd = 1,  // value: the measure's length, at most 9999
    kColumnSameMeasure = 2, // value: the measure it repeats
    kColumnOther = 3,       // closed by a command or a silent note; value: its step
    kColumnRepeatEnd = 4,   // value: the repeat count
    kColumnRepeatStart = 5, // value 0
    kColumnFree = 6,        // a free event: value 0
};
struct ColumnInfo {
    ColumnType type = kColumnFree;
    int32_t value = 0;
};
ColumnInfo DescribeColumn(const Model& m, const TrackRecord* track, ColumnSpan column);

// The cell digit of a velocity: the number of the thresholds 0, 21, 35, 49,
// 63, 77, 91, 105, 119, 127 that lie below it (0 shows as ".").
int VelocityClass(int velocity);
// The velocity a digit enters: 0, 8, 22, 36, 50, 64, 78, 92, 106, 120.
int ClassVelocity(int digit);
// The step a new column gets: 120 at time base 480.
int32_t DefaultColumnStep(const Model& m);

// Sets, changes or removes the hit of an instrument (note, gate) in a
// column with a velocity (0 removes it):
//   1. the instrument's note in the column gets the gate and velocity (a
//      note of velocity 0 without a step goes; one that closes the column
//      stays as a silent note); a free event that ends the column becomes
//      the note with the default step;
//   2. else a silent note of the column is taken over;
//   3. else a new note behind the closer takes the closer's step (the
//      closer's step becomes 0), so that it closes the column; a column
//      without a closer gets it with the default step.
// A mark column takes no hit. Returns the index of the hit, -1 when there is
// none afterwards (removed, nothing to remove, a mark, or no room: then the
// track is as it was).
int32_t SetInstrumentHit(Model& m, TrackRecord* track, ColumnSpan column, int note, int gate, int velocity);

} // namespace tonepad::edit
