// The buffers, copy, erase, delete, paste, merge paste and the undo of the
// edit session.
#include "tonepad/edit/editsession.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

namespace {

// A rest: a note 0 with gate 0 and velocity 0 that only carries its step.
SeqEvent MakeRest(uint32_t step)
{
    SeqEvent e;
    e.setKind(0);
    e.setStep(step);
    return e;
}

// A placeholder: a silent note 60 that carries a step (where a merge reaches
// past the end of the track).
SeqEvent MakePlaceholder(uint32_t step)
{
    SeqEvent e;
    e.setKind(60);
    e.setStep(step);
    return e;
}

bool CarriesTime(const SeqEvent& e)
{
    return IsTimed(e.kind()) && e.step() != 0;
}

bool IsSounding(const SeqEvent& e)
{
    return e.gate() != 0 && e.velocity() != 0;
}

// The bytes of a same-measure event that the undo compares: everything but
// its link, which the recalculation sets again.
bool SameReference(const SeqEvent& a, const SeqEvent& b)
{
    return std::equal(a.b.begin(), a.b.begin() + 10, b.b.begin());
}

} // namespace

EditSession::EditSession(Model& model) : model_(model)
{
    TakeFiltersFromSetup();
}

void EditSession::TakeFiltersFromSetup()
{
    filters.erase = FilterFromWords(model_.setup.eraseFilter);
    filters.quantize = QuantizeFilterDefaults();
    filters.second = FilterFromWords(model_.setup.spareFilter);
}

// ---------------------------------------------------------------- buffers

TrackRecord* EditSession::trackBySerial(uint32_t serial)
{
    if (serial == 0)
        return nullptr;
    for (const auto& t : model_.song.tracks)
        if (t->serial == serial)
            return t.get();
    return nullptr;
}

EditSession::CopyInfo& EditSession::copyInfo()
{
    const TrackRecord* b = model_.song.copyBuffer.get();
    const uint32_t serial = b ? b->serial : 0;
    if (copy_.buffer != serial)
        copy_ = CopyInfo{serial, 0, 0, 0};
    return copy_;
}

TrackRecord* EditSession::CopyBuffer()
{
    return model_.song.copyBuffer.get();
}

int32_t EditSession::CopyBufferCount()
{
    const TrackRecord* b = CopyBuffer();
    return b ? b->eventCount : 0;
}

int32_t EditSession::LeadingOffset()
{
    return copyInfo().offset;
}

TrackRecord* EditSession::CopySource()
{
    return trackBySerial(copyInfo().source);
}

int32_t EditSession::CopyStart()
{
    return copyInfo().start;
}

void EditSession::resetCopy()
{
    model_.ResetBuffer(model_.song.copyBuffer);
    copyInfo();
}

void EditSession::ClearCopyBuffer()
{
    resetCopy();
}

void EditSession::ResetBuffers()
{
    resetCopy();
    model_.ResetBuffer(model_.song.undoTrack);
    undoKind_ = UndoKind::kNone;
    undoBuffer_ = 0;
    undoSource_ = 0;
    undoName_.clear();
    undoLinks_.clear();
    valueTrack_ = 0;
    chordTrack_ = 0;
}

bool EditSession::appendTo(TrackRecord* buffer, const SeqEvent& event)
{
    if (!buffer || buffer->eventCount >= kMaxTrackEvents)
        return false;
    if (model_.InsertEvents(buffer, buffer->eventCount, 1) != 0)
        return false;
    *model_.EventIfAny(buffer, buffer->eventCount - 1) = event;
    return true;
}

// Keeps `step` of time at the end of a buffer: on its last event when that
// carries time (as far as its step stays a step), else on rests.
bool EditSession::keepTime(TrackRecord* buffer, uint32_t step)
{
    if (!buffer)
        return false;
    if (SeqEvent* last = model_.EventIfAny(buffer, buffer->eventCount - 1);
        last && IsTimed(last->kind()) && last->step() < static_cast<uint32_t>(kMaxStep)) {
        const uint32_t add = std::min<uint32_t>(step, kMaxStep - last->step());
        last->setStep(last->step() + add);
        step -= add;
    }
    while (step > 0) {
        const uint32_t part = std::min<uint32_t>(step, kMaxStep);
        if (!appendTo(buffer, MakeRest(part)))
            return false;
        step -= part;
    }
    return true;
}

bool EditSession::normalise(TrackRecord* track, int32_t& first, int32_t& last)
{
    if (!track || track->eventCount <= 0)
        return false;
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, track->eventCount - 1);
    return first <= last;
}

void EditSession::fail(EditResult why)
{
    if (why == EditResult::kOffLimit)
        model_.ShowNotice("Off Limit");
    else if (why == EditResult::kNoMemory)
        model_.ShowNotice("Memory empty!");
}

EditResult EditSession::failAndRestore(EditResult why)
{
    RestoreUndo();
    fail(why);
    return why;
}

namespace {

// Removes `n` slots from `at` whose events were moved elsewhere (their
// attached bytes belong to the copies now).
void DropSlots(Model& model, TrackRecord* track, int32_t at, int32_t n)
{
    if (n <= 0)
        return;
    for (int32_t i = at; i < at + n; ++i)
        model.EventIfAny(track, i)->makeFree();
    model.DeleteEvents(track, at, n);
}

} // namespace

// ---------------------------------------------------------------- copy

EditResult EditSession::CopyEvents(TrackRecord* source, TrackRecord* buffer, int32_t first, int32_t last,
                                   const EditFilter* filter)
{
    if (!buffer)
        return EditResult::kNoMemory;
    if (buffer->eventCount > 0) {
        for (int32_t i = 0; i < buffer->eventCount; ++i)
            model_.FreeAttached(*model_.EventIfAny(buffer, i));
        DropSlots(model_, buffer, 0, buffer->eventCount);
    }
    if (!normalise(source, first, last))
        return EditResult::kNothing;
    for (int32_t i = first; i <= last; ++i) {
        const SeqEvent& e = *model_.EventIfAny(source, i);
        if (e.kind() == kKindFree)
            continue;
        bool ok = true;
        if (!filter || FilterMatch(e, *filter) >= 0) {
            SeqEvent copy;
            model_.CopyEvent(e, copy);
            ok = appendTo(buffer, copy);
            if (!ok)
                model_.FreeAttached(copy);
        } else if (IsTimed(e.kind())) {
            ok = keepTime(buffer, e.step());
        }
        if (!ok)
            return EditResult::kNoMemory; // the events copied so far stay
    }
    return EditResult::kDone;
}

EditResult EditSession::CopyToBuffer(TrackRecord* track, int32_t first, int32_t last, bool filtered)
{
    resetCopy();
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    CopyInfo& info = copyInfo();
    info.source = track->serial;
    info.start = first;
    const EditResult r = CopyEvents(track, CopyBuffer(), first, last, filtered ? &filters.erase : nullptr);
    fail(r);
    return r;
}

void EditSession::TransposeBuffer(int32_t amount)
{
    TrackRecord* b = CopyBuffer();
    if (!b || amount == 0)
        return;
    for (int32_t i = 0; i < b->eventCount; ++i) {
        SeqEvent& e = *model_.EventIfAny(b, i);
        if (IsNote(e.kind()) && IsSounding(e))
            e.setKind(static_cast<uint8_t>(ClampMidi(e.kind() + amount)));
        else if (e.kind() == kKindKeyAfterTouch)
            e.setValue1(static_cast<uint16_t>(ClampMidi(e.value1() + amount)));
    }
}

// ---------------------------------------------------------------- erase

EditResult EditSession::EraseRange(TrackRecord* track, int32_t first, int32_t last, const EditFilter* filter)
{
    resetCopy();
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    TrackRecord* buffer = CopyBuffer();
    bool bufferWhole = buffer != nullptr;
    int64_t offset = 0;
    // The range shrinks as events go: w is where the next event that stays
    // lands, so the event before the one looked at is always w - 1.
    int32_t w = first;
    for (int32_t r = first; r <= last; ++r) {
        SeqEvent e = *model_.EventIfAny(track, r);
        const uint8_t kind = e.kind();
        bool erased;
        if (filter)
            erased = FilterMatch(e, *filter) > 0;
        else
            erased = kind != kKindRepeatEnd && kind != kKindRepeatStart && kind != kKindSameMeasure &&
                kind != kKindMeasureEnd && kind != kKindFree;
        if (!erased) {
            if (w != r)
                *model_.EventIfAny(track, w) = e;
            ++w;
            if (IsTimed(kind) && bufferWhole)
                bufferWhole = keepTime(buffer, e.step());
            continue;
        }
        // The erased event (with its attached bytes) goes to the buffer.
        if (bufferWhole)
            bufferWhole = appendTo(buffer, e);
        if (!bufferWhole)
            model_.FreeAttached(e);
        if (!CarriesTime(e))
            continue;
        // Its step moves to the event before it, so that the later events
        // keep their times; where none carries time (or its step would pass
        // what a step holds), the event stays as a rest with its step.
        SeqEvent* before = w > 0 ? model_.EventIfAny(track, w - 1) : nullptr;
        if (before && IsTimed(before->kind()) &&
            static_cast<int64_t>(before->step()) + e.step() <= kMaxStep) {
            before->setStep(before->step() + e.step());
            if (w == first)
                offset -= e.step();
            continue;
        }
        *model_.EventIfAny(track, w++) = MakeRest(e.step());
    }
    DropSlots(model_, track, w, last + 1 - w);
    copyInfo().offset = static_cast<int32_t>(std::max<int64_t>(offset, std::numeric_limits<int32_t>::min()));
    model_.RecalcTrack(track);
    return bufferWhole ? EditResult::kDone : EditResult::kNoMemory;
}

EditResult EditSession::Erase(TrackRecord* track, int32_t first, int32_t last, bool filtered)
{
    const EditResult saved = SaveUndo(track, first, last, kUndoErase);
    if (saved != EditResult::kDone)
        return saved;
    // A copy buffer that ran out of memory only loses what it could not
    // hold; the erase itself is whole.
    EraseRange(track, first, last, filtered ? &filters.erase : nullptr);
    finishSpan(track);
    return EditResult::kDone;
}

// ---------------------------------------------------------------- delete

EditResult EditSession::DeleteRange(TrackRecord* track, int32_t first, int32_t last, const EditFilter* filter)
{
    if (!filter) {
        const EditResult copied = CopyToBuffer(track, first, last, false);
        if (copied == EditResult::kNothing)
            return copied;
        normalise(track, first, last);
        model_.DeleteEvents(track, first, last - first + 1);
        model_.RecalcTrack(track);
        return EditResult::kDone;
    }
    resetCopy();
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    TrackRecord* buffer = CopyBuffer();
    bool bufferWhole = buffer != nullptr;
    int32_t w = first;
    for (int32_t r = first; r <= last; ++r) {
        SeqEvent e = *model_.EventIfAny(track, r);
        if (FilterMatch(e, *filter) > 0) {
            if (bufferWhole)
                bufferWhole = appendTo(buffer, e);
            if (!bufferWhole)
                model_.FreeAttached(e);
            continue;
        }
        if (w != r)
            *model_.EventIfAny(track, w) = e;
        ++w;
    }
    DropSlots(model_, track, w, last + 1 - w);
    model_.RecalcTrack(track);
    return EditResult::kDone;
}

EditResult EditSession::Delete(TrackRecord* track, int32_t first, int32_t last, bool filtered)
{
    if (filtered) {
        // Only events the filter selects go, never a measure end or a same
        // measure: the span undo takes them back.
        if (const EditResult saved = SaveUndo(track, first, last, kUndoDelete); saved != EditResult::kDone)
            return saved;
        DeleteRange(track, first, last, &filters.erase);
        finishSpan(track);
        return EditResult::kDone;
    }
    ResetBuffers();
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    const int32_t measureBehind = MeasureNumberAt(model_, track, last + 1);
    const int32_t measuresBefore = model_.MeasureCount(track);

    // The undo keeps the deleted events themselves (free ones too).
    TrackRecord* undo = model_.song.undoTrack.get();
    for (int32_t i = first; i <= last; ++i) {
        SeqEvent copy;
        model_.CopyEvent(*model_.EventIfAny(track, i), copy);
        if (!appendTo(undo, copy)) {
            model_.FreeAttached(copy);
            ResetBuffers();
            fail(EditResult::kNoMemory);
            return EditResult::kNoMemory;
        }
    }
    undoKind_ = UndoKind::kDeleted;
    undoBuffer_ = undo->serial;
    undoSource_ = track->serial;
    undoStart_ = first;
    undoName_ = kUndoDelete;
    std::snprintf(undo->memo, sizeof undo->memo, "%-36s", kUndoDelete);

    DeleteRange(track, first, last, nullptr);

    // The same-measure references behind the delete follow it; those that
    // named a deleted measure are parked.
    if (measureBehind != kPastTheEnd) {
        FixSameMeasureLinks(model_, track, measureBehind, first, &undoLinks_);
    } else if (model_.MeasureCount(track) < measuresBefore) {
        // Nothing lies behind a delete that reached the end: the measures
        // from the one it began in are gone.
        int32_t from = 1, number = 1, tick = 0;
        model_.PositionOf(track, first, 0, &from, &number, &tick);
        ParkSameMeasureLinks(model_, track, from, measuresBefore + 1, &undoLinks_);
    }
    model_.RecalcTrack(track);
    return EditResult::kDone;
}

// ---------------------------------------------------------------- paste

EditResult EditSession::InsertBufferAt(TrackRecord* track, TrackRecord* buffer, int32_t index)
{
    if (!track || !buffer || buffer->eventCount == 0)
        return EditResult::kNothing;
    const int32_t k = buffer->eventCount;
    if (static_cast<int64_t>(track->eventCount) + k > kMaxTrackEvents) {
        fail(EditResult::kOffLimit);
        return EditResult::kOffLimit;
    }
    index = std::clamp(index, 0, track->eventCount);
    if (model_.InsertEvents(track, index, k) != 0) {
        fail(EditResult::kNoMemory);
        return EditResult::kNoMemory;
    }
    for (int32_t i = 0; i < k; ++i)
        model_.CopyEvent(*model_.EventIfAny(buffer, i), *model_.EventIfAny(track, index + i));
    model_.RecalcTrack(track);
    return EditResult::kDone;
}

int32_t EditSession::Paste(TrackRecord* track, int32_t index, int32_t times)
{
    TrackRecord* buffer = CopyBuffer();
    if (!track || !buffer || buffer->eventCount == 0 || times <= 0)
        return 0;
    const int64_t k = static_cast<int64_t>(buffer->eventCount) * times;
    if (track->eventCount + k > kMaxTrackEvents) {
        fail(EditResult::kOffLimit);
        return 0;
    }
    index = std::clamp(index, 0, track->eventCount);
    if (model_.InsertEvents(track, index, static_cast<int32_t>(k)) != 0) {
        fail(EditResult::kNoMemory);
        return 0;
    }
    const int32_t n = buffer->eventCount;
    for (int64_t i = 0; i < k; ++i)
        model_.CopyEvent(*model_.EventIfAny(buffer, static_cast<int32_t>(i % n)),
                         *model_.EventIfAny(track, index + static_cast<int32_t>(i)));
    model_.RecalcTrack(track);
    return static_cast<int32_t>(k);
}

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
                            for (int64_t left = measure; left > 0; left -= kMaxStep)
                                out.push_back({MakePlaceholder(static_cast<uint32_t>(std::min<int64_t>(left, kMaxStep))), -1});
                            SeqEvent end;
                            end.setKind(kKindMeasureEnd);
                            out.push_back({end, -1});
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

// ---------------------------------------------------------------- undo

EditResult EditSession::SaveUndo(TrackRecord* track, int32_t first, int32_t last, const char* name, int32_t margin)
{
    ResetBuffers();
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    const int32_t count = track->eventCount;
    int32_t start = first;
    if (first > 0 && IsTimed(model_.EventKind(track, first - 1)))
        start = first - 1;
    int64_t t = 0, rangeEnd = 0;
    int32_t end = count - 1;
    bool toEnd = true;
    for (int32_t i = start; i < count; ++i) {
        const SeqEvent& e = *model_.EventIfAny(track, i);
        if (CarriesTime(e))
            t += e.step();
        if (i == last)
            rangeEnd = t;
        if (i > last + 1 && CarriesTime(e) && t > rangeEnd + margin) {
            end = i;
            toEnd = false;
            break;
        }
    }
    TrackRecord* undo = model_.song.undoTrack.get();
    for (int32_t i = start; i <= end; ++i) {
        SeqEvent copy;
        model_.CopyEvent(*model_.EventIfAny(track, i), copy);
        if (!appendTo(undo, copy)) {
            model_.FreeAttached(copy);
            ResetBuffers();
            fail(EditResult::kNoMemory);
            return EditResult::kNoMemory;
        }
    }
    undoKind_ = UndoKind::kSpan;
    undoBuffer_ = undo->serial;
    undoSource_ = track->serial;
    undoStart_ = start;
    undoSavedCount_ = count;
    undoSavedEnd_ = toEnd ? -1 : end;
    undoSavedTime_ = toEnd ? -1 : t;
    undoSpanTime_ = undoSavedTime_;
    undoName_ = name;
    std::snprintf(undo->memo, sizeof undo->memo, "%-36s", name);
    return EditResult::kDone;
}

// After a command: the span time becomes that of the stretch the span is
// now (a command that scales steps changes it).
void EditSession::finishSpan(TrackRecord* track)
{
    if (undoKind_ != UndoKind::kSpan || undoSavedEnd_ < 0 || !track)
        return;
    const int32_t end = undoSavedEnd_ + (track->eventCount - undoSavedCount_);
    int64_t t = 0;
    for (int32_t i = std::max(undoStart_, 0); i <= end && i < track->eventCount; ++i) {
        const SeqEvent& e = *model_.EventIfAny(track, i);
        if (CarriesTime(e))
            t += e.step();
    }
    undoSpanTime_ = t;
}

TrackRecord* EditSession::UndoTrack()
{
    const TrackRecord* undo = model_.song.undoTrack.get();
    if (undoKind_ == UndoKind::kNone || !undo || undo->serial != undoBuffer_ || undo->eventCount == 0)
        return nullptr;
    return trackBySerial(undoSource_);
}

bool EditSession::CanUndo()
{
    return UndoTrack() != nullptr;
}

EditResult EditSession::RestoreUndo()
{
    TrackRecord* track = UndoTrack();
    TrackRecord* undo = model_.song.undoTrack.get();
    if (!track)
        return EditResult::kNothing;
    const int32_t count = track->eventCount;
    const int32_t start = std::clamp(undoStart_, 0, count);
    const int32_t k = undo->eventCount;
    if (undoKind_ == UndoKind::kDeleted) {
        if (static_cast<int64_t>(count) + k > kMaxTrackEvents) {
            fail(EditResult::kOffLimit);
            return EditResult::kOffLimit;
        }
        if (model_.InsertEvents(track, start, k) != 0) {
            fail(EditResult::kNoMemory);
            return EditResult::kNoMemory;
        }
        for (int32_t i = 0; i < k; ++i)
            model_.CopyEvent(*model_.EventIfAny(undo, i), *model_.EventIfAny(track, start + i));
        // The references the delete moved or parked get their bytes back,
        // where nothing else has changed them since (their indexes lie
        // behind the events put back).
        for (auto it = undoLinks_.rbegin(); it != undoLinks_.rend(); ++it) {
            const int32_t at = it->index >= start ? it->index + k : it->index;
            SeqEvent* e = model_.EventIfAny(track, at);
            if (e && e->kind() == kKindSameMeasure && SameReference(*e, it->after))
                *e = it->before;
        }
        undoLinks_.clear();
        undoKind_ = UndoKind::kNone; // nothing is left to put back
        model_.RecalcTrack(track);
        return EditResult::kDone;
    }

    // The stretch the span became: from its start until its time is used
    // up (to the end of the track for a span that reached it).
    int32_t stop = count;
    if (undoSpanTime_ >= 0) {
        int64_t left = undoSpanTime_;
        for (int32_t i = start; i < count; ++i) {
            const SeqEvent& e = *model_.EventIfAny(track, i);
            if (CarriesTime(e))
                left -= e.step();
            if (left <= 0) {
                stop = i + 1;
                break;
            }
        }
    }
    const int32_t old = stop - start;
    if (static_cast<int64_t>(count) - old + k > kMaxTrackEvents) {
        fail(EditResult::kOffLimit);
        return EditResult::kOffLimit;
    }
    if (k > old && model_.InsertEvents(track, stop, k - old) != 0) {
        fail(EditResult::kNoMemory);
        return EditResult::kNoMemory;
    }
    for (int32_t i = 0; i < old; ++i)
        model_.FreeAttached(*model_.EventIfAny(track, start + i));
    for (int32_t i = 0; i < k; ++i)
        model_.CopyEvent(*model_.EventIfAny(undo, i), *model_.EventIfAny(track, start + i));
    if (old > k)
        DropSlots(model_, track, start + k, old - k);
    undoSpanTime_ = undoSavedTime_;
    model_.RecalcTrack(track);
    return EditResult::kDone;
}

EditResult EditSession::Undo()
{
    TrackRecord* track = UndoTrack();
    if (!track) {
        ResetBuffers();
        return EditResult::kNothing;
    }
    const UndoKind kind = undoKind_;
    const int32_t k = model_.song.undoTrack->eventCount;
    const EditResult r = RestoreUndo();
    // An undo that found no room keeps what it would put back, so that it
    // can be done once there is room.
    if (r != EditResult::kDone)
        return r;
    track->editCursor = std::clamp(kind == UndoKind::kDeleted ? undoStart_ + k : undoStart_, 0,
                                   std::max(0, track->eventCount - 1));
    ResetBuffers();
    return r;
}

} // namespace tonepad::edit
