// The one-level undo: saving a span and putting it back.
#include <algorithm>
#include <cstdio>

#include "tonepad/edit/editinternal.h"
#include "tonepad/edit/editsession.h"
#include "tonepad/edit/editvalues.h"

namespace tonepad::edit {

using namespace detail;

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
    if (const EditResult kept = keepForUndo(track, start, end, UndoKind::kSpan, name); kept != EditResult::kDone)
        return kept;
    undoSavedCount_ = count;
    undoSavedEnd_ = toEnd ? -1 : end;
    undoSavedTime_ = toEnd ? -1 : t;
    undoSpanTime_ = undoSavedTime_;
    return EditResult::kDone;
}

EditResult EditSession::keepForUndo(TrackRecord* track, int32_t first, int32_t last, UndoKind kind, const char* name)
{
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
    undoKind_ = kind;
    undoBuffer_ = undo->serial;
    undoSource_ = track->serial;
    undoStart_ = first;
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

void EditSession::ForgetUndo(const TrackRecord* track)
{
    if (undoKind_ == UndoKind::kNone || !track || track->serial != undoSource_)
        return;
    clearUndo();
}

// A value set or chord in progress ends with the undo: each is rebuilt from
// the span the undo holds.
void EditSession::clearUndo()
{
    model_.ResetBuffer(model_.song.undoTrack);
    undoKind_ = UndoKind::kNone;
    undoBuffer_ = 0;
    undoSource_ = 0;
    undoName_.clear();
    undoLinks_.clear();
    valueTrack_ = 0;
    chordTrack_ = 0;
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
