// Quantization of performed notes: starts and lengths are put on a metric
// grid, short notes become grace or staccato notes, triplets are found beat
// by beat. Everything is integer arithmetic on ticks; round(x / g) * g
// always means ((x + g / 2) / g) * g with integer division.
//
// The minimum note M is the song's minimum-note setting (4, 8, 12, 16, 24,
// 32, 48 or 96); T(n) is the ticks of an n-th note.
#pragma once

#include "model/model.h"

struct SvxNotationState;

// Quantizes one note of the current track (called once per note, in list
// order); the call for index 0 first runs the track-wide passes: rolled
// chords, the rounding grid with grace notes, and the snapping of odd units.
// From one call to the next the run of notes sharing a start is remembered,
// so between the calls of a track only lengths may change.
void QuantizeNote(SvxNotationState* engine, int index, Note* note);

// Every note of the current track in list order: a drum note's length
// fitted to the next onset (AdjustDrumLength), then the note quantized. The
// next onset of a chord's drum notes is found once for the chord while no
// start moves.
void QuantizeTrack(SvxNotationState* engine, Track* track);

// Triplet flags and lengths of a track's notes, beat by beat.
void FitBeatLengths(SvxNotationState* engine, Track* track);

// Metric rank of a unit inside a beat (0 strongest, 7 weakest); units past
// the table (36 and above) rank weakest.
int MetricRank(int unit);
