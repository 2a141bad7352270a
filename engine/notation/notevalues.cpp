#include "notation/notevalues.h"

#include "common/clamp.h"
#include "model/notes.h"
#include "notation/state.h"

#include <algorithm>
#include <climits>
#include <vector>

// Note values: bound, type, level, stem factor, flags.
const NoteValueRow kNoteValueTable[12] = {
    {0, kGlyphGrace, 0, 1, 0},        {1, kGlyphFilled, 4, 1, 0},  {2, kGlyphFilled, 3, 1, 0},
    {3, kGlyphFilled, 3, 1, kNoteDotted}, {4, kGlyphFilled, 2, 1, 0},  {6, kGlyphFilled, 2, 1, kNoteDotted},
    {8, kGlyphFilled, 1, 1, 0},       {12, kGlyphFilled, 1, 1, kNoteDotted}, {16, kGlyphHalf, 1, 1, 0},
    {24, kGlyphHalf, 1, 1, kNoteDotted}, {32, kGlyphWhole, 0, 0, 0}, {255, kGlyphWhole, 0, 0, kNoteDotted},
};

// Rests: whole (7) to thirty-second (12).
const NoteValueRow kRestValueTable[11] = {
    {1, 12, 0, 1, 0},  {2, 11, 0, 1, 0},  {3, 11, 0, 1, kNoteDotted},  {5, 10, 0, 1, 0},
    {7, 10, 0, 1, kNoteDotted},  {11, 9, 0, 1, 0},  {15, 9, 0, 1, kNoteDotted},  {23, 8, 0, 1, 0},
    {31, 8, 0, 1, kNoteDotted},  {47, 7, 0, 1, 0},  {255, 7, 0, 1, kNoteDotted},
};

namespace {

// Written values for cutting plain notes, in 32nds, largest first.
constexpr int kValues[11] = {48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

int written32(SvxNotationState* e, const Note* n)
{
    const int t32 = TicksOf(e, 32);
    return t32 > 0 ? std::max(0, WrittenLength(n, 1)) / t32 : 0;
}

// The start of the beat after the note's, never past its measure's end.
long long nextBeatStart(SvxNotationState* e, const Note* n)
{
    return std::min(MeasureToTick(e, n->measure, n->beat + 1), MeasureToTick(e, n->measure + 1));
}

// The tests of a candidate value v (reached through table value w) for a
// plain note at position P of its beat, the beat being E 32nds long.
bool acceptValue(int v, int w, int P, int R, int F, int E, bool oddBeat, bool rest)
{
    if (E == 8) {
        if (((P > 0 && v == 8) || v == 12) && oddBeat)
            return false;
        if (v < 8 && P + v > 8)
            return false;
        if (rest && v == 16 && oddBeat)
            return false;
        if (v >= R && F == 0)
            return true;
        if (P == 0)
            return v != 12 && v != 24 && v != 48;
        if (P & 1)
            return ((P + v) & 1) == 0;
        if (P & 2)
            return ((P + v) & 2) == 0;
        if (P & 4)
            return ((P + v) & 4) == 0;
        return true;
    }
    if (v == 32 || v == 16)
        return false;
    if (P > 0 && w < 16)
        return false;
    if (v == 24)
        return !oddBeat;
    return true;
}


// Where a walk over a measure's notes starts: after `note` (the index-th
// note of the list; null: from the head). Every note up to it lies before
// the measure and ends by its start.
struct Start {
    Note* note = nullptr;
    int index = -1;
    Note* first(Track* t) const { return note ? note->next : t->notes; }
};

void insertRests(SvxNotationState* engine, int measure, Track* track, Start from);
void splitAtValues(SvxNotationState* engine, int measure, Track* track, Start from);
void mergeTripletRests(SvxNotationState* engine, int measure, Track* track, Start from);
void mergeTiedValues(SvxNotationState* engine, int measure, Track* track, Start from);
void prepare(SvxNotationState* engine, int measure, Track* track, Start from);

} // namespace

const NoteValueRow& NoteValueFor(int length32, bool rest)
{
    const NoteValueRow* table = rest ? kRestValueTable : kNoteValueTable;
    const int rows = rest ? 11 : 12;
    for (int i = 0; i < rows; ++i)
        if (table[i].bound >= length32)
            return table[i];
    return table[rows - 1];
}

// ---------------------------------------------------------------------------
// Measure preparation

void PrepareMeasure(SvxNotationState* engine, int measure, Track* track)
{
    if (!SongOf(engine) || !track || measure < 0)
        return;
    prepare(engine, measure, track, Start{});
}

void PrepareMeasures(SvxNotationState* engine, int first, int last, Track* track, PrepareResume* resume)
{
    if (!SongOf(engine) || !track)
        return;
    first = std::max(first, 0);
    // The walk of each measure starts after the notes that lie wholly
    // before it; inserting and deleting happen only after them.
    Start from;
    long long end = LLONG_MIN;  // the latest end of the notes up to `from`
    if (resume && resume->next >= 0 && resume->next <= first) {
        from = Start{resume->note, resume->index};
        end = resume->end;
    }
    for (int m = first; m <= last; ++m) {
        const long long start = MeasureToTick(engine, m);
        for (Note* n = from.first(track); n && n->measure < m; n = n->next) {
            const long long e = std::max(end, static_cast<long long>(n->tick) + std::max(0, n->len));
            if (e > start)
                break;
            end = e;
            from.note = n;
            ++from.index;
        }
        prepare(engine, m, track, from);
    }
    if (resume && last >= first) {
        resume->note = from.note;
        resume->index = from.index;
        resume->end = end;
        resume->next = last + 1;
    }
}

void InsertRests(SvxNotationState* engine, int measure, Track* track)
{
    insertRests(engine, measure, track, Start{});
}

void SplitAtValues(SvxNotationState* engine, int measure, Track* track)
{
    splitAtValues(engine, measure, track, Start{});
}

void MergeTripletRests(SvxNotationState* engine, int measure, Track* track)
{
    mergeTripletRests(engine, measure, track, Start{});
}

void MergeTiedValues(SvxNotationState* engine, int measure, Track* track)
{
    mergeTiedValues(engine, measure, track, Start{});
}

namespace {

void prepare(SvxNotationState* engine, int measure, Track* track, Start from)
{
    Song* song = SongOf(engine);
    insertRests(engine, measure, track, from);
    splitAtValues(engine, measure, track, from);
    if (song->settings.lengthCorrection)
        mergeTripletRests(engine, measure, track, from);
    if (!(song->settings.printMode & 0x20))
        mergeTiedValues(engine, measure, track, from);
}

void insertRests(SvxNotationState* engine, int measure, Track* track, Start at)
{
    Song* song = SongOf(engine);
    if (!song || !track || measure < 0)
        return;
    const long long start = MeasureToTick(engine, measure);
    const long long end = MeasureToTick(engine, measure + 1);
    long long cursor = start;
    // No rests before a pickup.
    if (measure < song->settings.countIn && engine->earliestNote > cursor && engine->earliestNote < end)
        cursor = engine->earliestNote;
    int restStep = 6;
    if (!track->pianoMode) {
        if (track->tail == -1)
            restStep = 2;
        else if (track->tail == 1)
            restStep = 10;
    }
    const long long songEnd = MeasureToTick(engine, GetMeasureCount(engine) + 1);

    Note* from = at.note;  // the last note passed (it starts at or before the cursor)
    int fromIndex = at.index;
    int index = at.index + 1;
    Note* n = at.first(track);
    for (;;) {
        while (n && n->len <= 0) {
            n = n->next;
            ++index;
        }
        const long long next = n ? n->tick : songEnd;
        if (next > cursor) {
            if (cursor >= end)
                break;
            Note rest{};
            rest.tick = common::ClampTo<int32_t>(cursor);
            rest.len = common::ClampTo<int32_t>(next - cursor);
            rest.flags = kNoteRest;
            rest.step = static_cast<int8_t>(n && !IsRhythmChannel(engine, n->channel) ? 6 : restStep);
            rest.channel = n ? n->channel : from ? from->channel : 1;
            rest.red = static_cast<uint8_t>(track->color & 0xFF);
            rest.green = static_cast<uint8_t>((track->color >> 8) & 0xFF);
            rest.blue = static_cast<uint8_t>((track->color >> 16) & 0xFF);
            SetNotePosition(engine, &rest, rest.tick);
            Note* inserted = nullptr;
            const int at = InsertNoteFrom(engine, track, from, fromIndex, &rest, &inserted);
            if (at < 0)
                break;
            // The rest lies before the note that ends the gap.
            from = inserted;
            fromIndex = at;
            ++index;
            cursor = next;
        }
        if (!n)
            break;
        cursor = std::max(cursor, static_cast<long long>(n->tick) + n->len);
        // From here on every rest would begin after the measure.
        if (cursor >= end)
            break;
        from = n;
        fromIndex = index;
        n = n->next;
        ++index;
    }
}

int valueSplit(SvxNotationState* engine, Note* n, int valueClass);

void splitAtValues(SvxNotationState* engine, int measure, Track* track, Start start)
{
    Song* song = SongOf(engine);
    if (!song || !track)
        return;
    const bool byMeasure = (song->settings.printMode & 0x20) != 0;
    // While the walk is inside a run of notes of one beat found to hold no
    // triplet, the run is not searched again for each of its notes (a chord
    // of thousands of notes would cost its square). The run is forgotten
    // when the walk passes its last note or a note is marked a triplet.
    Note* plainUntil = nullptr;
    int32_t plainMeasure = 0;
    uint8_t plainBeat = 0;
    int index = start.index + 1;
    for (Note* n = start.first(track); n; n = n->next, ++index) {
        if (n->measure > measure)
            break;
        if (n->measure == measure && n->len > 0) {
            long long split;
            if (byMeasure) {
                split = MeasureToTick(engine, measure + 1);
            } else {
                int valueClass = OwnValueClass(engine, n);
                if (valueClass != 3) {
                    // A piece cut off inside the run may belong to another beat.
                    if (!plainUntil || n->measure != plainMeasure || n->beat != plainBeat) {
                        plainUntil = PlainBeatRunEnd(n);
                        plainMeasure = n->measure;
                        plainBeat = n->beat;
                    }
                    valueClass = plainUntil ? 2 : 3;
                }
                split = valueSplit(engine, n, valueClass);
            }
            Note* piece = nullptr;
            if (split > n->tick && split < static_cast<long long>(n->tick) + n->len)
                SplitNote(engine, track, index, n, static_cast<int>(split - n->tick), &piece);
            if ((n->flags & kNoteTriplet) || (piece && (piece->flags & kNoteTriplet)))
                plainUntil = nullptr;
        }
        if (n == plainUntil)
            plainUntil = nullptr;
    }
}

} // namespace

int NextValueSplit(SvxNotationState* engine, Note* n)
{
    if (!n || !SongOf(engine))
        return 0;
    return valueSplit(engine, n, ValueClass(engine, n));
}

namespace {

// NextValueSplit for a note whose ValueClass is known.
int valueSplit(SvxNotationState* engine, Note* n, int valueClass)
{
    const long long end = static_cast<long long>(n->tick) + n->len;
    const int t32 = TicksOf(engine, 32);
    if (t32 <= 0)
        return common::ClampTo<int32_t>(end);
    const long long beatStart = MeasureToTick(engine, n->measure, n->beat);
    const long long measureEnd = MeasureToTick(engine, n->measure + 1);
    const long long nextBeat = nextBeatStart(engine, n);

    const bool rest = (n->flags & kNoteRest) != 0;
    if (valueClass == 3 && !(rest && n->len >= TicksOf(engine, 2))) {
        const int t16 = TicksOf(engine, 16);
        if (n->unit % 6 == 0 && t16 > 0 && n->len % t16 == 0)
            n->flags &= static_cast<uint16_t>(~kNoteTriplet);
        else
            n->flags |= kNoteTriplet;
        const int t8 = TicksOf(engine, 8);
        if (n->unit == 4 || (n->unit == 0 && n->len == t8 + 2 * TicksOf(engine, 24)))
            return common::ClampTo<int32_t>(beatStart + t8);
        return common::ClampTo<int32_t>(nextBeat);
    }

    const int P = static_cast<int>(std::max<long long>(0, n->tick - beatStart) / t32);
    const long long clipped = std::max<long long>(0, std::min(end, measureEnd) - n->tick);
    const long long R = clipped / t32;
    const int F = static_cast<int>(clipped % t32);
    const int E = static_cast<int>((nextBeat - beatStart) / t32);
    // The first beat of the note's own measure: after a change of metre
    // (4/4 to 6/8) the first measure's beat would cut the eighths of a
    // compound beat into tied 32nds.
    const int B0 = (MeasureToTick(engine, n->measure, 1) - MeasureToTick(engine, n->measure, 0)) / t32;
    const bool oddBeat = (n->beat & 1) != 0;

    int chosen = 1;
    for (int vi = 0; vi <= 9; ++vi) {
        const int v = kValues[vi];
        if (v > R)
            continue;
        bool accepted = false;
        for (int wi = 0; wi <= vi && !accepted; ++wi) {
            const int w = kValues[wi];
            if (P + v != w && B0 - P < v)
                continue;
            accepted = acceptValue(v, w, P, static_cast<int>(std::min<long long>(R, INT_MAX)), F, E, oddBeat, rest);
        }
        if (!accepted && E == 12 && P + v == 10 && v == R)
            accepted = true;
        if (accepted) {
            chosen = v;
            break;
        }
    }
    return common::ClampTo<int32_t>(static_cast<long long>(n->tick) + static_cast<long long>(chosen) * t32);
}

void mergeTripletRests(SvxNotationState* engine, int measure, Track* track, Start start)
{
    if (!SongOf(engine) || !track)
        return;
    const int t6 = TicksOf(engine, 6);
    // The members of a chord share the onset after it: found once for the
    // chord, not once a member (forgotten when rests are deleted).
    NextOnsetWalk nextOnset;
    int index = start.index + 1;
    for (Note* n = start.first(track); n; n = n->next, ++index) {
        if (n->measure > measure)
            break;
        if (n->measure != measure || (n->flags & kNoteRest) || n->len <= 0)
            continue;
        Note* first = nextOnset.find(n, index);
        if (!first || !(first->flags & kNoteRest))
            continue;
        Note* last = first;
        for (int guard = 0; guard < 4096; ++guard) {
            Note* x = FindNeighbour(last, kFindPassGrace | kFindSameMeasure | kFindSameBeat | kFindRestOnly);
            if (!x)
                break;
            last = x;
        }
        if (last->measure != n->measure || (n->beat & 1) != 0 || last->beat != n->beat + 1 || n->unit != 16 ||
            static_cast<long long>(last->tick) + last->len != static_cast<long long>(n->tick) + t6)
            continue;
        // The last triplet eighth of a beat with the rests that complete a
        // triplet quarter: one staccato triplet quarter.
        nextOnset.forget();
        Note* x = n;
        int xi = index;
        while (x) {
            Note* next = x->next;
            const bool done = x == last;
            if (x->flags & kNoteRest) {
                DeleteNote(engine, track, xi, x);
            } else {
                if (x->tick == n->tick) {
                    x->len = t6;
                    x->flags |= kNoteTriplet | kNoteStaccato;
                }
                ++xi;
            }
            if (done)
                break;
            x = next;
        }
    }
}

// The ties of the notes a walk over a measure may reach, kept as positions in
// a table of those notes while the walk joins tied values: the note each is
// tied back to, and the notes tied back to each, in list order. A piece of a
// chord of thousands of members lies thousands of notes after its note and
// before the piece that continues it; the table finds both at once, where
// stepping along the list would cost the chord's size for each piece. The
// notes joined into others go from the list without their ties being
// repaired one by one (each repair walks the rest of the measure); the
// offsets are written once, when the walk is done.
class TieTable {
public:
    // The notes from `first` on, up to the first note past `until` after the
    // first note of a measure after `measure` (the walk and the search for
    // the note continuing a piece go no further).
    TieTable(Note* first, int measure, long long until)
    {
        bool walkEnded = false;
        for (Note* q = first; q; q = q->next) {
            walkEnded = walkEnded || q->measure > measure;
            if (walkEnded && q->tick > until)
                break;
            notes_.push_back(q);
        }
        const int size = static_cast<int>(notes_.size());
        partner_.assign(notes_.size(), kNone);
        followers_.resize(notes_.size());
        gone_.assign(notes_.size(), 0);
        for (int j = 0; j < size; ++j) {
            const int tie = notes_[j]->tie;
            const long long at = static_cast<long long>(j) + tie;
            if (tie > 0) {
                partner_[j] = kForward;
            } else if (tie < 0 && at < 0) {
                partner_[j] = kBefore;
            } else if (tie < 0) {
                partner_[j] = static_cast<int>(at);
                followers_[static_cast<size_t>(at)].push_back(j);
            }
        }
        // The search for a continuing note stops at the first note starting
        // after `until`.
        stop_.assign(notes_.size() + 1, size);
        for (int j = size - 1; j >= 0; --j)
            stop_[j] = notes_[j]->tick > until ? j : stop_[j + 1];
    }

    int size() const { return static_cast<int>(notes_.size()); }
    Note* note(int j) const { return notes_[static_cast<size_t>(j)]; }

    // The note the j-th note is tied back to when it is one of the table's;
    // null otherwise (a note before the table lies in an earlier measure).
    Note* partner(int j) const { return j < size() && partner_[j] >= 0 ? notes_[partner_[j]] : nullptr; }
    // Whether the j-th note has no tie (its offset would be 0).
    bool untied(int j) const { return partner_[j] == kNone; }

    // The first note after the j-th one tied back to it, before any note
    // starting after `until`; -1 when there is none.
    int firstFollower(int j) const
    {
        if (j >= size() || followers_[j].empty())
            return kNone;
        const int f = followers_[j].front();
        return f < stop_[static_cast<size_t>(j) + 1] ? f : kNone;
    }

    // The j-th note, the walk's note, goes from the list: the note
    // `follower` (or -1) tied back to it is now tied to the note it
    // continued, every other note tied back to it to the note after it
    // (untied when that is the note itself), as deleting a note of a list
    // leaves the ties after it. `following` is the note after it.
    void remove(int j, int follower, const Note* following)
    {
        const int p = partner_[j];
        if (p >= 0)
            erase(followers_[p], j);
        partner_[j] = kNone;
        gone_[j] = 1;
        ++removed_;
        std::vector<int> moved;
        moved.swap(followers_[j]);
        for (int q : moved) {
            if (q == follower && p >= 0) {
                partner_[q] = p;
                insert(followers_[p], q);
            } else if (q == j + 1) {
                partner_[q] = kNone;
            } else {
                partner_[q] = j + 1;
                insert(followers_[static_cast<size_t>(j) + 1], q);
            }
        }
        // Deleting a note repairs the ties of the notes after it up to the
        // end of the measure after the note that followed it.
        if (following)
            lastMeasure_ = std::max(lastMeasure_, static_cast<long long>(following->measure) + 1);
    }

    // Writes the offsets of the ties of the notes left, in the table and
    // after it as far as the deletions repair them.
    void writeTies()
    {
        if (removed_ == 0)
            return;
        const int size = this->size();
        // gonePrefix[j]: the notes gone before the j-th one.
        std::vector<int> gonePrefix(notes_.size() + 1, 0);
        for (int j = 0; j < size; ++j)
            gonePrefix[j + 1] = gonePrefix[j] + gone_[j];
        auto newPlace = [&gonePrefix, size, this](long long j) {
            return j - (j < size ? gonePrefix[static_cast<size_t>(j)] : removed_);
        };
        Note* last = nullptr;
        for (int j = 0; j < size; ++j) {
            if (gone_[j])
                continue;
            last = notes_[j];
            Note* n = notes_[j];
            const int p = partner_[j];
            if (p >= 0)
                n->tie = static_cast<int32_t>(newPlace(p) - newPlace(j));
            else if (p == kNone)
                n->tie = 0;
            else if (p == kBefore)
                n->tie += gonePrefix[j];
        }
        // After the table: a partner that went is replaced by the first note
        // after it that stayed.
        long long at = size;
        for (Note* q = last ? last->next : nullptr; q && q->measure <= lastMeasure_; q = q->next, ++at) {
            if (q->tie >= 0)
                continue;
            const long long partner = at + q->tie;
            if (partner >= size)
                continue;
            if (partner < 0) {
                q->tie += removed_;
                continue;
            }
            long long target = partner;
            while (target < size && gone_[static_cast<size_t>(target)])
                ++target;
            q->tie = target == at ? 0 : static_cast<int32_t>(newPlace(target) - newPlace(at));
        }
    }

private:
    static constexpr int kNone = -1;    // no tie
    static constexpr int kBefore = -2;  // tied back to a note before the table
    static constexpr int kForward = -3; // an offset forward, left as it is

    static void erase(std::vector<int>& v, int x)
    {
        auto it = std::lower_bound(v.begin(), v.end(), x);
        if (it != v.end() && *it == x)
            v.erase(it);
    }
    static void insert(std::vector<int>& v, int x) { v.insert(std::lower_bound(v.begin(), v.end(), x), x); }

    std::vector<Note*> notes_;
    std::vector<int> partner_;
    std::vector<std::vector<int>> followers_;
    std::vector<int> stop_;
    std::vector<char> gone_;
    int removed_ = 0;
    long long lastMeasure_ = LLONG_MIN;
};

void mergeTiedValues(SvxNotationState* engine, int measure, Track* track, Start start)
{
    if (!SongOf(engine) || !track)
        return;
    auto T = [engine](int k) { return static_cast<long long>(TicksOf(engine, k)); };
    const long long firstBeat = static_cast<long long>(MeasureToTick(engine, measure, 1)) - MeasureToTick(engine, measure);
    const bool compound = firstBeat > T(4);
    const long long nextFirstBeat = MeasureToTick(engine, measure + 1, 1);

    TieTable ties(start.first(track), measure, nextFirstBeat);
    // The note before the walk and whether the notes of its start up to it
    // hold an untied one: a note is joined only when every note before it
    // at its start is tied. A note's tie is settled once the walk has passed
    // it (only the notes after a joined one change), so this is kept as the
    // walk goes instead of walking back over a chord for each member.
    Note* before = start.note;
    bool untiedBefore = false;
    for (Note* x = before; x && x->tick == before->tick; x = x->prev)
        untiedBefore = untiedBefore || x->tie == 0;

    int at = 0; // n's place in the table
    for (Note* n = start.first(track); n; ++at) {
        if (n->measure > measure)
            break;
        Note* next = n->next;
        Note* p = n->measure == measure && n->len > 0 ? ties.partner(at) : nullptr;
        bool merge = false;
        bool triplet = false;
        if (p && p->measure == n->measure && p->pitch == n->pitch) {
            const bool chordTied = !(before && before->tick == n->tick && untiedBefore);
            const long long pl = p->len, nl = n->len;
            const bool odd = (n->beat & 1) != 0;
            auto is = [pl, nl](long long a, long long b) { return pl == a && nl == b; };
            if (!chordTied) {
            } else if (compound) {
                if (odd && p->beat + 1 == n->beat)
                    merge = is(T(8) + T(4), T(8) + T(4));
                else if (!odd && n->beat > p->beat)
                    merge = is(T(2) + T(4), T(2) + T(4));
            } else if (odd && p->beat + 1 == n->beat) {
                merge = is(T(8), T(8)) || is(T(4), T(8)) || is(T(8), T(4)) || is(T(4), T(4)) || is(T(12), T(12)) ||
                        is(T(12), T(4));
                if (!merge && is(T(4), T(12)))
                    merge = triplet = true;
            } else if (!odd && n->beat > p->beat) {
                merge = is(T(4), T(4)) || is(T(2), T(4)) || is(T(2), T(2));
            } else if (odd && n->beat > p->beat + 1) {
                merge = is(T(2), T(4)) || is(T(2) + T(4), T(4));
            }
        }
        if (!merge) {
            const bool untied = ties.untied(at);
            if (before && before->tick == n->tick)
                untiedBefore = untiedBefore || untied;
            else
                untiedBefore = untied;
            before = n;
            n = next;
            continue;
        }
        p->len = common::ClampTo<int32_t>(static_cast<long long>(p->len) + n->len);
        if (triplet)
            p->flags |= kNoteTriplet;
        if (p->flags & kNoteSlash) {
            Note* first = p;
            while (first->prev && first->prev->tick == p->tick)
                first = first->prev;
            for (Note* x = first; x && x->tick == p->tick; x = x->next)
                x->len = p->len;
        }
        // n goes; the first note after it tied back to it, however far on
        // (the pieces of a big chord lie a chord apart), is tied to p.
        ties.remove(at, ties.firstFollower(at), next);
        UnlinkNote(engine, track, n);
        n = next;
    }
    ties.writeTies();
}

} // namespace

// ---------------------------------------------------------------------------
// Note values

void AssignNoteValues(SvxNotationState* engine, int measure)
{
    if (!SongOf(engine))
        return;
    for (Track* t = engine->system->tracks; t; t = t->next) {
        if (t->dan_no < 0)
            continue;
        for (Note* n = t->notes; n; n = n->next) {
            if (n->measure > measure)
                break;
            if (n->measure != measure)
                continue;
            const bool rest = (n->flags & kNoteRest) != 0;
            const NoteValueRow& row = NoteValueFor(written32(engine, n), rest);
            n->type = row.type;
            n->beamLevel = row.level;
            n->tail = static_cast<int16_t>(n->tail * row.stem);
            n->flags |= row.flags;
            if (!rest && t->tab == 0 && IsRhythmChannel(engine, n->channel))
                SetDrumHead(engine, n);
        }
        // Pieces shorter than a 32nd go into the note that continues them.
        for (Note* n = t->notes; n; n = n->next) {
            if (n->measure > measure)
                break;
            if (n->measure != measure)
                continue;
            Note* p = TiedBack(n);
            if (!p || p->type != kGlyphGrace || p->len <= 0)
                continue;
            Note* after = p->next;
            if (after == n || (after && after->tick == n->tick)) {
                n->len = common::ClampTo<int32_t>(static_cast<long long>(n->len) + p->len);
                if (p->measure == n->measure) {
                    n->beat = p->beat;
                    n->unit = p->unit;
                }
                n->type = NoteValueFor(written32(engine, n), false).type;
                p->len = 0;
            } else if (after) {
                p->tick = after->tick;
                p->len = after->len;
                p->measure = after->measure;
                p->beat = after->beat;
                p->unit = after->unit;
                p->type = after->type;
            }
        }
    }
}
