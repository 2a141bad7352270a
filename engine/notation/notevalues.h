// Measure preparation and note values: before a measure is spaced and
// drawn, its gaps are filled with rests, its notes are cut where a written
// value cannot go on, tied pieces are joined back where one dotted or longer
// value stands for them, and every note gets its glyph, flag count and dot.
//
// Lengths in 32nds are counted in ticks of a 32nd note, a triplet at 3/2 of
// its length.
#pragma once

#include <cstdint>

struct SvxNotationState;
struct Track;
struct Note;

// One row of the value tables: the first row whose bound is not below a
// note's written length in 32nds gives its glyph type, beam level, stem
// factor and the flags to add.
struct NoteValueRow {
    uint8_t bound;
    uint8_t type;
    uint8_t level;
    uint8_t stem;
    uint16_t flags;
};
extern const NoteValueRow kNoteValueTable[12];
extern const NoteValueRow kRestValueTable[11];

// The row of the note table (or the rest table) for a written length in 32nds.
const NoteValueRow& NoteValueFor(int length32, bool rest);

// InsertRests, SplitAtValues, MergeTripletRests (with length correction on)
// and MergeTiedValues (unless flags are not joined into beams) for one
// measure of a track's full note list.
void PrepareMeasure(SvxNotationState* engine, int measure, Track* track);
// Where PrepareMeasures left off on a track: a later call for the measures
// after the last one it prepared goes on from there instead of walking the
// notes before them again (preparing a measure never changes the notes of
// the measures before it).
struct PrepareResume {
    Note* note = nullptr;   // the last note wholly before the next measure
    int index = -1;         // its position in the list
    long long end = 0;      // the latest end of the notes up to it
    int next = -1;          // the measure to go on from; -1: nothing yet
};
// The same for the measures first .. last in turn, in one walk of the list;
// with `resume`, going on from where it left off when first follows the
// measures it prepared, and leaving it at last + 1.
void PrepareMeasures(SvxNotationState* engine, int first, int last, Track* track, PrepareResume* resume = nullptr);
void InsertRests(SvxNotationState* engine, int measure, Track* track);
void SplitAtValues(SvxNotationState* engine, int measure, Track* track);
void MergeTripletRests(SvxNotationState* engine, int measure, Track* track);
void MergeTiedValues(SvxNotationState* engine, int measure, Track* track);

// Glyph type, beam level, stem length and dot of every note of the measure
// on every printed track; pieces shorter than a 32nd are absorbed.
void AssignNoteValues(SvxNotationState* engine, int measure);

// The tick where the note's first written value ends.
int NextValueSplit(SvxNotationState* engine, Note* note);
