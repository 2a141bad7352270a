// Accidental spelling: which written note and sign a pitch gets, from the
// spellings set in the settings text, the chord it sounds in, the
// accidentals already in force in the measure, chromatic steps and the key.
//
// Spelling codes: 1 natural, 2 flat (written as the note a semitone above
// with a flat), 4 sharp (written as the note a semitone below with a sharp),
// 0 undecided.
#pragma once

#include "model/model.h"
#include "notation/chordwindow.h"

#include <cstdint>

struct SvxNotationState;

// Spells one note of the current track (notes on rhythm channels are left
// alone): sets its accidental flags and its staff step (middle C = 0). The
// accidental state of the measures is kept between calls and rebuilt from
// the key at a track's first note and after a gap of more than a measure.
void SpellNote(SvxNotationState* engine, Note* note);

// The spelling the chord of the note implies in key k, or 0.
int ChordSpelling(SvxNotationState* engine, Note* note, int keyIndex);

// 2 when the note is a semitone above the next note of another pitch and
// start, 4 when a semitone below, else 0 (the search goes 4096 notes on).
// Given the chord window around the note (its cursor the note), the notes
// of the note's start that the window holds are passed at once.
int ChromaticStep(Note* note, const ChordWindow* chord = nullptr);
