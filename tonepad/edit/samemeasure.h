// Same-measure upkeep: a same-measure event (0xFC) repeats an earlier
// measure named by its number (bytes 6-9, with the number also in its step
// field). When an edit adds or removes measures, the numbers behind the edit
// move, and the references must move with them:
//
//   before = MeasureNumberAt(index behind the edit)   (before the edit)
//   ... the edit ...
//   FixSameMeasureLinks(before, index behind the edit)
//
// A reference to a measure that the edit removed is parked: its measure
// becomes 9998 (never followed) and its step field keeps the old number, so
// that it points at no measure rather than at a wrong one. When measures are
// added again, parked references get their number back.
#pragma once

#include <cstdint>
#include <vector>

#include "tonepad/model/model.h"

namespace tonepad::edit {

// What MeasureNumberAt gives for an index at or past the track's end.
inline constexpr int32_t kPastTheEnd = 10000;

// The measure number (from 1) of the event at `index`; kPastTheEnd when the
// index is at or past the end of the track.
int32_t MeasureNumberAt(const Model& model, const TrackRecord* track, int32_t index);

// One same-measure event that the upkeep changed: where it is (after the
// edit) and its bytes before and after.
struct LinkChange {
    int32_t index;
    SeqEvent before;
    SeqEvent after;
};

// After an edit: with d = MeasureNumberAt(index) - measureBefore,
//   d > 0: parked references get their number back; references at or after
//          measureBefore move by d;
//   d < 0: references in [measure after, measureBefore) are parked;
//          references at or after measureBefore move by d.
// Every changed event's link is marked unresolved. References at 9998 or
// above are never moved. Changes are appended to `changes` when given.
void FixSameMeasureLinks(Model& model, TrackRecord* track, int32_t measureBefore, int32_t index,
                         std::vector<LinkChange>* changes = nullptr);

// Parks every reference in [from, to) (below 9998); used where an edit
// removed measures at the end of a track, where no index lies behind it.
void ParkSameMeasureLinks(Model& model, TrackRecord* track, int32_t from, int32_t to,
                          std::vector<LinkChange>* changes = nullptr);

} // namespace tonepad::edit
