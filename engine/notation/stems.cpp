/*
 * Lays out stems, note heads, accidental offsets, beams and the rests between voices of one
 * measure, changing each printed track's notes in place. StemsForMeasure picks each stemmed note's
 * direction through StemDirection, which stores it in the note's stem field. It then fixes stem
 * lengths and merges each chord onto one stem. Last it runs DisplaceHeads and StaggerAccidentals,
 * which read the tail signs it has just set. BeamMeasure works from the tails and directions it
 * finds, may hand a chord's stem to another member with FlipChordStem, and sets tails, beam links
 * and beam flags. Heights are in staff steps from middle C, one step being half the track's line
 * interval L.
 */
#include "notation/stems.h"

#include "common/clamp.h"
#include "model/notes.h"
#include "notation/state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// How far back a slash mark looks for the direction of the chord it repeats.
constexpr int kMaxSlashWalk = 4096;

// Note flag bits set here: a head moved to the right or left of the stem, and the lower sign of a
// close pair of accidentals in StaggerAccidentals.
constexpr uint16_t kHeadRight = 0x0040;
constexpr uint16_t kHeadLeft = 0x0080;
constexpr uint16_t kAccidentalShifted = 0x0008;
constexpr uint16_t kAccidentals = kNoteNatural | kNoteFlat | kNoteSharp;

// The line interval of a track's staff (the engine's current one is kept).
int lineIntervalOf(SvxNotationState* e, const Track* t)
{
    // SetLineInterval writes the engine's own field, so the value in force for the caller is saved
    // and put back around it.
    const int kept = e->lineInterval;
    SetLineInterval(e, t);
    const int L = e->lineInterval;
    e->lineInterval = kept;
    return L;
}

// The first note of the track in measure m (null when there is none).
Note* firstOfMeasure(Track* t, int m)
{
    // The list is taken to be in measure order: the walk stops at the first note past m.
    for (Note* n = t ? t->notes : nullptr; n; n = n->next) {
        if (n->measure == m)
            return n;
        if (n->measure > m)
            return nullptr;
    }
    return nullptr;
}

// The members of the chord that starts with `n`: n and the following notes
// of its start that are sounding notes. At most kMaxChordNotes are taken;
// the result is how many the chord has.
long long chordOf(Note* n, std::vector<Note*>& members)
{
    members.clear();
    long long count = 0;
    // Rests and notes of no length at the start are passed over without ending the walk. The count
    // keeps rising past kMaxChordNotes, so the caller sees the chord's full size.
    for (Note* m = n; m && m->tick == n->tick; m = m->next) {
        if (m->len <= 0 || (m->flags & kNoteRest))
            continue;
        if (++count <= kMaxChordNotes)
            members.push_back(m);
    }
    return count;
}

// Calls f(track, members) for every chord of the measure on every printed
// track; with `report`, a chord of more than kMaxChordNotes is told (the
// engine tells it once for the song).
template <class F>
void forEachChord(SvxNotationState* e, int m, bool report, F f)
{
    std::vector<Note*> members;
    for (Track* t = e->system->tracks; t; t = t->next) {
        // A negative dan_no marks a track left out here and in every other per-track loop of this
        // file.
        if (t->dan_no < 0)
            continue;
        for (Note* n = firstOfMeasure(t, m); n && n->measure == m;) {
            if (n->len <= 0 || (n->flags & kNoteRest)) {
                n = n->next;
                continue;
            }
            const long long count = chordOf(n, members);
            // DisplaceHeads passes report and StaggerAccidentals does not, so StemsForMeasure,
            // which runs both, tells an oversized chord once per layout of the measure.
            if (count > kMaxChordNotes && report) {
                LeftOut notice;
                notice.kind = ScoreLimit::ChordNotes;
                notice.track = t->fileTrack;
                notice.measure = m + 1;
                notice.count = count;
                notice.limit = kMaxChordNotes;
                TellLeftOut(e, notice);
            }
            f(t, members);
            // Every note of the start is skipped, rests and members past the limit too, so each
            // chord is visited once.
            const int tick = n->tick;
            while (n && n->tick == tick)
                n = n->next;
        }
    }
}

// The direction of the chord a slash mark repeats: the first note before it
// that is no slash mark and has a direction; 0 when there is none.
int slashDirection(Note* n)
{
    int walked = 0;
    // Earlier slash marks are passed over, so a run of them all follows the last written chord.
    // The walk gives up after kMaxSlashWalk notes.
    for (Note* p = n->prev; p && walked < kMaxSlashWalk; p = p->prev, ++walked) {
        if (p->flags & kNoteSlash)
            continue;
        if (p->stem != 0)
            return p->stem;
    }
    return 0;
}

int parity(int step)
{
    // A non-negative remainder: step -3 gives 1, as step 3 does, so heads below middle C pair up
    // like those above.
    return ((step % 2) + 2) % 2;
}

long long tipOf(const Note* n, int L)
{
    // The height of the stem's end is the head's step times half a line interval, plus the signed
    // stem length. With L = 10, step 4 and tail 30, the tip is at 50.
    return static_cast<long long>(n->step) * (L / 2) + n->tail;
}

} // namespace

// ---------------------------------------------------------------------------
// Stems

int StemDirection(SvxNotationState* engine, Track* track, int index, Note* n)
{
    (void)index;
    if (!n || !track)
        return 1;
    // The direction is cached in the note. Each return below also stores it, so a later call for
    // the same note returns here at once.
    if (n->stem != 0)
        return n->stem;
    // A track with a tail sign of its own forces that direction on every note.
    if (track->tail != 0)
        return n->stem = static_cast<int8_t>(track->tail > 0 ? 1 : -1);
    if (n->flags & kNoteSlash) {
        const int d = slashDirection(n);
        return n->stem = static_cast<int8_t>(d != 0 ? d : 1);
    }

    // The pair of beats 2k, 2k + 1 that holds the note: crossed when its
    // notes are all triplets and one on the even beat ends inside the odd one.
    const int m = n->measure;
    // even is the pair's first beat. The scan visits n as well, and any non-triplet note in either
    // beat clears crossed and ends it.
    const int even = n->beat & ~1;
    const long long oddStart = MeasureToTick(engine, m, even + 1);
    const long long pairEnd = MeasureToTick(engine, m, even + 2);
    const int t96 = TicksOf(engine, 96);
    bool crossed = false;
    for (Note* x = firstOfMeasure(track, m); x && x->measure == m; x = x->next) {
        if (x->beat != even && x->beat != even + 1)
            continue;
        if (!(x->flags & kNoteTriplet)) {
            crossed = false;
            break;
        }
        const long long end = static_cast<long long>(x->tick) + x->len;
        // The end must pass the odd beat's start by more than a 96th, so a note that only touches
        // the beat line does not count.
        if (x->beat == even && end > oddStart + t96 && end <= pairEnd)
            crossed = true;
    }

    const long long beatEnd =
        std::min(MeasureToTick(engine, m, n->beat + 1), MeasureToTick(engine, m + 1));
    // n's last sounding tick, start + len - 1, must lie before the end of its beat or of the
    // measure, whichever comes first.
    const bool nInBeat = static_cast<long long>(n->tick) + n->len - 1 < beatEnd;
    long long sum = n->step;
    long long count = 1;
    for (Note* x = track->notes; x; x = x->next) {
        if (x == n)
            continue;
        // A slash mark met by this walk that yields a direction decides n at once, before any
        // averaging.
        if (x->flags & kNoteSlash) {
            if (const int d = slashDirection(x))
                return n->stem = static_cast<int8_t>(d);
        }
        if (x->measure > m)
            break;
        if (x->measure != m || (x->flags & kNoteRest))
            continue;
        // In a crossed pair only notes of its two beats take part, and every one of them counts.
        if (crossed && x->beat != even && x->beat != even + 1)
            continue;
        bool counts = x->tick == n->tick;
        if (!counts && x->beat == n->beat) {
            const bool xInBeat = static_cast<long long>(x->tick) + x->len - 1 < beatEnd;
            counts = (xInBeat && nInBeat) || (x->flags & kNoteTriplet);
        }
        if (!counts && crossed)
            counts = true;
        if (counts) {
            sum += x->step;
            ++count;
        }
    }
    // The integer mean of the counted steps decides: 6 (the middle line) or more turns the stem
    // down. Steps 5 and 8 give 13 / 2 = 6, so down; steps 5 and 6 give 5, so up.
    return n->stem = static_cast<int8_t>(sum / count >= 6 ? -1 : 1);
}

void StemsForMeasure(SvxNotationState* engine, int m)
{
    if (!SongOf(engine))
        return;
    int index = 0;
    for (Track* t = engine->system->tracks; t; t = t->next) {
        if (t->dan_no < 0)
            continue;
        const int L = lineIntervalOf(engine, t);
        std::vector<Note*> handled;  // chord members that took or gave up the stem
        int handledTick = 0;
        index = 0;
        for (Note* n = t->notes; n; n = n->next, ++index) {
            if (n->measure > m)
                break;
            if (n->measure != m || n->len <= 0 || n->tail == 0)
                continue;
            // Later members of a chord already merged onto one stem at this start are passed. The
            // list is cleared at each new chord, so it holds the latest start only.
            if (!handled.empty() && handledTick == n->tick &&
                std::find(handled.begin(), handled.end(), n) != handled.end())
                continue;
            const int d = StemDirection(engine, t, index, n);
            // A grace note before it takes its direction.
            if (Note* g = TiedBack(n); g && g->len == 0) {
                // The grace note tied back to n, and every note sharing its start, get a tail of
                // just ±1: the direction alone.
                Note* first = g;
                while (first->prev && first->prev->tick == g->tick)
                    first = first->prev;
                for (Note* x = first; x && x->tick == g->tick; x = x->next)
                    x->tail = static_cast<int16_t>(d);
            }
            // A tail pointing against d is mirrored; ClampTo keeps the negation of -32768 inside
            // int16.
            if (static_cast<long long>(n->tail) * d < 0)
                n->tail = common::ClampTo<int16_t>(-static_cast<long long>(n->tail));
            // The stem reaches the middle line at least.
            const long long h = static_cast<long long>(L) * (6 - n->step) / 2;
            // h is the signed length from the head to step 6. With L = 10 and step 0, h = 30, so a
            // shorter up stem is lengthened to 30. At step 10, h = -20, and a down stem must reach
            // -20 or below.
            if ((d > 0 && n->tail < h) || (d < 0 && n->tail > h))
                n->tail = common::ClampTo<int16_t>(h);
            if ((n->flags & kNoteSlash) && t->tab > 0 && d > 0)
                n->step = common::ClampTo<int8_t>(16 - 2 * t->tab);
            // One stem for a chord: on the note farthest from its tip.
            handled.clear();
            handledTick = n->tick;
            Note* carrier = n;
            // Only later notes of the same start and length share the stem; a member of another
            // length keeps its own.
            for (Note* x = n->next; x && x->tick == n->tick; x = x->next) {
                if (x->len != n->len)
                    continue;
                // The carrier is the member farthest from the tip: the lowest step for an up stem,
                // the highest for a down one. On tablature each later member takes over in turn.
                const bool toX = t->tab > 0 || (d > 0 ? x->step <= carrier->step : x->step >= carrier->step);
                Note* keep = toX ? x : carrier;
                Note* lose = toX ? carrier : x;
                // distance is how much longer the stem gets when moved from lose's head to keep's,
                // positive either way, and the stem keeps the larger length. Up stem, L = 10: n at
                // step 2 with tail 30 and x at step 0 give distance 10 and tail 40, the same tip
                // as before.
                const long long distance = static_cast<long long>(lose->step - keep->step) * d * L / 2;
                const long long length =
                    std::max(std::llabs(keep->tail), std::llabs(static_cast<long long>(lose->tail)) + distance);
                keep->tail = common::ClampTo<int16_t>(length * d);
                keep->stem = static_cast<int8_t>(d);
                // The loser keeps no stem, beam level or staccato. x goes into handled whichever
                // side won, so the outer loop passes it.
                lose->tail = 0;
                lose->beamLevel = 0;
                lose->flags &= static_cast<uint16_t>(~kNoteStaccato);
                carrier = keep;
                handled.push_back(x);
            }
        }
    }
    // Both read the stems just set: head sides depend on the tail signs.
    DisplaceHeads(engine, m);
    StaggerAccidentals(engine, m);
}

void DisplaceHeads(SvxNotationState* engine, int m)
{
    if (!SongOf(engine))
        return;
    forEachChord(engine, m, true, [](Track*, std::vector<Note*>& members) {
        // A single down tail among the members sets the side for the whole chord.
        if (members.size() < 2)
            return;
        bool down = false;
        for (Note* x : members)
            down = down || x->tail < 0;
        const uint16_t flag = down ? kHeadLeft : kHeadRight;
        // reference is the head at the stem's root: the lowest for an up stem, the highest for a
        // down one. Heads of the other parity with a neighbour one step away go to the far side,
        // so an up chord at steps 0, 1, 2 moves only step 1 right.
        int reference = members.front()->step;
        for (Note* x : members)
            reference = down ? std::max<int>(reference, x->step) : std::min<int>(reference, x->step);
        const int refParity = parity(reference);
        // Heads a step from another on the other parity go to the far side.
        for (Note* a : members) {
            if (parity(a->step) == refParity)
                continue;
            for (Note* b : members) {
                if (b != a && std::abs(b->step - a->step) == 1) {
                    a->flags |= flag;
                    break;
                }
            }
        }
        // Remaining clashes: an unmoved head one step beyond another unmoved head (above it for up
        // stems, below for down stems) moves too. The scan for a ends as soon as a is moved.
        for (size_t i = 0; i < members.size(); ++i) {
            Note* a = members[i];
            for (size_t j = 0; j < members.size(); ++j) {
                if (a->flags & (kHeadRight | kHeadLeft))
                    break;
                Note* b = members[j];
                if (b == a || (b->flags & (kHeadRight | kHeadLeft)))
                    continue;
                if ((!down && a->step == b->step + 1) || (down && a->step == b->step - 1)) {
                    a->flags |= flag;
                } else if (a->step == b->step && i < j) {
                    // Unison: the tied one on the left of the stem.
                    const bool aLeft = a->tie != 0;
                    // With an up stem the untied head of a unison moves right; with a down stem
                    // the tied one moves left. The head left in place drops its accidental flags,
                    // leaving the sign to the moved one.
                    Note* off = down ? (aLeft ? a : b) : (aLeft ? b : a);
                    Note* on = off == a ? b : a;
                    off->flags |= flag;
                    on->flags &= static_cast<uint16_t>(~kAccidentals);
                }
            }
        }
    });
}

void StaggerAccidentals(SvxNotationState* engine, int m)
{
    if (!SongOf(engine))
        return;
    forEachChord(engine, m, false, [](Track*, std::vector<Note*>& members) {
        std::vector<Note*> signed_;
        for (Note* x : members)
            if (x->flags & kAccidentals)
                signed_.push_back(x);
        // Signs are sorted top down, equal steps keeping chord order, and taken in pairs two steps
        // or less apart. The lower of each pair is shifted and the scan jumps past it, so steps
        // 10, 9, 8 shift only 9, and steps 10, 5 shift none.
        std::stable_sort(signed_.begin(), signed_.end(), [](const Note* a, const Note* b) { return a->step > b->step; });
        for (size_t i = 0; i + 1 < signed_.size();) {
            if (signed_[i]->step - signed_[i + 1]->step <= 2) {
                signed_[i + 1]->flags |= kAccidentalShifted;
                i += 2;
            } else {
                ++i;
            }
        }
    });
}

Note* FlipChordStem(Note* n, int d)
{
    // Nothing changes when n's tail is 0 or already points along d, or when n stands alone at its
    // start; n is returned as the stem's holder.
    if (!n || static_cast<long long>(n->tail) * d >= 0)
        return n;
    Note* first = n;
    while (first->prev && first->prev->tick == n->tick)
        first = first->prev;
    const bool alone = first == n && !(n->next && n->next->tick == n->tick);
    if (alone)
        return n;
    Note* carrier = n;
    bool left = false, right = false;
    // The new carrier is the lowest-pitched member for an up stem and the highest for a down one,
    // by pitch rather than step; among equal pitches the last one wins.
    for (Note* x = first; x && x->tick == n->tick; x = x->next) {
        left = left || (x->flags & kHeadLeft);
        right = right || (x->flags & kHeadRight);
        if (x == carrier)
            continue;
        if ((d > 0 && x->pitch <= carrier->pitch) || (d < 0 && x->pitch >= carrier->pitch))
            carrier = x;
    }
    // The heads stay where they are; their flags now name the other side.
    if (left || right) {
        // The sides swap with the stem: heads carrying the old mark lose it, and all the others
        // gain the opposite one. When both marks occur, only the left ones count as moved.
        const uint16_t had = left ? kHeadLeft : kHeadRight;
        const uint16_t other = left ? kHeadRight : kHeadLeft;
        for (Note* x = first; x && x->tick == n->tick; x = x->next) {
            if (x->flags & had)
                x->flags &= static_cast<uint16_t>(~had);
            else
                x->flags |= other;
        }
    }
    // The tail moves to the carrier unchanged in length and sign; beamGroup then sets its sign.
    if (carrier != n) {
        carrier->tail = n->tail;
        carrier->stem = n->stem;
        n->tail = 0;
        n->stem = 0;
    }
    return carrier;
}

// ---------------------------------------------------------------------------
// Beams

namespace {

// Values shared by the beam groups of one measure: L is set again for each track, and t4, t8 and
// t24 are the ticks of a quarter, an eighth and a 24th.
struct BeamContext {
    SvxNotationState* e;
    int m;
    int L;
    long long t4, t8, t24;
    int tuplets;      // the smallest group counted as a tuplet
    int maxSlant;     // percent
    bool oddQuarterMetre;
};

// Beamable: sounding, stemmed and written shorter than a quarter.
bool shortStemmed(const BeamContext& c, const Note* n)
{
    return n->len > 0 && n->tail != 0 && WrittenLength(n, 1) < c.t4;
}

bool isEighth(const BeamContext& c, const Note* n)
{
    return WrittenLength(n, 1) == c.t8;
}

// A note with neither stem nor tail counts as up.
int directionOf(const Note* n)
{
    if (n->stem != 0)
        return n->stem;
    return n->tail < 0 ? -1 : 1;
}

// Adds flag bits for the join of neighbouring members a and b from their beam levels. Only levels
// 3 and 4 add anything, and two level-3 notes that differ in the triplet flag get 0x02 instead of
// 0x04.
void addLevelFlags(Note* a, Note* b)
{
    const int la = a->beamLevel, lb = b->beamLevel;
    if (la == 4) {
        a->beamFlags |= lb == 4 ? 0x24 : lb == 3 ? 0x14 : 0x12;
    } else if (la == 3) {
        if (lb == 4) {
            a->beamFlags |= 0x04;
            b->beamFlags |= 0x40;
        } else if (lb == 3) {
            const bool same = (a->flags & kNoteTriplet) == (b->flags & kNoteTriplet);
            a->beamFlags |= same ? 0x04 : 0x02;
        } else {
            a->beamFlags |= 0x02;
        }
    } else if (lb == 4) {
        b->beamFlags |= 0x48;
    } else if (lb == 3) {
        b->beamFlags |= 0x08;
    }
}

// One beam group starting with `n` (a short stemmed note not in a group yet).
void beamGroup(const BeamContext& c, Note* n)
{
    // 1. Slots by unit.
    Note* slot[kBeamSlots] = {};
    // Walks the notes of n's beat in the measure, passing grace notes. Units are kept
    // non-decreasing by carrying the largest so far, and a later note on the same unit replaces an
    // earlier one. Notes already grouped (bit 0x01) or at kBeamSlots and past are left out.
    int largest = -1;
    for (Note* x = n; x; x = FindNeighbour(x, kFindPassGrace | kFindSameMeasure | kFindSameBeat)) {
        const int unit = std::max<int>(x->unit, largest);
        largest = unit;
        if (shortStemmed(c, x) && !(x->beamFlags & 0x01) && unit < kBeamSlots)
            slot[unit] = x;
    }
    // 2. With more than one note, a stem direction no other note shares goes.
    std::vector<int> filled;
    for (int u = 0; u < kBeamSlots; ++u)
        if (slot[u])
            filled.push_back(u);
    // A note whose direction no other slotted note shares is dropped, so two notes of opposite
    // directions are both dropped and form no group.
    if (filled.size() > 1) {
        std::vector<int> keep, drop;
        for (int u : filled) {
            int same = 0;
            for (int v : filled)
                if (v != u && directionOf(slot[v]) == directionOf(slot[u]))
                    ++same;
            (same > 0 ? keep : drop).push_back(u);
        }
        for (int u : drop)
            slot[u] = nullptr;
        filled = keep;
    }
    // 3. Eighths paired across two beats.
    std::vector<Note*> members;
    for (int u : filled)
        members.push_back(slot[u]);
    // Eighths pair across two beats only when at most two notes are left, slot 12 holds an eighth
    // on an even beat, alone or with an eighth in slot 0, and the metre is not an odd number of
    // quarters. The measure's next stemmed eighth must then fall on the following beat, and it
    // brings its neighbour in that beat.
    if (filled.size() <= 2 && slot[12] && isEighth(c, slot[12]) && (slot[12]->beat & 1) == 0 &&
        (filled.size() == 1 || (slot[0] && isEighth(c, slot[0]))) && !c.oddQuarterMetre) {
        Note* a = slot[12];
        Note* e1 = a->next;
        while (e1 && e1->measure == c.m && !(e1->len > 0 && e1->tail != 0 && isEighth(c, e1)))
            e1 = e1->next;
        if (e1 && e1->measure == c.m && e1->beat == a->beat + 1 && !(e1->beamFlags & 0x01)) {
            Note* e2 = FindNeighbour(e1, kFindPassGrace | kFindPassSameStart | kFindSameMeasure | kFindSameBeat);
            if (e2 && e2->tail != 0 && isEighth(c, e2) && !(e2->beamFlags & 0x01)) {
                const int d = directionOf(a);
                // Both are turned to the group's direction. FlipChordStem may hand the stem to
                // another member of the chord, and that member joins instead.
                for (Note* x : {e1, e2}) {
                    Note* carrier = FlipChordStem(x, d);
                    carrier->tail = common::ClampTo<int16_t>(std::llabs(static_cast<long long>(carrier->tail)) * d);
                    carrier->stem = static_cast<int8_t>(d);
                    members.push_back(carrier);
                }
            }
        }
    }
    if (members.size() < 2)
        return;
    const int count = static_cast<int>(members.size());

    // 4. Tuplets.
    bool sixTriplets = count == 6;
    // Six triplet 24ths, or a group of at least c.tuplets members, is a tuplet. Eight members lose
    // the triplet flag; other counts gain it.
    for (Note* x : members)
        sixTriplets = sixTriplets && (x->flags & kNoteTriplet) && x->len == c.t24;
    const bool tuplet = sixTriplets || count >= c.tuplets;
    if (tuplet) {
        for (Note* x : members) {
            x->tuplet = static_cast<uint8_t>(count);
            if (count == 8)
                x->flags &= static_cast<uint16_t>(~kNoteTriplet);
            else
                x->flags |= kNoteTriplet;
            x->flags &= static_cast<uint16_t>(~(kNoteDotted | kNoteStaccato));
            if (x->type == kGlyphGrace)
                x->type = kGlyphFilled;
            // Levels 3 and 4 are the ones addLevelFlags reads.
            x->beamLevel = count >= 8 ? 4 : 3;
        }
    }

    // 5. Slope, limited to the maximum angle.
    Note* first = members.front();
    Note* last = members.back();
    const int L = c.L;
    const int d0 = directionOf(first);
    long long y0 = tipOf(first, L);
    long long dy = tipOf(last, L) - y0;
    const long long dx = static_cast<long long>(last->x) - first->x;
    // The rise between the end tips is capped at maxSlant percent of the span. For up stems the
    // start is raised by the cut, so the beam still ends at the last tip: dx 200, maxSlant 10 and
    // dy 50 give limit 20, and y0 rises by 30. Down stems lower it when the rise is negative.
    const long long limit = std::llabs(dx) * c.maxSlant / 100;
    if (dy > limit) {
        const long long excess = dy - limit;
        dy = limit;
        if (d0 > 0)
            y0 += excess;
    } else if (dy < -limit) {
        const long long excess = dy + limit;
        dy = -limit;
        if (d0 < 0)
            y0 += excess;
    }
    auto beamAt = [&](const Note* x, long long base, long long slope) {
        // The beam height at x is interpolated in a straight line between the ends with integer
        // division; a zero span gives a flat beam at base.
        return dx != 0 ? base + (static_cast<long long>(x->x) - first->x) * slope / dx : base;
    };
    // 6. No inner stem shorter than its tip.
    long long add = 0;
    // Only inner members are checked. need is how far the tip lies beyond the beam; add becomes
    // the largest need for up stems (never below 0), the most negative for down stems (never above
    // 0).
    for (int i = 1; i + 1 < count; ++i) {
        const long long need = tipOf(members[i], L) - beamAt(members[i], y0, dy);
        add = d0 > 0 ? std::max(add, need) : std::min(add, need);
    }
    // 7. Flat beams far off the staff.
    const long long y1 = y0 + add;
    // A beam past these heights, counted in line intervals from middle C, is laid flat at the
    // outermost tip instead. Because level starts at 0, a flat beam over up stems is never below
    // 0, nor one under down stems above 0.
    if (y1 > 10LL * L || y1 + add > 9LL * L || y1 < -4LL * L || y1 + add < -5LL * L) {
        dy = 0;
        long long level = 0;
        for (Note* x : members)
            level = d0 > 0 ? std::max(level, tipOf(x, L)) : std::min(level, tipOf(x, L));
        y0 = level;
    } else {
        y0 = y1;
    }
    // 8. Stem lengths to the beam.
    for (Note* x : members) {
        // Each stem runs from its head to the beam; a beam that ends up on the other side of a
        // head turns that note's stem direction.
        const long long length = beamAt(x, y0, dy) - static_cast<long long>(x->step) * (L / 2);
        const int dir = directionOf(x);
        x->tail = common::ClampTo<int16_t>(length);
        if (length * dir < 0)
            x->stem = static_cast<int8_t>(-dir);
    }

    // 9. Links, rests between, flags by levels.
    for (Note* x : members)
        x->beamFlags = 0x01;
    // Setting 0x01 above marks every member as grouped, so later groups and BeamMeasure pass them.
    // Between consecutive members, rests met in b's beat are set midway between the two heads, but
    // only while every note walked so far lies in that beat.
    for (int i = 0; i + 1 < count; ++i) {
        Note* a = members[i];
        Note* b = members[i + 1];
        int distance = 0;
        bool contiguous = true;
        bool placing = true;
        bool found = false;
        for (Note* x = a->next; x && distance < 4096; x = x->next) {
            ++distance;
            if (x == b) {
                found = true;
                break;
            }
            const bool inNextBeat = x->measure == b->measure && x->beat == b->beat;
            if (!inNextBeat)
                placing = false;
            if (placing && (x->flags & kNoteRest))
                x->step = common::ClampTo<int8_t>((static_cast<long long>(a->step) + b->step) / 2);
            if (x->tick != a->tick && !inNextBeat)
                contiguous = false;
        }
        // The link is the list distance when b is found within 4096 notes, everything between
        // shares a's start or lies in b's beat, and the distance fits int8; otherwise it is 1.
        const int link = found && contiguous && distance <= INT8_MAX ? distance : 1;
        a->beamNext = static_cast<int8_t>(link);
        b->beamPrev = static_cast<int8_t>(-link);
        addLevelFlags(a, b);
    }
    // 10. Every beam of a tuplet runs through it.
    if (tuplet)
        for (Note* x : members)
            x->beamFlags = static_cast<uint8_t>(0x01 | 0x04 | (count > 7 ? 0x20 : 0));
    // 11. No flags on beamed notes; stubs toward one side only.
    for (Note* x : members)
        x->beamLevel = 1;
    // Tuplet groups got fixed bits after the links were made. Here each member but the last has
    // clashing bits cut: 0x04 removes 0x08, a previous member's 0x04 removes 0x02, and a leftover
    // 0x02 and 0x08 pair is settled by unit bit 2. 0x20, 0x10 and 0x40 are settled the same way
    // with unit bit 1. The last member keeps its bits.
    for (int i = 0; i + 1 < count; ++i) {
        Note* x = members[i];
        // prev is the member reached back through beamPrev.
        Note* prev = i > 0 ? StepNote(x, x->beamPrev) : nullptr;
        uint8_t f = x->beamFlags;
        if (f & 0x04)
            f &= static_cast<uint8_t>(~0x08);
        if (prev && (prev->beamFlags & 0x04))
            f &= static_cast<uint8_t>(~0x02);
        if ((f & 0x02) && (f & 0x08))
            f &= static_cast<uint8_t>((x->unit & 2) ? ~0x02 : ~0x08);
        if (f & 0x20)
            f &= static_cast<uint8_t>(~0x40);
        if (prev && (prev->beamFlags & 0x20))
            f &= static_cast<uint8_t>(~0x10);
        if ((f & 0x10) && (f & 0x40))
            f &= static_cast<uint8_t>((x->unit & 1) ? ~0x10 : ~0x40);
        x->beamFlags = f;
    }
}

} // namespace

void BeamMeasure(SvxNotationState* engine, int m)
{
    Song* song = SongOf(engine);
    if (!song)
        return;
    BeamContext c{};
    c.e = engine;
    c.m = m;
    c.t4 = TicksOf(engine, 4);
    c.t8 = TicksOf(engine, 8);
    c.t24 = TicksOf(engine, 24);
    c.maxSlant = song->settings.maxSlant;
    const Measure* ms = GetMeasure(engine, m);
    const Meter* meter = ms ? ms->meter : nullptr;
    c.tuplets = song->settings.tuplets;
    // Under an eighth-note denominator the tuplet threshold grows by half: a setting of 6 becomes
    // 9.
    if (meter && meter->denominator == 8)
        c.tuplets = c.tuplets * 3 / 2;
    // Odd quarter metres such as 3/4 get no eighth pairing across beats.
    c.oddQuarterMetre = meter && (meter->numerator & 1) && meter->denominator == 4;
    for (Track* t = engine->system->tracks; t; t = t->next) {
        if (t->dan_no < 0)
            continue;
        c.L = lineIntervalOf(engine, t);
        // Each ungrouped beamable note starts a group. Members marked 0x01 by beamGroup are
        // passed, while notes of a group that did not form are tried again as starts.
        for (Note* n = firstOfMeasure(t, m); n && n->measure == m; n = n->next)
            if (shortStemmed(c, n) && !(n->beamFlags & 0x01))
                beamGroup(c, n);
    }
}

// ---------------------------------------------------------------------------
// Rests between voices

void PlaceVoiceRests(SvxNotationState* engine, int m)
{
    System* sys = engine && engine->system ? engine->system : nullptr;
    if (!sys)
        return;
    enum { Upper, Free, Lower };
    // Each staff row keeps at most one track per class: tail 1 upper, -1 lower, anything else
    // free. A later track of a class replaces an earlier one, and rows with fewer than two voices
    // are skipped.
    for (int row = 0; row < sys->danCount; ++row) {
        Track* voice[3] = {};
        for (Track* t = sys->tracks; t; t = t->next) {
            if (t->dan_no != row || !t->notes)
                continue;
            voice[t->tail == 1 ? Upper : t->tail == -1 ? Lower : Free] = t;
        }
        if ((voice[Upper] ? 1 : 0) + (voice[Free] ? 1 : 0) + (voice[Lower] ? 1 : 0) < 2)
            continue;
        Note* cur[3];
        for (int v = 0; v < 3; ++v)
            cur[v] = voice[v] ? firstOfMeasure(voice[v], m) : nullptr;
        auto active = [&](int v) { return cur[v] && cur[v]->measure == m; };
        // Runs while at least two voices still have notes in measure m. Each round either advances
        // one voice whose note starts before another's, trying Upper, Free and Lower in turn, or,
        // once all current notes share a start, places rests there and advances every active
        // voice.
        for (;;) {
            int present = 0;
            for (int v = 0; v < 3; ++v)
                present += active(v) ? 1 : 0;
            if (present < 2)
                break;
            // A voice behind another catches up first.
            bool moved = false;
            for (int v : {Upper, Free, Lower}) {
                if (!active(v))
                    continue;
                for (int w = 0; w < 3 && !moved; ++w) {
                    if (w != v && active(w) && cur[v]->tick < cur[w]->tick) {
                        cur[v] = cur[v]->next;
                        moved = true;
                    }
                }
                if (moved)
                    break;
            }
            if (moved)
                continue;
            Note* U = active(Upper) ? cur[Upper] : nullptr;
            Note* F = active(Free) ? cur[Free] : nullptr;
            Note* D = active(Lower) ? cur[Lower] : nullptr;
            bool anyRest = false, differ = false;
            uint16_t flags = 0;
            bool firstSeen = false;
            for (Note* x : {U, F, D}) {
                if (!x)
                    continue;
                anyRest = anyRest || (x->flags & kNoteRest);
                // Each voice's flags are compared with the previous voice's. Rests are placed only
                // when some voice rests and the flags are not all equal.
                if (firstSeen && x->flags != flags)
                    differ = true;
                flags = x->flags;
                firstSeen = true;
            }
            if (anyRest && differ) {
                auto rest = [](const Note* x) { return x && (x->flags & kNoteRest); };
                if (U && F && D) {
                    // With three voices, an upper rest sits 4 steps above the free note, plus 7
                    // when the free stem points up; a lower rest mirrors it; a free rest goes
                    // midway between them. Free at step 2 with an up stem: upper rest 13, lower
                    // rest -2.
                    if (rest(U))
                        U->step = common::ClampTo<int8_t>(F->step + 4 + (F->tail > 0 ? 7 : 0));
                    if (rest(D))
                        D->step = common::ClampTo<int8_t>(F->step - 4 - (F->tail < 0 ? 7 : 0));
                    if (rest(F))
                        F->step = common::ClampTo<int8_t>((static_cast<long long>(U->step) + D->step) / 2);
                } else if (U && F) {
                    if (rest(U))
                        U->step = common::ClampTo<int8_t>(F->step + 4 + (F->tail > 0 ? 7 : 0));
                    if (rest(F))
                        F->step = common::ClampTo<int8_t>(U->step - 4);
                } else if (U && D) {
                    // The upper step is saved because the upper rest may move first, and the lower
                    // rest is placed from its first position.
                    const int upperBefore = U->step;
                    if (rest(U))
                        U->step = common::ClampTo<int8_t>(D->step + 4);
                    if (rest(D))
                        D->step = common::ClampTo<int8_t>(upperBefore - 4);
                } else if (F && D) {
                    if (rest(D))
                        D->step = common::ClampTo<int8_t>(F->step - 4 - (F->tail < 0 ? 7 : 0));
                    if (rest(F))
                        F->step = common::ClampTo<int8_t>(D->step + 4);
                }
            }
            for (int v = 0; v < 3; ++v)
                if (active(v))
                    cur[v] = cur[v]->next;
        }
    }
}
