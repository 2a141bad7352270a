#include "notation/quant.h"

#include "model/notes.h"
#include "notation/state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Metric rank of the units 0 to 35 of a beat.
constexpr int kMetricRank[36] = {0, 7, 6, 5, 4, 7, 3, 7, 2, 5, 6, 7, 1, 7, 6, 5, 2, 7,
                                 3, 7, 4, 5, 6, 7, 1, 7, 6, 5, 4, 7, 3, 7, 4, 5, 6, 7};

// Unit positions the snapping compares an odd unit with, in this order.
constexpr int kDupleFirst[13] = {0, 24, 12, 4, 8, 16, 20, 6, 18, 3, 9, 15, 21};
constexpr int kTripletFirst[13] = {0, 24, 12, 6, 18, 3, 9, 15, 21, 4, 8, 16, 20};

// How far back the start of a cluster of notes is looked for. A rolled
// chord or a grace cluster is a handful of notes; the bound keeps a track of
// thousands of notes a tick apart from costing a search per note through
// all of them.
constexpr int kMaxClusterWalk = 256;

// Units of the longest beat the triplet analysis keeps (a dotted quarter is
// 36; the rest is room for unusual divisions).
constexpr int kMaxBeatUnits = 384;

long long roundTo(long long x, long long g)
{
    if (g <= 0)
        return x;
    return ((x + g / 2) / g) * g;
}

int toInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void trackPasses(SvxNotationState* e, Track* track, int M)
{
    auto T = [e](int n) { return TicksOf(e, n); };

    // 1. Rolled chords: a note that follows closely and both sound on
    // together starts with the one before.
    const int t8 = T(8);
    if (M <= 48 && t8 > 0) {
        for (Note* a = track->notes; a && a->next; a = a->next) {
            Note* b = a->next;
            const long long d = static_cast<long long>(b->tick) - a->tick;
            if (d > 0 && d < t8 && a->len - d > 2 * d && b->len > 2 * d)
                b->tick = a->tick;
        }
    }

    // 2. The rounding grid; notes rounded to nothing become grace notes.
    int c;
    if (M == 12 || M == 16 || M == 24)
        c = T(48);
    else if (M == 32 || M == 48 || M == 96)
        c = T(96);
    else
        c = T(24);
    if (c <= 0)
        return;
    const bool rhythm = track->notes && IsRhythmChannel(e, track->notes->channel);
    // The next note of another start, found once for the grace notes of one
    // start (a chord of them is not walked over for each member) until a
    // note ahead is moved.
    NeighbourWalk nextStart(kFindPassSameStart);
    long long index = 0;
    for (Note* n = track->notes; n; n = n->next, ++index) {
        const long long end = static_cast<long long>(n->tick) + n->len;
        n->tick = toInt(roundTo(n->tick, c));
        SetNotePosition(e, n, n->tick);
        n->len = toInt(roundTo(n->len, c));
        if (!rhythm && n->len == 0) {
            int d = 0;
            Note* m = e->sameStartRun.remember ? nextStart.find(n, index, &d)
                                               : FindNeighbour(n, kFindPassSameStart, &d);
            if (m) {
                m->tie = -d;
                m->tick = n->tick;
                m->len = toInt(m->len + (end - n->tick));
                nextStart.forget();
            }
        }
    }

    // 3. Snapping: odd units move one grid step towards the nearest unit of
    // the table in use.
    const int* table = kTripletFirst;
    for (Note* n = track->notes; n; n = n->next) {
        const int u = n->unit;
        switch (u) {
        case 3: case 6: case 9: case 15: case 18: case 21:
            table = kTripletFirst;
            break;
        case 4: case 8: case 16: case 20:
            table = kDupleFirst;
            break;
        case 1: case 5: case 7: case 11: case 13: case 17: case 19: case 23:
            for (int i = 0; i < 13; ++i) {
                if (table[i] == u - 1) {
                    Note* p = FindNeighbour(n, kFindBack | kFindPassSameStart);
                    const bool blocked = p && static_cast<long long>(n->tick) - p->tick <= c &&
                                         static_cast<long long>(p->tick) + p->len > n->tick;
                    if (!blocked)
                        ShiftChord(e, n, -c, 0);
                    break;
                }
                if (table[i] == u + 1) {
                    Note* q = FindNeighbour(n, kFindPassSameStart);
                    const bool blocked = q && static_cast<long long>(q->tick) - n->tick <= c;
                    if (!blocked)
                        ShiftChord(e, n, c, 0);
                    break;
                }
            }
            break;
        default:
            break;
        }
    }
}

// The reach of the neighbour search (FindNeighbour goes at most this many
// positions).
constexpr long long kNeighbourReach = 4096;

// Finds the run of notes with n's start around n (the index-th note) as far
// as the searches below need it: reuses the run found for the note before
// when nothing has moved since, else looks again.
SameStartRun& runAround(SvxNotationState* e, Note* n, long long index)
{
    SameStartRun& r = e->sameStartRun;
    const Track* track = GetCurrentTrack(e);
    const bool same = r.valid && r.track == track && n->tick == r.tick && n != r.after &&
                      ((n == r.note && index == r.index) || (n->prev == r.note && index == r.index + 1));
    if (!same) {
        r = SameStartRun{};
        r.track = track;
        r.tick = n->tick;
        r.valid = true;
        // Back: a note of another start within the reach; or the head, or a
        // run longer than the reach, and then nothing is found back from a
        // later note of the run either.
        long long d = 1;
        Note* p = n->prev;
        for (; p && d <= kNeighbourReach && p->tick == r.tick; p = p->prev)
            ++d;
        if (p && p->tick != r.tick)
            r.before = p;
        r.beforeIndex = index - d;
        r.afterIndex = index;
    }
    r.note = n;
    r.index = index;
    if (!r.after && !r.tailReached && r.afterIndex < index + kNeighbourReach) {
        // Forward: looks twice the reach ahead, so the notes of a long run
        // look again only once per reach.
        long long last = r.afterIndex > index ? r.afterIndex : index;
        Note* p = StepNote(n, static_cast<int>(last - index));
        Note* q = p ? p->next : nullptr;
        for (; q && last - index < 2 * kNeighbourReach && q->tick == r.tick; q = q->next)
            ++last;
        if (!q)
            r.tailReached = true;
        else if (q->tick != r.tick) {
            r.after = q;
            ++last;
        }
        r.afterIndex = last;
    }
    return r;
}

// FindNeighbour(n, kFindTiedBack | kFindPassSameStart | kFindPassChannel |
// kFindPassTied) for the index-th note: the note tied back to it, else the
// next untied note of its channel with another start. What the search found
// for the notes before is kept while no start or tie has moved.
Note* continuingNote(SvxNotationState* e, Note* n, long long index, int* distance)
{
    constexpr int kFlags = kFindTiedBack | kFindPassSameStart | kFindPassChannel | kFindPassTied;
    if (!e->sameStartRun.remember)
        return FindNeighbour(n, kFlags, distance);
    ContinuingNoteWalk& walk = e->continuingNote;
    if (walk.moves != e->startsMoved) {
        walk.search.forget();
        walk.moves = e->startsMoved;
    }
    return walk.search.find(n, index, distance);
}

// FindNeighbour(n, kFindBack | kFindPassSameStart) for the index-th note.
Note* onsetBefore(SvxNotationState* e, Note* n, long long index)
{
    if (!e->sameStartRun.remember)
        return FindNeighbour(n, kFindBack | kFindPassSameStart);
    const SameStartRun& r = runAround(e, n, index);
    return r.before && index - r.beforeIndex <= kNeighbourReach ? r.before : nullptr;
}

// FindNeighbour(n, kFindPassSameStart) for the index-th note.
Note* onsetAfter(SvxNotationState* e, Note* n, long long index)
{
    if (!e->sameStartRun.remember)
        return FindNeighbour(n, kFindPassSameStart);
    const SameStartRun& r = runAround(e, n, index);
    return r.after && r.afterIndex - index <= kNeighbourReach ? r.after : nullptr;
}

} // namespace

int MetricRank(int unit)
{
    return unit >= 0 && unit < 36 ? kMetricRank[unit] : 7;
}

void QuantizeNote(SvxNotationState* e, int index, Note* n)
{
    Song* song = SongOf(e);
    if (!song || !n)
        return;
    const int M = song->settings.minNote;
    if (index == 0) {
        if (Track* track = GetCurrentTrack(e))
            trackPasses(e, track, M);
        e->sameStartRun.valid = false;
        ++e->startsMoved;
    }
    auto T = [e](int k) { return TicksOf(e, k); };
    long long g = T(M) / 2;
    if (g <= 0)
        return;

    // 1. Effective start and length: a note close after earlier notes
    // belongs with them.
    long long S = n->tick;
    long long L = n->len;
    int walked = 0;
    for (Note* p = n->prev; p && walked < kMaxClusterWalk; p = p->prev, ++walked) {
        if (p->len <= 0)
            continue;
        if (std::llabs(S - p->tick) > g)
            break;
        L += S - p->tick;
        S = p->tick;
        const long long a = std::min<long long>(p->len, L);
        const long long b = std::max<long long>(p->len, L);
        if (a >= b * 7 / 10) {
            L = p->len;
            break;
        }
    }

    // 2. The target start.
    long long target;
    if (M % 3 == 0) {
        const long long g3 = T(M / 3);
        const long long g2 = T(std::min(M, 24));
        if (g3 > 0 && g2 > 0) {
            const long long p3 = roundTo(S, g3);
            const long long p2 = roundTo(S, g2);
            const long long d3 = std::llabs(S - p3);
            const long long d2 = std::llabs(S - p2);
            if (d3 < d2) {
                target = p3;
                g = g3;
            } else if (d2 < d3) {
                target = p2;
                g = g2;
            } else {
                target = p3;
            }
        } else {
            target = roundTo(S, g);
        }
    } else {
        target = roundTo(S, g);
    }

    // 3. The length estimate.
    long long E = ((S - target + L + g / 2) / g) * g;

    // 4. A note on a stronger unit than its target stays.
    if (MetricRank(n->unit) <= MetricRank(TickToMeasure(e, toInt(target)).unit))
        target = n->tick;

    // 5. Chord members follow their first note.
    if (n->prev && n->prev->tick == n->tick) {
        target = n->tick;
        E = n->len;
    }

    // 6. Not before the previous onset.
    if (Note* p = onsetBefore(e, n, index)) {
        if (target < p->tick)
            target = p->tick;
        const long long into = static_cast<long long>(p->tick) + p->len - n->tick;
        if (into < static_cast<long long>(n->len) * 3 / 5 && p->tick >= target) {
            target = n->tick;
            E = n->len;
        }
    }

    // 7. A note that would land on the next onset.
    const int t96 = T(96);
    if (Note* q = onsetAfter(e, n, index)) {
        const long long into = static_cast<long long>(n->tick) + n->len - q->tick;
        if (into < static_cast<long long>(n->len) * 3 / 5) {
            if (roundTo(q->tick, g) == target ||
                (M != 96 && static_cast<long long>(q->tick) - n->tick <= t96)) {
                if (E < g / 2) {
                    E = 0;
                } else if (n->tick < target && t96 > 0) {
                    const long long moved = roundTo(S, t96);
                    E -= target - moved;
                    target = moved;
                }
            }
        }
    }

    // 8. Too short to be written: a grace note or a staccato note.
    const int t48 = T(48);
    if (E < t48)
        E = 0;
    long long length = E;
    if (E == 0) {
        int dm = 0;
        Note* m = continuingNote(e, n, index, &dm);
        if (m) {
            if (n->len == 0 && m->tie != 0) {
                target = m->tick;
            } else if (target + t48 > m->tick && 2LL * n->len < m->len) {
                if (m->tick < target)
                    target = n->tick;
                m->len = toInt(m->len + (m->tick - target));
                m->tick = toInt(target);
                e->sameStartRun.valid = false;
                ++e->startsMoved;
                SetNotePosition(e, m, m->tick);
                if (m->pitch != n->pitch)
                    m->tie = -dm;
                length = 0;
            } else {
                n->flags |= kNoteStaccato;
                if (Note* next = onsetAfter(e, n, index)) {
                    length = next->tick > target ? next->tick - target : static_cast<long long>(next->tick) - n->tick;
                } else {
                    target = n->tick;
                    length = n->len;
                }
            }
        } else {
            length = g;
            n->flags |= kNoteStaccato;
        }
    }

    // 9. Move the chord and set the length, unless the note already lies on
    // the grid of 32nd notes.
    const int t32 = T(32);
    const bool clean = n->len > 0 && t32 > 0 && n->len % t32 == 0 && n->unit % 3 == 0;
    if (!clean) {
        const bool wasGrace = n->len == 0;
        const int dt = toInt(target - n->tick);
        const int dl = toInt(length - n->len);
        SameStartRun& run = e->sameStartRun;
        const bool still = dt == 0 && dl == 0;
        if (!still) {
            run.valid = false; // starts may move
            ++e->startsMoved;
        }
        ShiftChord(e, n, dt, dl);
        if (wasGrace && n->len == 0) {
            ++e->startsMoved;
            // A grace note sits one tick before the note it belongs to.
            n->tick -= 1;
            SetNotePosition(e, n, n->tick + 1);
            // Nothing else moved: the note has left its run backwards and
            // is now the onset before the rest of it.
            if (still && run.valid && run.note == n && run.index == index) {
                run.before = n;
                run.beforeIndex = index;
            } else {
                run.valid = false;
            }
        }
    }

    // 10. The note this one continues ends where it starts.
    if (Note* p = TiedNote(n)) {
        if (p->len != 0)
            p->len = toInt(static_cast<long long>(n->tick) - p->tick + (n->len == 0 ? 1 : 0));
    }
}

void QuantizeTrack(SvxNotationState* engine, Track* track)
{
    if (!track)
        return;
    // The first note starting after a chord: it stays the answer for the
    // chord's later members while no start has moved (the quantizing counts
    // its moves), as every note between lies at the chord's start or before.
    Note* later = nullptr;
    int laterTick = 0;
    long long laterMoves = -1;
    int index = 0;
    for (Note* n = track->notes; n; n = n->next, ++index) {
        if (IsRhythmChannel(engine, n->channel)) {
            const bool known = laterMoves == engine->startsMoved && n->tick == laterTick &&
                               (!later || later->tick > n->tick);
            if (!known) {
                later = n->next;
                while (later && later->tick <= n->tick)
                    later = later->next;
                laterTick = n->tick;
                laterMoves = engine->startsMoved;
            }
            AdjustDrumLengthBefore(engine, n, later);
        }
        QuantizeNote(engine, index, n);
    }
}

void FitBeatLengths(SvxNotationState* e, Track* track)
{
    Song* song = SongOf(e);
    if (!song || !track)
        return;
    const int M = song->settings.minNote;
    const int t96 = TicksOf(e, 96);
    if (t96 <= 0)
        return;
    const int tripletGrid = M % 3 == 0 ? TicksOf(e, M) : TicksOf(e, 3 * M);
    const int plainGrid = M % 3 == 0 ? TicksOf(e, M / 3) : TicksOf(e, M);
    const bool correct = song->settings.lengthCorrection != 0;

    std::vector<char> onset;
    std::vector<int> gap;
    // Only the lengths of the notes passed change: the next onset found for
    // a chord's first member serves the rest of the chord.
    NextOnsetWalk nextOnset;
    long long firstIndex = 0;
    Note* first = track->notes;
    while (first) {
        Note* end = first->next;
        while (end && end->measure == first->measure && end->beat == first->beat)
            end = end->next;

        // 1. The beat in units and the onsets of the group.
        const long long nextBeat = std::min(MeasureToTick(e, first->measure, first->beat + 1, 0),
                                            MeasureToTick(e, first->measure + 1, 0, 0));
        long long B = (nextBeat - first->tick) / t96 + first->unit;
        int maxUnit = 0;
        for (Note* n = first; n != end; n = n->next)
            if (n->len > 0)
                maxUnit = std::max<int>(maxUnit, n->unit);
        B = std::clamp<long long>(B, 1, kMaxBeatUnits);
        const int size = std::max<int>(static_cast<int>(B), std::min(maxUnit + 1, kMaxBeatUnits));
        onset.assign(static_cast<size_t>(size) + 1, 0);
        gap.assign(static_cast<size_t>(size) + 1, 0);
        for (Note* n = first; n != end; n = n->next)
            if (n->len > 0 && n->unit < size)
                onset[n->unit] = 1;
        int firstOnset = -1;
        for (int u = size - 1; u >= 0; --u) {
            if (!onset[static_cast<size_t>(u)])
                continue;
            int next = u + 1;
            while (next < size && !onset[static_cast<size_t>(next)])
                ++next;
            gap[static_cast<size_t>(u)] = (next < size ? next : static_cast<int>(B)) - u;
            firstOnset = u;
        }
        auto isOnset = [&](int u) { return u < size && onset[static_cast<size_t>(u)]; };
        auto gapAt = [&](int u) { return isOnset(u) ? gap[static_cast<size_t>(u)] : 0; };

        // 2. Triplet bits of the four parts of a quarter beat.
        int bits = 0;
        const int firstGap = firstOnset >= 0 ? gapAt(firstOnset) : 0;
        if (isOnset(4) || firstGap == 8 || firstGap == 16 || firstGap == 20)
            bits |= 1;
        if (isOnset(8))
            bits |= 2;
        if (isOnset(16) || gapAt(12) == 4 || gapAt(12) == 8)
            bits |= 4;
        if (isOnset(20))
            bits |= 8;

        long long index = firstIndex;
        for (Note* n = first; n != end; n = n->next, ++index) {
            if (n->len <= 0)
                continue;
            // 3. The triplet flag.
            n->flags &= static_cast<uint16_t>(~kNoteTriplet);
            const int u = n->unit;
            if ((u < 6 && (bits & 1)) || (u >= 6 && u < 12 && (bits & 2)) || (u >= 12 && u < 18 && (bits & 4)) ||
                (u >= 18 && u < 24 && (bits & 8)))
                n->flags |= kNoteTriplet;
            // 4. The length on its grid.
            const int grid = (n->flags & kNoteTriplet) ? tripletGrid : plainGrid;
            n->len = toInt(roundTo(n->len, grid));
            // 5. Length correction: a note shorter than its gap fills it.
            if (correct) {
                const long long h = static_cast<long long>(gapAt(u)) * t96;
                if (n->len < h) {
                    if (static_cast<long long>(n->len) * 10 / 7 < h)
                        n->flags |= kNoteStaccato;
                    n->len = toInt(h);
                }
            }
            // 6. Never past the next onset.
            Note* next = nextOnset.find(n, index);
            if (next && (next->tick < static_cast<long long>(n->tick) + n->len || n->len == 0))
                n->len = next->tick - n->tick;
        }
        firstIndex = index;
        first = end;
    }
}
