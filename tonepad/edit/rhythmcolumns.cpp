/*
 * Locates and edits the columns of a rhythm track by reading the track's events through the
 * model's EventIfAny. ColumnAt finds a column's bounds by scanning back to the previous closer,
 * and forward to the next timed closer, the track's end, or the event just before a mark.
 * StepColumns chains ColumnAt calls, while InstrumentEvent, DescribeColumn and SetInstrumentHit
 * work on a span the caller passes in. SetInstrumentHit is the only function here that changes the
 * track.
 */
#include "tonepad/edit/rhythmcolumns.h"

#include <algorithm>

#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

namespace {

// Each digit's velocity lies above the threshold below it and is at most the threshold at its own
// index, so VelocityClass(ClassVelocity(d)) gives d back. For example, digit 5 enters 64, and 0,
// 21, 35, 49 and 63 lie below 64, which gives 5.
constexpr int kThresholds[10] = {0, 21, 35, 49, 63, 77, 91, 105, 119, 127};
constexpr int kVelocities[10] = {0, 8, 22, 36, 50, 64, 78, 92, 106, 120};

// A step of 0 keeps an event in the same column as the event after it, so only a timed event that
// carries time can close a column.
bool IsTimedCloser(const SeqEvent& e) { return IsTimed(e.kind()) && e.step() != 0; }

} // namespace

bool IsColumnCloser(const SeqEvent& e) { return IsTimedCloser(e) || IsColumnMark(e.kind()); }

ColumnSpan ColumnAt(const Model& m, const TrackRecord* track, int32_t index)
{
    ColumnSpan c;
    if (!track || track->eventCount <= 0)
        return c;
    const int32_t count = track->eventCount;
    index = std::clamp(index, 0, count - 1);
    if (IsColumnMark(m.EventIfAny(track, index)->kind())) {
        c.first = c.last = index;
        return c;
    }
    int32_t first = index;
    while (first > 0 && !IsColumnCloser(*m.EventIfAny(track, first - 1)))
        --first;
    int32_t last = index;
    // The walk stops at a timed closer, at the track's last event, or before a mark. The start is
    // never a mark here, so a multi-event column never includes a mark.
    for (;;) {
        const SeqEvent& e = *m.EventIfAny(track, last);
        if (IsTimedCloser(e) || last == count - 1)
            break;
        // A mark ends the column just before it.
        if (IsColumnMark(m.EventIfAny(track, last + 1)->kind()))
            break;
        ++last;
    }
    c.first = first;
    c.last = last;
    return c;
}

int32_t StepColumns(const Model& m, const TrackRecord* track, int32_t index, int32_t n)
{
    ColumnSpan c = ColumnAt(m, track, index);
    if (c.empty())
        return 0;
    // Each move goes past the current column's last or first event, so n counts columns rather
    // than events. A move that would leave the track is dropped.
    for (; n > 0 && c.last + 1 < track->eventCount; --n)
        c = ColumnAt(m, track, c.last + 1);
    for (; n < 0 && c.first > 0; ++n)
        c = ColumnAt(m, track, c.first - 1);
    return c.first;
}

int32_t InstrumentEvent(const Model& m, const TrackRecord* track, ColumnSpan column, int note)
{
    // The scan runs from the column's end, so when several notes share the number, the last one is
    // found.
    for (int32_t i = column.last; i >= column.first; --i) {
        const SeqEvent* e = m.EventIfAny(track, i);
        if (e && e->kind() == note)
            return i;
    }
    return -1;
}

ColumnInfo DescribeColumn(const Model& m, const TrackRecord* track, ColumnSpan column)
{
    ColumnInfo info;
    const SeqEvent* last = m.EventIfAny(track, column.last);
    if (column.empty() || !last)
        return info;
    switch (last->kind()) {
    case kKindMeasureEnd:
        info.type = kColumnMeasureEnd;
        info.value = std::clamp(last->measureLength(), 0, kMaxStep);
        return info;
    case kKindSameMeasure:
        info.type = kColumnSameMeasure;
        info.value = last->refMeasure();
        return info;
    case kKindRepeatEnd:
        info.type = kColumnRepeatEnd;
        info.value = static_cast<int32_t>(std::min<uint32_t>(last->step(), kMaxStep));
        return info;
    case kKindRepeatStart:
        info.type = kColumnRepeatStart;
        return info;
    case kKindFree:
        return info;
    default: break;
    }
    // A note sounds only when both its gate and velocity are nonzero. A silent note or a command
    // gives kColumnOther, and an untimed closer gives the value 0.
    const bool sounding = IsNote(last->kind()) && last->gate() != 0 && last->velocity() != 0;
    info.type = sounding ? kColumnNote : kColumnOther;
    info.value = IsTimed(last->kind()) ? static_cast<int32_t>(std::min<uint32_t>(last->step(), 0x7FFFFFFF)) : 0;
    return info;
}

int VelocityClass(int velocity)
{
    int c = 0;
    // The loop counts thresholds strictly below the velocity: 0 gives 0, 127 gives 9, and anything
    // above 127 counts all ten, which is held to 9.
    for (int t : kThresholds)
        if (t < velocity)
            ++c;
    return std::min(c, 9);
}

int ClassVelocity(int digit) { return kVelocities[std::clamp(digit, 0, 9)]; }

int32_t DefaultColumnStep(const Model& m) { return std::clamp(m.StepsFrom480(120), 1, kMaxStep); }

int32_t SetInstrumentHit(Model& m, TrackRecord* track, ColumnSpan column, int note, int gate, int velocity)
{
    if (!track || column.empty() || column.last >= track->eventCount)
        return -1;
    note = ClampMidi(note);
    gate = std::clamp(gate, 0, kMaxGate);
    velocity = ClampMidi(velocity);
    if (IsColumnMark(m.EventIfAny(track, column.last)->kind()))
        return -1;
    auto becomeHit = [&](SeqEvent& e) {
        e.setKind(static_cast<uint8_t>(note));
        e.setGate(static_cast<uint16_t>(gate));
        e.setVelocity(static_cast<uint8_t>(velocity));
    };
    // A hit of velocity 0 without a step sounds nothing and holds no time.
    auto keepOrDrop = [&](int32_t i) -> int32_t {
        if (velocity == 0 && m.EventIfAny(track, i)->step() == 0) {
            m.DeleteEvents(track, i, 1);
            return -1;
        }
        return i;
    };

    for (int32_t i = column.first; i <= column.last; ++i) {
        SeqEvent& e = *m.EventIfAny(track, i);
        if (e.kind() == kKindFree) {
            e.clear();
            // Only a free event that ends the column gets a step, because a step on an earlier
            // event would close the column there.
            e.setStep(static_cast<uint32_t>(i == column.last ? DefaultColumnStep(m) : 0));
            becomeHit(e);
            return i;
        }
        if (e.kind() == note) {
            becomeHit(e);
            return keepOrDrop(i);
        }
    }
    if (velocity == 0)
        return -1; // no hit to remove
    for (int32_t i = column.first; i <= column.last; ++i) {
        SeqEvent& e = *m.EventIfAny(track, i);
        if (IsNote(e.kind()) && (e.gate() == 0 || e.velocity() == 0)) {
            becomeHit(e);
            return i;
        }
    }
    // With a timed closer, the new note placed after it takes over the closer's step and the
    // closer drops to 0. For example, a closer of step 120 becomes 0 and the hit gets 120, so the
    // column keeps its length and the hit closes it.
    SeqEvent& closer = *m.EventIfAny(track, column.last);
    const bool closed = IsTimedCloser(closer);
    const uint32_t step = closed ? closer.step() : static_cast<uint32_t>(DefaultColumnStep(m));
    const int32_t at = column.last + 1;
    if (m.InsertEvents(track, at, 1) != 0)
        return -1;
    if (closed)
        m.EventIfAny(track, column.last)->setStep(0);
    SeqEvent& hit = *m.EventIfAny(track, at);
    hit.clear();
    hit.setStep(step);
    becomeHit(hit);
    return at;
}

} // namespace tonepad::edit
