// Merge paste: the copy buffer placed by time.
#include <algorithm>
#include <new>
#include <vector>

#include "tonepad/edit/editinternal.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

using namespace detail;

// ---------------------------------------------------------------- merge

EditResult EditSession::MergePaste(TrackRecord* track, int32_t index)
{
    const EditResult r = merge(track, index);
    fail(r);
    if (r == EditResult::kDone)
        model_.RecalcTrack(track);
    return r;
}

// Places each event of the copy buffer at its time from event n, without
// moving the track's other events in time. The result is built aside, from
// event n on, and written back only when it fits, so a merge that cannot
// fit changes nothing.
//
// a is the time still to go from the start of the event the walk stands
// on. A command or sounding note b is placed in the event whose step holds
// that time: the event keeps a, and b follows it (or takes the place of a
// silent event left without time) with the rest of the step. Silent buffer
// events only carry time. Past the end of the track the walk appends
// measures of silence (a placeholder and a measure end).
EditResult EditSession::merge(TrackRecord* track, int32_t n)
{
    TrackRecord* buffer = CopyBuffer();
    if (!track || !buffer || buffer->eventCount == 0)
        return EditResult::kNothing;
    const int32_t count = track->eventCount;
    n = std::clamp(n, 0, count);
    int64_t a = copyInfo().offset;
    if (a < 0 && n > 0) {
        --n;
        const SeqEvent& before = *model_.EventIfAny(track, n);
        if (IsTimed(before.kind()))
            a += before.step();
    }
    // A buffer whose first event lay before the paste point starts there.
    a = std::max<int64_t>(a, 0);

    const MetreChange* metre = model_.MetreAt(0);
    const int64_t measure = std::max<int64_t>(
        1, static_cast<int64_t>(model_.song.timeBase) * 4 / (metre ? metre->denominator : 4) *
               (metre ? metre->numerator : 4));

    struct Item {
        SeqEvent e;
        int32_t from; // index in the buffer, -1 for the track's own events
    };
    std::vector<Item> out; // the events from n on, as they become
    int32_t next = n;      // the first track event not yet in `out`
    size_t start = 0;      // where the next walk starts in `out`
    // Past the end of the track: a measure of silence (placeholders of at
    // most one step's worth each) and its measure end.
    auto appendSilentMeasure = [&] {
        for (int64_t left = measure; left > 0; left -= kMaxStep) {
            const auto step = static_cast<uint32_t>(std::min<int64_t>(left, kMaxStep));
            out.push_back({MakePlaceholder(step), -1});
        }
        SeqEvent end;
        end.setKind(kKindMeasureEnd);
        out.push_back({end, -1});
    };
    auto size = [&] { return static_cast<int64_t>(n) + static_cast<int64_t>(out.size()) + (count - next); };
    try {
        for (int32_t k = 0; k < buffer->eventCount; ++k) {
            const SeqEvent& b = *model_.EventIfAny(buffer, k);
            if (b.kind() == kKindMeasureEnd)
                continue;
            if (b.kind() >= 0x80 || IsSounding(b)) {
                const bool trackWasEmpty = count == 0 && out.empty();
                size_t pos = start;
                int64_t c = 0;
                for (;;) {
                    if (pos == out.size()) {
                        if (next < count) {
                            out.push_back({*model_.EventIfAny(track, next++), -1});
                        } else {
                            appendSilentMeasure();
                        }
                        if (size() > kMaxTrackEvents)
                            return EditResult::kOffLimit;
                    }
                    const SeqEvent& e = out[pos].e;
                    if (CarriesTime(e)) {
                        const int64_t s = e.step();
                        if (a < s) {
                            c = s - a;
                            break;
                        }
                        if (pos + 1 == out.size() && next == count && a <= kMaxStep) {
                            c = 0; // the track's last event: b lands after its end
                            break;
                        }
                        a -= s;
                    }
                    ++pos;
                }
                SeqEvent& place = out[pos].e;
                place.setStep(static_cast<uint32_t>(a));
                const bool keepPlace =
                    trackWasEmpty || place.kind() >= 0x80 || place.step() != 0 || IsSounding(place);
                size_t at = pos;
                if (keepPlace) {
                    at = pos + 1;
                    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), Item{b, k});
                } else {
                    out[at] = Item{b, k};
                }
                if (b.kind() < kKindTimeless) {
                    out[at].e.setStep(static_cast<uint32_t>(c));
                } else if (c > 0) {
                    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                               Item{MakePlaceholder(static_cast<uint32_t>(c)), -1});
                }
                if (size() > kMaxTrackEvents)
                    return EditResult::kOffLimit;
                a = 0;
                start = at;
            }
            if (b.kind() < kKindTimeless)
                a += b.step();
        }
    } catch (const std::bad_alloc&) {
        return EditResult::kNoMemory;
    }
    if (out.empty())
        return EditResult::kDone;

    // Write back: the events taken into `out` ([n, next)) become `out`.
    const int32_t grow = static_cast<int32_t>(out.size()) - (next - n);
    if (grow > 0 && model_.InsertEvents(track, next, grow) != 0)
        return EditResult::kNoMemory;
    for (size_t i = 0; i < out.size(); ++i) {
        SeqEvent& slot = *model_.EventIfAny(track, n + static_cast<int32_t>(i));
        if (out[i].from >= 0) {
            model_.CopyEvent(*model_.EventIfAny(buffer, out[i].from), slot);
            slot.setStep(out[i].e.step());
        } else {
            slot = out[i].e;
        }
    }
    return EditResult::kDone;
}

} // namespace tonepad::edit
