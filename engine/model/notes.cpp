#include "model/notes.h"

#include "model/state.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

void clearCache(System* sys)
{
    if (!sys)
        return;
    sys->insertTrack = nullptr;
    sys->insertNote = nullptr;
    sys->insertIndex = 0;
}

// How far a neighbour is searched for. A chord or a run of notes of one
// beat is a few dozen notes; the bound keeps a crafted track of thousands of
// notes on one tick from costing a search through all of them per note.
constexpr int kMaxNeighbourDistance = 4096;

uint8_t narrow8(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

void ClearInsertCache(SvxModelState* engine)
{
    if (engine)
        clearCache(engine->system);
}

void SetNotePosition(SvxModelState* engine, Note* note, int tick)
{
    if (!note)
        return;
    const MeasurePos pos = TickToMeasure(engine, tick);
    note->measure = pos.measure;
    note->beat = narrow8(pos.beat);
    note->unit = narrow8(pos.unit);
}

namespace {

// Links a copy of `value` into the track after `after` (null: at the head),
// as note `index`, and repairs the ties of the notes after it.
int linkCopy(SvxModelState* engine, Track* track, Note* after, int index, const Note& value, Note** out)
{
    System* sys = engine->system;
    Note* copy = MIDI_AllocNote(engine);
    if (!copy) {
        nError(engine, "\nallocate NOTE failed\n", kCaptionAbort);
        return -1;
    }

    *copy = value;
    copy->prev = after;
    copy->next = after ? after->next : track->notes;
    if (copy->next)
        copy->next->prev = copy;
    if (after)
        after->next = copy;
    else
        track->notes = copy;
    ++track->note_count;
    sys->insertTrack = track;
    sys->insertNote = copy;
    sys->insertIndex = index;

    // Notes after the copy whose partner lies at or before it are one
    // position further from it now.
    const long long lastMeasure = static_cast<long long>(copy->measure) + 1;
    int c = index + 1;
    for (Note* p = copy->next; p && p->measure <= lastMeasure; p = p->next, ++c) {
        if (p->tie != 0 && static_cast<long long>(c) + p->tie <= index)
            --p->tie;
    }
    if (out)
        *out = copy;
    return index;
}

} // namespace

int InsertNote(SvxModelState* engine, Track* track, int hint, const Note* note, Note** out)
{
    if (out)
        *out = nullptr;
    System* sys = engine ? engine->system : nullptr;
    if (!sys || !track || !note)
        return -1;
    // The caller's record may be one of the list's own notes: take it first.
    const Note value = *note;

    Note* after = nullptr;
    int index = 0;
    Note* cached = sys->insertNote;
    if (hint < 0 && sys->insertTrack == track && cached && track->notes && !cached->next &&
        cached->tick <= value.tick && sys->insertIndex == track->note_count - 1) {
        // Appending in time order: no search.
        after = cached;
        index = sys->insertIndex + 1;
    } else {
        for (Note* p = track->notes; p && p->tick <= value.tick; p = p->next) {
            after = p;
            ++index;
        }
    }
    return linkCopy(engine, track, after, index, value, out);
}

int InsertNoteFrom(SvxModelState* engine, Track* track, Note* from, int fromIndex, const Note* note, Note** out)
{
    if (!from || fromIndex < 0 || from->tick > (note ? note->tick : 0))
        return InsertNote(engine, track, 0, note, out);
    if (out)
        *out = nullptr;
    System* sys = engine ? engine->system : nullptr;
    if (!sys || !track || !note)
        return -1;
    const Note value = *note;
    Note* after = from;
    int index = fromIndex + 1;
    for (Note* p = from->next; p && p->tick <= value.tick; p = p->next) {
        after = p;
        ++index;
    }
    return linkCopy(engine, track, after, index, value, out);
}

void DeleteNote(SvxModelState* engine, Track* track, int index, Note* note)
{
    if (!engine || !track || index < 0)
        return;
    if (!note)
        note = GetNoteAt(track, index);
    if (!note)
        return;
    Note* following = note->next;
    if (note->prev)
        note->prev->next = following;
    else
        track->notes = following;
    if (following)
        following->prev = note->prev;
    if (track->note_count > 0)
        --track->note_count;
    FreeNote(engine, note);
    clearCache(engine->system);

    if (!following)
        return;
    const long long lastMeasure = static_cast<long long>(following->measure) + 1;
    int b = index;
    for (Note* p = following; p && p->measure <= lastMeasure; p = p->next, ++b) {
        if (p->tie != 0 && static_cast<long long>(b) + p->tie < index)
            ++p->tie;
    }
}

void UnlinkNote(SvxModelState* engine, Track* track, Note* note)
{
    if (!engine || !track || !note)
        return;
    if (note->prev)
        note->prev->next = note->next;
    else
        track->notes = note->next;
    if (note->next)
        note->next->prev = note->prev;
    if (track->note_count > 0)
        --track->note_count;
    FreeNote(engine, note);
    clearCache(engine->system);
}

int SplitNote(SvxModelState* engine, Track* track, int index, Note* note, int length, Note** out,
              NotePlace searchFrom, const Note* plainRun)
{
    if (out)
        *out = nullptr;
    if (!engine || !track || index < 0)
        return -1;
    if (!note)
        note = GetNoteAt(track, index);
    if (!note || length <= 0 || length >= note->len)
        return -1;

    Note copy = *note;
    copy.tick = note->tick + length;
    copy.len = note->len - length;
    SetNotePosition(engine, &copy, copy.tick);
    copy.flags &= static_cast<uint16_t>(~(kNoteNatural | kNoteFlat | kNoteSharp | kNoteTriplet | kNoteVibrato));
    copy.tie = 0;
    Note* piece = nullptr;
    // The copy starts after the note: the search for its place starts there
    // (or further on, where the caller knows it may).
    const bool further = searchFrom.note && searchFrom.index > index;
    const int r = InsertNoteFrom(engine, track, further ? searchFrom.note : note, further ? searchFrom.index : index,
                                 &copy, &piece);
    if (r < 0)
        return -1;

    note->len = length;
    note->flags &= static_cast<uint16_t>(~kNoteStaccato);
    const int t16 = TicksOf(engine, 16);
    if (note->unit % 6 == 0 && t16 > 0 && length % t16 == 0)
        note->flags &= static_cast<uint16_t>(~kNoteTriplet);

    if (!(piece->flags & kNoteRest)) {
        piece->tie = index - r;
        // A later note that continued the note now continues the copy.
        const long long until = static_cast<long long>(piece->tick) + 2LL * piece->len;
        int c = r + 1;
        for (Note* p = piece->next; p && p->tick <= until; p = p->next, ++c) {
            if (p->tie != 0 && static_cast<long long>(c) + p->tie == index)
                p->tie = r - c;
        }
    }
    // The copy bears no triplet mark: joining a run that bears none, it
    // leaves the run without one.
    const bool inPlainRun = plainRun && piece->prev == plainRun && plainRun->measure == piece->measure &&
                            plainRun->beat == piece->beat;
    if ((inPlainRun ? OwnValueClass(engine, piece) : ValueClass(engine, piece)) == 3)
        piece->flags |= kNoteTriplet;
    if (out)
        *out = piece;
    return r;
}

Note* GetNoteAt(Track* track, int index)
{
    if (!track || index < 0)
        return nullptr;
    Note* n = track->notes;
    for (; n && index > 0; --index)
        n = n->next;
    return n;
}

Note* StepNote(Note* note, int n)
{
    while (note && n > 0) {
        note = note->next;
        --n;
    }
    while (note && n < 0) {
        note = note->prev;
        ++n;
    }
    return note;
}

namespace {

// Whether a neighbour search with `flags` from a note at `tick` of `channel`
// passes over `p` (FindNeighbour, and NeighbourWalk that must agree with it).
bool passedOver(const Note* p, int flags, int tick, int channel)
{
    return ((flags & kFindPassGrace) && p->len <= 0) || ((flags & kFindPassSameStart) && p->tick == tick) ||
           ((flags & kFindPassChannel) && p->channel != channel) || ((flags & kFindPassTied) && p->tie != 0);
}

} // namespace

Note* FindNeighbour(Note* origin, int flags, int* distance)
{
    if (distance)
        *distance = 0;
    if (!origin)
        return nullptr;
    if (flags & kFindTiedBack) {
        // Ties never reach back further than a measure.
        const long long lastMeasure = static_cast<long long>(origin->measure) + 1;
        int d = 1;
        for (Note* p = origin->next; p && p->measure <= lastMeasure && d <= kMaxNeighbourDistance;
             p = p->next, ++d) {
            if (p->tie == -d) {
                if (distance)
                    *distance = d;
                return p;
            }
        }
    }
    const bool back = flags & kFindBack;
    int d = 0;
    Note* p = origin;
    for (;;) {
        p = back ? p->prev : p->next;
        if (!p)
            return nullptr;
        d += back ? -1 : 1;
        if (d > kMaxNeighbourDistance || d < -kMaxNeighbourDistance)
            return nullptr;
        if (passedOver(p, flags, origin->tick, origin->channel))
            continue;
        break;
    }
    if (flags & kFindSameStart) {
        if (p->tick != origin->tick)
            return nullptr;
    } else if (flags & kFindSameMeasure) {
        if (p->measure != origin->measure)
            return nullptr;
        if ((flags & kFindSameBeat) && p->beat != origin->beat)
            return nullptr;
    }
    if ((flags & kFindNoRest) && (p->flags & kNoteRest))
        return nullptr;
    if ((flags & kFindRestOnly) && !(p->flags & kNoteRest))
        return nullptr;
    if (distance)
        *distance = d;
    return p;
}

bool NeighbourWalk::passes(const Note* p) const
{
    return passedOver(p, flags_, tick_, channel_);
}

bool NeighbourWalk::noneTiedBack(Note* note, long long index)
{
    if (!tiedValid_ || index < clearFromIndex_ || index > clearIndex_) {
        tiedValid_ = true;
        clearFromIndex_ = index;
        clear_ = note;
        clearIndex_ = index;
    }
    // The search looks as far as the reach, and no further than the measure
    // after the note's: the untied notes up to there are looked at once for
    // all the notes of the walk.
    const long long lastMeasure = static_cast<long long>(note->measure) + 1;
    while (clearIndex_ - index < kMaxNeighbourDistance) {
        Note* q = clear_->next;
        if (!q || q->measure > lastMeasure)
            return true;
        if (q->tie != 0)
            return false;
        clear_ = q;
        ++clearIndex_;
    }
    return true;
}

Note* NeighbourWalk::find(Note* note, long long index, int* distance)
{
    if (distance)
        *distance = 0;
    if (!note)
        return nullptr;
    if ((flags_ & kFindTiedBack) && !noneTiedBack(note, index))
        return FindNeighbour(note, flags_, distance);
    const bool sameKey = (!(flags_ & kFindPassSameStart) || note->tick == tick_) &&
                         (!(flags_ & kFindPassChannel) || note->channel == channel_);
    const bool reuse = valid_ && sameKey && index > originIndex_ &&
                       (found_ ? index < foundIndex_ : atEnd_ || index <= passedIndex_);
    if (!reuse) {
        valid_ = true;
        tick_ = note->tick;
        channel_ = note->channel;
        originIndex_ = index;
        passed_ = note;
        passedIndex_ = index;
        found_ = nullptr;
        atEnd_ = false;
    }
    // On from where the look stopped, as far as this note's search reaches.
    while (!found_ && !atEnd_ && passedIndex_ - index < kMaxNeighbourDistance) {
        Note* q = passed_->next;
        if (!q) {
            atEnd_ = true;
        } else if (passes(q)) {
            passed_ = q;
            ++passedIndex_;
        } else {
            found_ = q;
            foundIndex_ = passedIndex_ + 1;
        }
    }
    if (!found_ || foundIndex_ - index > kMaxNeighbourDistance)
        return nullptr;
    if (distance)
        *distance = static_cast<int>(foundIndex_ - index);
    return found_;
}

void ShiftChord(SvxModelState* engine, Note* note, int dt, int dl)
{
    // Nothing moves: the chord is not walked (the quantizing asks for every
    // note, and a chord of thousands of notes would be walked once for each).
    if (!note || (dt == 0 && dl == 0))
        return;
    const int start = note->tick;
    Note* first = note;
    while (first->prev && first->prev->tick == start)
        first = first->prev;
    for (Note* p = first; p && p->tick == start;) {
        Note* next = p->next;
        if (dt != 0) {
            p->tick += dt;
            // A grace note sits one tick before the note it belongs to.
            SetNotePosition(engine, p, p->len == 0 ? p->tick + 1 : p->tick);
        }
        if (dl != 0) {
            p->len += dl;
            if (p->len == 0)
                p->tick -= 1;
        }
        p = next;
    }
}

int GetCurrentNoteCount(SvxModelState* engine)
{
    Track* t = GetCurrentTrack(engine);
    return t ? t->note_count : 0;
}

int WrittenLength(const Note* note, int mode)
{
    if (!note)
        return 0;
    if (mode == 1 && (note->flags & kNoteTriplet))
        return static_cast<int>(static_cast<long long>(note->len) * 3 / 2);
    return note->len;
}

int OwnValueClass(SvxModelState* engine, const Note* note)
{
    if (!note)
        return 2;
    if (note->flags & kNoteTriplet)
        return 3;
    const int t96 = TicksOf(engine, 96);
    const int t32 = TicksOf(engine, 32);
    if (t96 > 0 && t32 > 0 && note->len % t96 == 0 && note->len % t32 != 0)
        return 3;
    return 2;
}

Note* PlainBeatRunEnd(Note* note)
{
    if (!note || (note->flags & kNoteTriplet))
        return nullptr;
    auto sameBeat = [note](const Note* p) { return p->measure == note->measure && p->beat == note->beat; };
    for (Note* p = note->prev; p && sameBeat(p); p = p->prev)
        if (p->flags & kNoteTriplet)
            return nullptr;
    Note* last = note;
    for (Note* p = note->next; p && sameBeat(p); p = p->next) {
        if (p->flags & kNoteTriplet)
            return nullptr;
        last = p;
    }
    return last;
}

int ValueClass(SvxModelState* engine, Note* note)
{
    if (!note)
        return 2;
    if (OwnValueClass(engine, note) == 3)
        return 3;
    return PlainBeatRunEnd(note) ? 2 : 3;
}

void CopyRecordsBackward(void* destination, const void* source, size_t size, size_t count)
{
    if (!destination || !source || size == 0 || count == 0)
        return;
    std::memmove(destination, source, size * count);
}
