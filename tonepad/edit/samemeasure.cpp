/*
 * Keeps same-measure references in line with measures that an edit added or removed.
 * MeasureNumberAt reads an event's measure through the model. Both public functions pass every
 * same-measure event of the track through ForEachSameMeasure, which applies a change and records
 * the bytes before and after whenever they differ. Repoint is the only path by which a reference
 * is rewritten.
 */
#include "tonepad/edit/samemeasure.h"

namespace tonepad::edit {

int32_t MeasureNumberAt(const Model& model, const TrackRecord* track, int32_t index)
{
    // A null track is also reported as kPastTheEnd.
    if (!track || index >= track->eventCount)
        return kPastTheEnd;
    int32_t measure = 1, number = 1, tick = 0;
    model.PositionOf(track, index, 0, &measure, &number, &tick);
    return measure;
}

namespace {

// A same-measure event now repeating measure m (its step field keeps the
// number too, or the parked number while m is 9998).
void Repoint(SeqEvent& e, int32_t m, uint32_t stepField)
{
    e.setWide(m);
    e.setStep(stepField);
    e.setLink(-1);
}

template <typename Change>
void ForEachSameMeasure(Model& model, TrackRecord* track, std::vector<LinkChange>* changes, Change change)
{
    for (int32_t i = 0; i < track->eventCount; ++i) {
        SeqEvent* e = model.EventIfAny(track, i);
        if (e->kind() != kKindSameMeasure)
            continue;
        const SeqEvent before = *e;
        change(*e);
        if (changes && !(before == *e))
            changes->push_back({i, before, *e});
    }
}

} // namespace

void FixSameMeasureLinks(Model& model, TrackRecord* track, int32_t measureBefore, int32_t index,
                         std::vector<LinkChange>* changes)
{
    if (!track)
        return;
    const int32_t measureAfter = MeasureNumberAt(model, track, index);
    // Deleting measures 3 and 4 moves the event that began measure 5 to measure 3, so d is -2:
    // references to 3 and 4 are parked, 5 becomes 3, and references below 3 stay as they are.
    const int32_t d = measureAfter - measureBefore;
    if (d == 0)
        return;
    ForEachSameMeasure(model, track, changes, [&](SeqEvent& e) {
        const int32_t m = e.refMeasure();
        if (d > 0) {
            // A parked reference takes back the number kept in its step field unchanged, not
            // shifted by d. This test comes first, so a parked reference is never moved by d.
            if (m == kParkedMeasure)
                Repoint(e, static_cast<int32_t>(e.step()), e.step());
            else if (m >= measureBefore && m < kParkedMeasure)
                Repoint(e, m + d, static_cast<uint32_t>(m + d));
        } else {
            if (m >= measureAfter && m < measureBefore && m < kParkedMeasure)
                Repoint(e, kParkedMeasure, static_cast<uint32_t>(m));
            else if (m >= measureBefore && m < kParkedMeasure)
                Repoint(e, m + d, static_cast<uint32_t>(m + d));
        }
    });
}

void ParkSameMeasureLinks(Model& model, TrackRecord* track, int32_t from, int32_t to,
                          std::vector<LinkChange>* changes)
{
    if (!track || from >= to)
        return;
    ForEachSameMeasure(model, track, changes, [&](SeqEvent& e) {
        const int32_t m = e.refMeasure();
        if (m >= from && m < to && m < kParkedMeasure)
            Repoint(e, kParkedMeasure, static_cast<uint32_t>(m));
    });
}

} // namespace tonepad::edit
