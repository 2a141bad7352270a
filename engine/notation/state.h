// The notation steps' share of the engine object (see model/state.h).
#pragma once

#include "model/notes.h"
#include "notation/chordwindow.h"
#include "read/state.h"

#include <cstdint>

// The spelling's state while a track's notes are spelled (SpellNote).
// The accidental state (0 natural, 2 flat, 4 sharp per written note): the
// current measure, the next one, and the current measure as it was when the
// chord of the note being spelled began. It is rebuilt from the key at each
// track's first note, so nothing carries from one song or track to the next.
struct SpellingState {
    uint8_t current[128];
    uint8_t next[128];
    uint8_t chord[128];
};

// The run of notes sharing one start around the note quantized last, so that
// the searches for the onsets before and after it need not pass the whole
// run again for every note of it (note-ons never let go all end up on one
// start). Valid only while no start of the track has moved since it was
// found; the quantizing drops it whenever it moves one.
struct SameStartRun {
    bool remember = true;      // off: every note searches the list itself
    bool valid = false;
    const Track* track = nullptr;
    Note* note = nullptr;      // the note it was last used for
    long long index = 0;       // that note's position
    int tick = 0;              // the run's start
    Note* before = nullptr;    // the nearest earlier note of another start
    long long beforeIndex = 0; // its position; with none, nothing of another
                               // start lies within the reach before `note`
    Note* after = nullptr;     // the nearest later note of another start
    long long afterIndex = 0;  // its position; with none, the run reaches on
                               // at least to this position (or the tail)
    bool tailReached = false;  // the run reaches the list's tail
};

// The search for the note that continues a short note (the note tied back
// to it, else the next untied note of its channel with another start) along
// the quantizing's walk: valid while `moves` is the count of starts moved.
struct ContinuingNoteWalk {
    NeighbourWalk search{kFindTiedBack | kFindPassSameStart | kFindPassChannel | kFindPassTied};
    long long moves = -1;
};

struct SvxNotationState : SvxReadState {
    SpellingState spelling = {};
    ChordWindow chordWindow;                  // the chord around the note spelled last
    SameStartRun sameStartRun;                // see SameStartRun
    ContinuingNoteWalk continuingNote;        // see ContinuingNoteWalk
    // Grows whenever the quantizing moves a start: a walk that keeps what
    // lies ahead of it (the drum lengths' next onset) knows it unchanged
    // while this stays.
    long long startsMoved = 0;
    // Pieces the cutting of notes at the beats may add in one layout. A real
    // song needs a small fraction of this; a crafted one of notes held for
    // thousands of measures is laid out with its long notes left whole past
    // this point (told: ScoreLimit::BeatPieces).
    long long beatPieceBudget = 1000000;
};
