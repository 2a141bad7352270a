// Small pieces the edit session's files share.
#pragma once

#include <algorithm>
#include <cstdint>

#include "tonepad/model/model.h"

namespace tonepad::edit::detail {

// A rest: a note 0 with gate 0 and velocity 0 that only carries its step.
inline SeqEvent MakeRest(uint32_t step)
{
    SeqEvent e;
    e.setKind(0);
    e.setStep(step);
    return e;
}

// A placeholder: a silent note 60 that carries a step (where a merge reaches
// past the end of the track).
inline SeqEvent MakePlaceholder(uint32_t step)
{
    SeqEvent e;
    e.setKind(60);
    e.setStep(step);
    return e;
}

inline bool CarriesTime(const SeqEvent& e)
{
    return IsTimed(e.kind()) && e.step() != 0;
}

inline bool IsSounding(const SeqEvent& e)
{
    return e.gate() != 0 && e.velocity() != 0;
}

// The bytes of a same-measure event that the undo compares: everything but
// its link, which the recalculation sets again.
inline bool SameReference(const SeqEvent& a, const SeqEvent& b)
{
    return std::equal(a.b.begin(), a.b.begin() + 10, b.b.begin());
}

// Removes `n` slots from `at` whose events were moved elsewhere (their
// attached bytes belong to the copies now).
inline void DropSlots(Model& model, TrackRecord* track, int32_t at, int32_t n)
{
    if (n <= 0)
        return;
    for (int32_t i = at; i < at + n; ++i)
        model.EventIfAny(track, i)->makeFree();
    model.DeleteEvents(track, at, n);
}

} // namespace tonepad::edit::detail
