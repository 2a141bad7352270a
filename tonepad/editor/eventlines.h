// The event lines of the track editor: one 32-character line per step event,
// and the position (measure, step, tick) at which each event falls.
//
// Line layout (columns):
//   0-4    the measure as "%4d " (blank when not shown)
//   5-9    the step as "%4d:" ("    :" when not shown)
//   10-    the event: a note's name, octave and number ("C 4 60"), or the
//          command's name; most kinds then show their step time, first and
//          second value at column 17 as "%5d%5d%4d ".
// Timed kinds (below 0xF0) with a step time of 0 blank column 21; a tied
// note shows "*" at column 27. Lines never run past column 31.
//
// Positions: walking a track from its start with measure 1, step 1, tick 0,
// a timed event with a step time adds a step and its ticks, a measure end
// starts the next measure, and a same-measure event is a measure of its own
// (it also closes an open measure before it).
#pragma once

#include <cstdint>
#include <string>

#include "tonepad/model/model.h"

namespace tonepad {

inline constexpr int kEventLineWidth = 32;

// The line of one event; a measure or step of 0 or less is shown blank.
// Notes are named in the song's key (the first key of the key list).
std::string FormatEventLine(const Model& m, const SeqEvent& e, int32_t measure, int32_t step);

// The name of a controller on a CONTROL line ("VOLUME  ", "CONTROL ", ...).
const char* ControllerName(int controller);

// A walk over a track's events: the position before event `index`. Advance
// moves past one event; Shown gives the measure, step and tick shown for
// the event at `index` (an event right in front of a same-measure event that
// closes an open measure belongs to the measure after it).
struct EventPosition {
    int32_t index = 0;
    int32_t measure = 1;
    int32_t step = 1;
    int32_t tick = 0;

    void Advance(const Model& m, const TrackRecord* track);
    EventPosition Shown(const Model& m, const TrackRecord* track) const;
    // Walks from `from` (or the start) up to `index`.
    static EventPosition At(const Model& m, const TrackRecord* track, int32_t index,
                            const EventPosition* from = nullptr);
};

} // namespace tonepad
