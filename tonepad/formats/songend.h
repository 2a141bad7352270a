// Where a song ends, in seconds, the one notice that says how far a
// conversion moved the end of a MIDI file, what a file that holds the
// song's tempos as factors makes of the MIDI file's tempos, and what a
// sequence file cannot hold of where the MIDI file's notes and song ended.
//
// A song plays its steps at the tempos it holds: its current tempo (whole
// quarter notes a minute) from the start, each tempo event from its step on
// at its factor, 64ths of the song tempo, as the tempo clock gives it out
// (FactorMicroseconds; a gradual change counts at its target from its step:
// no MIDI file gives a song one). A track's step shift moves its events.
// Repeats and measure references are not played out (a song read from a
// MIDI file has none). A song ends where its last note ends.
//
// The end of a converted file is compared after it is written, from what
// was written (the conversion reads the file back), so that what the reader
// moves (notes that end where their key is struck again, steps of the song's
// time base) and what the writer moves (tempos held in 64ths, the steps of
// time base 48 of an RCP file) are said together, once.
#pragma once

#include "tonepad/model/model.h"

#include <vector>

namespace tonepad {

// A tempo in force from a point on: a step of a song or a tick of a file.
struct TempoFrom {
    double at;
    uint32_t microseconds; // a quarter note
};

// Seconds from 0 to `at`, counting `perQuarter` units a quarter note at
// `first` microseconds a quarter note up to the first of `changes` (in time
// order), at each change's tempo from its point on.
double SecondsTo(const std::vector<TempoFrom>& changes, double at, double perQuarter, uint32_t first);

// Seconds from the start of the song to `steps` (song steps; fractions
// count in proportion).
double SongSecondsAt(const Model& m, double steps);

// Where the last note of the song (a gate and a velocity above 0) ends, in
// steps; 0 without notes.
int64_t SongLastNoteEnd(const Model& m);

// Where the last note of the song ends, in seconds.
double SongEndSeconds(const Model& m);

// How far the file written ends from the MIDI file the song was read from
// (m.sourceEnd; nothing without one): `writtenSeconds` is where the last
// note of the written file ends. Said as kept approximately when the two lie
// more than 20 ms apart, with what moved the end: the tempos the file holds
// (with `fileTempos`, a MIDI file, the ones read to the microsecond where
// the song carries them; else as the song plays them), the notes' ends as
// the song holds them, and, where the file written holds them otherwise
// than the song (`writerMoves`, e.g. "events move to the steps of time base
// 48"), the writer's.
void SaySongEnd(Model& m, double writtenSeconds, const char* writerMoves, bool fileTempos);

// A file that holds the song's tempos as the song plays them (an RCP or G36
// file: its tempo in whole quarter notes a minute, each change in 64ths of
// it) holds the tempos of the MIDI file the song was read from (those the
// song carries to the microsecond: Model::FileStartMicroseconds,
// FileChangeMicroseconds) only as near as that. Says, for a file of the
// kind named ("an RCP"), how many tempo changes come back merged with the
// tempo before them, how many beyond the fastest or slowest tempo a change
// plays at are held at it, and how many other tempos are held a little
// off, and by how much at most.
void SayTemposHeldAsFactors(Model& m, const char* kind);

// A sequence file (RCP, G36) ends where its longest track ends: the silence
// after it up to where the MIDI file the song was read from ended
// (SongData::fileEnd) is said to be left out, for a file of the kind named.
void SayFileEndNotHeld(Model& m, const char* kind);

// A sequence file holds no release velocity (SeqEvent::release): the
// notes' note-offs come back as note-ons of velocity 0, which a MIDI device
// takes as a release velocity of 64. Says, for a file of the kind named,
// how many release velocities other than 0 (a note-off that asks for none)
// and 64 are left out, and how many of 64 come back so.
void SayReleaseVelocitiesNotHeld(Model& m, const char* kind);

} // namespace tonepad
