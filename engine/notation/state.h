// The notation steps' share of the engine object (see model/state.h).
#pragma once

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

struct SvxNotationState : SvxReadState {
    SpellingState spelling = {};
    ChordWindow chordWindow;                  // the chord around the note spelled last
};
