// The chord around a note as the spelling sees it: the notes of the note's
// start tick, kept as a window that slides along a chord spelled in list
// order (the engine object keeps one: SvxNotationState::chordWindow).
#pragma once

#include "model/model.h"

// The chord around a note is the notes of its start tick, at most this many
// on either side of it.
constexpr int kChordReach = 4096;

// The pitch classes of the chord around each note of a chord spelled in list
// order, kept as a window sliding along it (a chord of thousands of notes is
// not walked for each of them).
struct ChordWindow {
    const Note* cursor = nullptr; // the note spelled last
    const Note* lo = nullptr;     // the window's first and last notes
    const Note* hi = nullptr;
    int before = 0;               // notes of the window before and after the cursor
    int after = 0;
    int count[12] = {};

    int mask() const
    {
        int m = 0;
        for (int c = 0; c < 12; ++c)
            if (count[c] > 0)
                m |= 1 << c;
        return m;
    }

    void start(const Note* n)
    {
        *this = ChordWindow{};
        cursor = lo = hi = n;
        ++count[n->pitch % 12];
        for (const Note* p = n->prev; p && p->tick == n->tick && before < kChordReach; p = p->prev, ++before) {
            lo = p;
            ++count[p->pitch % 12];
        }
        for (const Note* p = n->next; p && p->tick == n->tick && after < kChordReach; p = p->next, ++after) {
            hi = p;
            ++count[p->pitch % 12];
        }
    }

    // Moves on to the cursor's next note (of the same tick).
    void advance()
    {
        const Note* n = cursor->next;
        if (before == kChordReach) {
            --count[lo->pitch % 12];
            lo = lo->next;
        } else {
            ++before;
        }
        --after;
        if (hi->next && hi->next->tick == n->tick && after < kChordReach) {
            hi = hi->next;
            ++count[hi->pitch % 12];
            ++after;
        }
        cursor = n;
    }
};
