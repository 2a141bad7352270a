#include "notation/spell.h"

#include "model/keyspelling.h"
#include "model/notes.h"
#include "notation/state.h"

#include <algorithm>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Tables

constexpr uint8_t kFlats[12] = {1, 2, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1};

// Pitch classes as a 12-bit mask (bit 0 = C).
constexpr int16_t pcs(std::initializer_list<int> classes)
{
    int m = 0;
    for (int c : classes)
        m |= 1 << c;
    return static_cast<int16_t>(m);
}

constexpr int16_t kAbsent = -1;

enum : int { C = 0, Cs = 1, D = 2, Ds = 3, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, As = 10, B = 11 };

struct ChordEntry {
    int16_t chord;   // the chord's pitch classes
    int16_t sharps;  // pitch classes written with a sharp; kAbsent: none named
    int16_t flats;   // pitch classes written with a flat; kAbsent: none named
    int8_t bound;    // keys up to this index take the flat set when both exist
};

constexpr ChordEntry kChords[24] = {
    {pcs({D, F, Gs, As}), kAbsent, pcs({Gs, As}), 13},                       // 0
    {pcs({D, F, G, As}), kAbsent, pcs({As}), 13},                            // 1
    {pcs({C, Ds, F, A}), kAbsent, pcs({Ds}), -1},                            // 2
    {pcs({C, D, F, A}), pcs({}), kAbsent, -1},                               // 3
    {pcs({C, E, G, As}), kAbsent, pcs({As}), -1},                            // 4
    {pcs({C, E, G, A}), pcs({}), kAbsent, -1},                               // 5
    {pcs({D, F, G, B}), pcs({}), kAbsent, -1},                               // 6
    {pcs({D, E, G, B}), pcs({}), kAbsent, -1},                               // 7
    {pcs({C, D, Fs, A}), pcs({Fs}), kAbsent, -1},                            // 8
    {pcs({D, Fs, A, B}), pcs({Fs}), kAbsent, -1},                            // 9
    {pcs({Cs, E, G, A}), pcs({Cs}), kAbsent, -1},                            // 10
    {pcs({Cs, E, Fs, A}), pcs({Cs, Fs}), kAbsent, 7},                        // 11
    {pcs({D, E, Gs, B}), pcs({Gs}), kAbsent, -1},                            // 12
    {pcs({Cs, E, Gs, B}), pcs({Cs, Gs}), pcs({Cs, E, Gs, B}), 7},            // 13
    {pcs({Ds, Fs, A, B}), pcs({Ds, Fs}), pcs({Ds, Fs, B}), 5},               // 14
    {pcs({Ds, Fs, Gs, B}), pcs({Ds, Fs, Gs}), pcs({Ds, Fs, Gs, B}), 7},      // 15
    {pcs({Cs, E, Fs, As}), pcs({Cs, Fs, As}), pcs({Cs, E, Fs, As}), 7},      // 16
    {pcs({Cs, Ds, Fs, As}), pcs({Cs, Ds, Fs, As}), pcs({Cs, Ds, Fs, As}), 7}, // 17
    {pcs({Cs, F, Gs, B}), pcs({Cs, F, Gs}), pcs({Cs, Gs, B}), 7},            // 18
    {pcs({Cs, F, Gs, As}), pcs({Cs, F, Gs, As}), pcs({Cs, Gs, As}), 7},      // 19
    {pcs({C, Ds, Fs, Gs}), pcs({C, Ds, Fs, Gs}), pcs({Ds, Fs, Gs}), 7},      // 20
    {pcs({C, Ds, F, Gs}), kAbsent, pcs({Ds, Gs}), 13},                       // 21
    {pcs({Cs, Ds, G, As}), kAbsent, pcs({Cs, Ds, As}), 13},                  // 22
    {pcs({C, Ds, G, As}), kAbsent, pcs({Ds, As}), 13},                       // 23
};

// Staff step of each pitch class inside its octave (C D E F G A B = 0..6;
// a black key takes the step of the white key below it).
constexpr int kStep[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};

bool isWhite(int pitchClass)
{
    return kFlats[((pitchClass % 12) + 12) % 12] == 1;
}


} // namespace

// How far the chromatic step looks on for the next note.
constexpr int kChromaticReach = 4096;
// The window's notes after the note are passed before the walk starts; it
// holds no more than the walk would pass.
static_assert(kChordReach <= kChromaticReach);

int ChromaticStep(Note* n, const ChordWindow* chord)
{
    if (!n)
        return 0;
    // The notes the window holds after the note share its start, so the
    // walk below would pass every one of them: it starts after them. (A
    // chord of thousands of notes is not walked again for each of them.)
    const Note* q = n->next;
    int walked = 0;
    if (chord && chord->cursor == n && chord->hi) {
        q = chord->hi->next;
        walked = chord->after;
    }
    for (; q && walked < kChromaticReach; q = q->next, ++walked)
        if (q->pitch != n->pitch && q->tick != n->tick)
            break;
    if (!q || q->pitch == n->pitch || q->tick == n->tick)
        return 0;
    if (n->pitch == q->pitch + 1)
        return 2;
    if (n->pitch + 1 == q->pitch)
        return 4;
    return 0;
}

namespace {

int spellingIn(int mask, int pc, int k);


} // namespace

int ChordSpelling(SvxNotationState*, Note* n, int k)
{
    if (!n)
        return 0;
    const int pc = n->pitch % 12;
    int mask = 1 << pc;
    int walked = 0;
    for (Note* p = n->prev; p && p->tick == n->tick && walked < kChordReach; p = p->prev, ++walked)
        mask |= 1 << (p->pitch % 12);
    walked = 0;
    for (Note* p = n->next; p && p->tick == n->tick && walked < kChordReach; p = p->next, ++walked)
        mask |= 1 << (p->pitch % 12);
    return spellingIn(mask, pc, k);
}

namespace {

// The spelling of pitch class `pc` in a chord of the pitch classes `mask`
// in key `k`; 0 when the chord does not decide it.
int spellingIn(int mask, int pc, int k)
{
    if ((mask & (mask - 1)) == 0)
        return 0; // one pitch class

    int i = ((((k + 4) % 12) + 12) % 12) * 2;
    if (kChords[i].flats == kAbsent)
        i += 1;
    const ChordEntry* found = nullptr;
    for (int j = 0; j < 24; ++j) {
        const ChordEntry& c = kChords[(i + j) % 24];
        const int common = c.chord & mask;
        if (common == mask || common == c.chord) {
            found = &c;
            break;
        }
    }
    if (!found || !(found->chord & (1 << pc)))
        return 0;
    const bool hasSharps = found->sharps != kAbsent;
    const bool hasFlats = found->flats != kAbsent;
    const bool inSharps = hasSharps && (found->sharps & (1 << pc));
    const bool inFlats = hasFlats && (found->flats & (1 << pc));
    if (!hasSharps)
        return inFlats ? 2 : 1;
    if (!hasFlats)
        return inSharps ? 4 : 1;
    if (k <= found->bound)
        return inFlats ? 2 : 1;
    return inSharps ? 4 : 1;
}

// Brings the window to `n`: moved on by one note when the note spelled last
// is the one before it in its chord, else made anew.
void windowAt(SvxNotationState* e, const Note* n)
{
    ChordWindow& g_window = e->chordWindow;
    if (n->prev && n->prev == g_window.cursor && n->prev->tick == n->tick)
        g_window.advance();
    else
        g_window.start(n);
}

} // namespace

void SpellNote(SvxNotationState* e, Note* n)
{
    SpellingState& g_state = e->spelling;
    if (!e || !n || !e->system || !e->system->song)
        return;
    windowAt(e, n);
    if (IsRhythmChannel(e, n->channel))
        return;
    Song* song = e->system->song;

    // 1. The accidental state of the note's measure.
    Note* prev = n->prev;
    if (!prev || static_cast<long long>(prev->measure) < static_cast<long long>(n->measure) - 1) {
        reset_optlist(e, n->measure, g_state.current);
        reset_optlist(e, n->measure + 1, g_state.next);
    } else if (static_cast<long long>(n->measure) == static_cast<long long>(prev->measure) + 1) {
        std::memcpy(g_state.current, g_state.next, sizeof g_state.current);
        reset_optlist(e, n->measure + 1, g_state.next);
    }
    if (!prev || prev->tick != n->tick)
        std::memcpy(g_state.chord, g_state.current, sizeof g_state.chord);

    // 2. Pitch and key.
    n->flags &= static_cast<uint16_t>(~(kNoteNatural | kNoteFlat | kNoteSharp));
    const int p = std::min<int>(n->pitch, 127);
    const int c = p % 12;
    Measure* ms = GetMeasure(e, n->measure);
    const Key* key = ms ? ms->key : nullptr;
    const int keyIndex = key ? key->keyIndex : 7;
    const int minor = key ? key->minor : 0;
    const int keyTick = key ? key->tick : 0;
    Track* track = GetCurrentTrack(e);
    const int k = TransposeKey(keyIndex, track ? track->capo : 0);

    // 3. The spelling.
    int s = GetSpellingCode(e, keyTick, n->tick, c);
    if (s == 0)
        s = spellingIn(e->chordWindow.mask(), n->pitch % 12, k); // ChordSpelling, from the window
    if (s == 0) {
        if (p >= 1 && g_state.chord[p - 1] == 4) {
            s = 4;
        } else if (p <= 126 && g_state.chord[p + 1] == 2) {
            s = 2;
        } else if (isWhite(c)) {
            s = 1;
        } else {
            s = song->settings.chromatic ? ChromaticStep(n, &e->chordWindow) : 0;
            const int shift = k < 7 ? 49 - 7 * k : 5 * k - 35;
            if (isWhite(p + shift))
                s = 0; // diatonic in the key: the key decides
            if (s == 0)
                s = GetKeySpelling(k, minor)[c];
        }
    }
    // A spelling that would leave the note range is written as it sounds.
    if ((s == 2 && p == 127) || (s == 4 && p == 0))
        s = 1;

    // 4. The written note and its sign.
    int w = p;
    switch (s) {
    case 2:
        w = p + 1;
        if (g_state.chord[w] != 2)
            n->flags |= kNoteFlat;
        g_state.current[w] = 2;
        break;
    case 4:
        w = p - 1;
        if (g_state.chord[w] != 4)
            n->flags |= kNoteSharp;
        g_state.current[w] = 4;
        break;
    case 1:
        if (g_state.chord[w] != 0)
            n->flags |= kNoteNatural;
        g_state.current[w] = 0;
        break;
    default:
        break;
    }

    // 5. A note held into the next measure carries its accidental there.
    const long long end = static_cast<long long>(n->tick) + WrittenLength(n, 1);
    if (end > MeasureToTick(e, n->measure + 1))
        g_state.next[w] = g_state.current[w];

    // 6. The staff step.
    n->step = static_cast<int8_t>(kStep[w % 12] + (w / 12) * 7 - 35);
}
