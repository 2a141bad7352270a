// Pagination: lays the shaped notation model out for one page size.
// Measure by measure every note gets its written value, stem, beams and
// horizontal place; measures fill rows (a row being one system of all the
// staves printed together) up to the width, each row's height comes from
// what sticks out of its staves, rows are stretched to the full width and
// broken into pages, and every finished row is kept as a page snapshot that
// the page drawing replays.
//
// Sizes are layout units inside the page margins.
#pragma once

#include "layout/state.h"

#include <climits>

// Result of MIDI_step4 (and of the engine object's ReadyToGo) when the
// layout could not even be started: the loop of CalcPage stops at once.
constexpr int kLayoutAbandoned = INT_MIN;

// The page count (1 or more), or -p when the song does not fit: p is the
// percentage of this size at which it would (0 when nothing of it fits);
// kLayoutAbandoned when the song has no measure (it could not be read).
int MIDI_step4(SvxLayoutState* engine, int width, int height);

// Adds measure j to the row that starts with measure R while it fits in
// `available`; 1 when the row is complete (j may have moved back by one: it
// begins the next row), with the row's staff heights computed; else 0.
int FillRow(SvxLayoutState* engine, int R, int& j, int available);
// Spreads `spare` width over the measures and notes of the row starting at
// R (the song's last row only up to the last-row ratio of the width).
void JustifyRow(SvxLayoutState* engine, int spare, int R);
// Columns of the measure's note starts over all printed tracks: the notes'
// x positions and the measure's width.
void SpaceMeasure(SvxLayoutState* engine, int m);

// The first measure (from 1) of a page, or with `last` its last measure;
// 0 when there is no such page.
int GetPageFirstMeasure(SvxLayoutState* engine, int page, int last);
// The page that shows the tick (its measure, or the measure it repeats);
// page 1 when no page does.
int GetPageOfTick(SvxLayoutState* engine, int tick);
// The earliest note start when the measure lies within the count-in
// measures, else -1.
int GetPrintStartTick(SvxLayoutState* engine, int measure);
