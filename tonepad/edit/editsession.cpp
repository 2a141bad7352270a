// The buffers, copy, erase, delete and paste of the edit session.
#include <algorithm>
#include <limits>

#include "tonepad/edit/editinternal.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

using namespace detail;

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
    // Serial 0 stands for no track: it is what the notes hold before any copy, and the scan is
    // skipped for it.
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
    // The notes are tied to the serial of the copy buffer's record, with 0 when there is no
    // record. When the model put a new record there (a song clear, for one), the serial no longer
    // matches and the notes start over from zeros, so CopySource then gives null and LeadingOffset
    // gives 0.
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
    // Called after ResetBuffer so the notes are compared again with whatever record ResetBuffer
    // leaves; a record with a new serial starts from zeroed notes.
    copyInfo();
}

void EditSession::ClearCopyBuffer()
{
    resetCopy();
}

void EditSession::ResetBuffers()
{
    resetCopy();
    clearUndo();
}

bool EditSession::appendTo(TrackRecord* buffer, const SeqEvent& event)
{
    // A null buffer or a buffer already holding kMaxTrackEvents takes nothing; a nonzero result
    // from InsertEvents is taken as failure, and the buffer is then left as it was.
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
    // Time first goes onto the last event, up to kMaxStep. For example, a last step of 9000 with
    // 2500 to keep becomes 9999, and the remaining 1501 goes on one rest. With no timed last
    // event, 25000 becomes rests of 9999, 9999 and 5002. A step of 0 appends nothing.
    if (SeqEvent* last = model_.EventIfAny(buffer, buffer->eventCount - 1);
        last && IsTimed(last->kind()) && last->step() < static_cast<uint32_t>(kMaxStep)) {
        const uint32_t add = std::min<uint32_t>(step, kMaxStep - last->step());
        last->setStep(last->step() + add);
        step -= add;
    }
    while (step > 0) {
        const uint32_t part = std::min<uint32_t>(step, kMaxStep);
        // On failure the time already added to the last event stays, and the caller sees false.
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
    // first and last are rewritten through the references. For example, (5, 2) on a track of 4
    // events becomes (2, 3), and (10, 12) becomes (10, 3), which is refused. A null or empty track
    // is always refused.
    if (first > last)
        std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, track->eventCount - 1);
    return first <= last;
}

void EditSession::fail(EditResult why)
{
    // Only these two results show a notice; kDone and kNothing pass silently, so any result can be
    // handed in.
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


// ---------------------------------------------------------------- copy

EditResult EditSession::CopyEvents(TrackRecord* source, TrackRecord* buffer, int32_t first, int32_t last,
                                   const EditFilter* filter)
{
    if (!buffer)
        return EditResult::kNoMemory;
    // The old events' attached bytes are freed first, because DropSlots only marks the slots free
    // and removes them. The buffer is emptied even when the range then turns out to be empty.
    if (buffer->eventCount > 0) {
        for (int32_t i = 0; i < buffer->eventCount; ++i)
            model_.FreeAttached(*model_.EventIfAny(buffer, i));
        DropSlots(model_, buffer, 0, buffer->eventCount);
    }
    if (!normalise(source, first, last))
        return EditResult::kNothing;
    for (int32_t i = first; i <= last; ++i) {
        const SeqEvent& e = *model_.EventIfAny(source, i);
        // Free slots leave nothing behind, not even their time.
        if (e.kind() == kKindFree)
            continue;
        bool ok = true;
        // Copy admits a FilterMatch of 0 or more, while erase and delete act only on more than 0.
        // CopyEvent gives the copy its own attached bytes, which are freed again when the append
        // fails.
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
    // The notes are set only after normalising, so start is the clamped first index. On an empty
    // range the notes stay zeroed.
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
        // Only notes with gate and velocity above 0 move, so rests and placeholders keep their
        // kind. Results are clamped, not wrapped: 120 + 12 gives 127.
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
        // A copy is taken because slot w, which may be this very slot, is written before the loop
        // moves on.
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
            // Kept events put their steps into the buffer, so the erased events there stay at
            // their times. Once an append fails, the buffer gets nothing more.
            if (IsTimed(kind) && bufferWhole)
                bufferWhole = keepTime(buffer, e.step());
            continue;
        }
        // The erased event (with its attached bytes) goes to the buffer.
        if (bufferWhole)
            bufferWhole = appendTo(buffer, e);
        // An erased event that the buffer could not take would lose its slot, so its attached
        // bytes are freed here.
        if (!bufferWhole)
            model_.FreeAttached(e);
        // An erased event without time, or with step 0, just goes.
        if (!CarriesTime(e))
            continue;
        // Its step moves to the event before it, so that the later events
        // keep their times; where none carries time (or its step would pass
        // what a step holds), the event stays as a rest with its step.
        SeqEvent* before = w > 0 ? model_.EventIfAny(track, w - 1) : nullptr;
        // The sum is taken in 64 bits. For example, a step of 9000 before plus 500 gives 9500,
        // which fits; plus 1500 gives 10500, so a rest of 1500 is written at w instead.
        if (before && IsTimed(before->kind()) &&
            static_cast<int64_t>(before->step()) + e.step() <= kMaxStep) {
            before->setStep(before->step() + e.step());
            // When w == first, the event before lies outside the range, so the time went to index
            // first - 1 and the buffer's events start that much earlier. Erasing a first event
            // with step 480 gives an offset of -480.
            if (w == first)
                offset -= e.step();
            continue;
        }
        *model_.EventIfAny(track, w++) = MakeRest(e.step());
    }
    // Slots w..last now hold stale copies whose attached bytes belong to the moved events, so they
    // are dropped without freeing.
    DropSlots(model_, track, w, last + 1 - w);
    // The offset only ever decreases from 0, so it is clamped at the bottom only.
    copyInfo().offset = static_cast<int32_t>(std::max<int64_t>(offset, std::numeric_limits<int32_t>::min()));
    model_.RecalcTrack(track);
    // kNoMemory here means only that the buffer is incomplete; the track is fully erased.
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
        // Only kNothing stops the delete: when the copy ran out of memory, CopyToBuffer has
        // already shown the notice and the range is deleted anyway. Free slots are left out of the
        // copy but are deleted with the rest.
        const EditResult copied = CopyToBuffer(track, first, last, false);
        if (copied == EditResult::kNothing)
            return copied;
        // CopyToBuffer normalised its own copies of first and last, so the range is normalised
        // again here before deleting.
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
        // Selected events go to the buffer without keeping time, so the kept events close up and
        // move earlier.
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
    // Both buffers are emptied before this path saves its own undo with keepForUndo.
    ResetBuffers();
    if (!normalise(track, first, last))
        return EditResult::kNothing;
    // Both values are taken before the delete. measureBehind is the measure of the event that
    // follows the range, or kPastTheEnd when the range reaches the end; measuresBefore is compared
    // with the count afterwards.
    const int32_t measureBehind = MeasureNumberAt(model_, track, last + 1);
    const int32_t measuresBefore = model_.MeasureCount(track);

    // The undo keeps the deleted events themselves (free ones too).
    if (const EditResult kept = keepForUndo(track, first, last, UndoKind::kDeleted, kUndoDelete);
        kept != EditResult::kDone)
        return kept;

    DeleteRange(track, first, last, nullptr);

    // The same-measure references behind the delete follow it; those that
    // named a deleted measure are parked.
    if (measureBehind != kPastTheEnd) {
        // The link changes go into undoLinks_, so Undo can put the references back with the
        // deleted events.
        FixSameMeasureLinks(model_, track, measureBehind, first, &undoLinks_);
    } else if (model_.MeasureCount(track) < measuresBefore) {
        // Nothing lies behind a delete that reached the end: the measures
        // from the one it began in are gone.
        int32_t from = 1, number = 1, tick = 0;
        // After the delete, index first holds what followed the range, so `from` is found from
        // there.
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
    // The total is computed in 64 bits, so a large buffer cannot overflow the check. Any buffer
    // works here; the copy notes are not used.
    if (static_cast<int64_t>(track->eventCount) + k > kMaxTrackEvents) {
        fail(EditResult::kOffLimit);
        return EditResult::kOffLimit;
    }
    // An index below 0 inserts at the front; one past the end appends.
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
    // The product is computed in 64 bits, so a large `times` cannot wrap past the limit check, and
    // either all copies go in or none do.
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
    // Slots cycle through the buffer. With 3 events and times 2, slots index..index+5 get buffer
    // events 0, 1, 2, 0, 1, 2, each with its own attached bytes.
    for (int64_t i = 0; i < k; ++i)
        model_.CopyEvent(*model_.EventIfAny(buffer, static_cast<int32_t>(i % n)),
                         *model_.EventIfAny(track, index + static_cast<int32_t>(i)));
    model_.RecalcTrack(track);
    return static_cast<int32_t>(k);
}

} // namespace tonepad::edit
