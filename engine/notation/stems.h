// Stems, note heads, beams and tuplets of a measure being laid out: the
// stem of every note (direction and length), heads and accidentals of
// crowded chords moved aside, short notes joined into beam groups with
// their slope, links and beam flags, tuplets marked, and rests moved out of
// the way of the other voices of a staff.
//
// L is the staff line interval of a note's track (20, or the tablature ratio
// of 20); a stem tip lies at step * (L / 2) + stem length, up positive.
#pragma once

struct SvxNotationState;
struct Track;
struct Note;

// The most members of a chord that heads and accidentals are arranged for;
// a larger chord is told (ScoreLimit::ChordNotes) and its further members
// stay where they are, maybe over the others.
constexpr int kMaxChordNotes = 200;
// Beam slots: one per unit of a beat.
constexpr int kBeamSlots = 50;

// Stems of every printed track's notes of the measure, then DisplaceHeads and
// StaggerAccidentals.
void StemsForMeasure(SvxNotationState* engine, int measure);
// 1 up or -1 down; stored in the note (a stored direction is kept).
int StemDirection(SvxNotationState* engine, Track* track, int index, Note* note);
void DisplaceHeads(SvxNotationState* engine, int measure);
void StaggerAccidentals(SvxNotationState* engine, int measure);
// Beam groups and tuplets of the measure (notes need their x positions).
void BeamMeasure(SvxNotationState* engine, int measure);
// Moves the stem of the note's chord to the member that carries a stem in
// direction d (the lowest for up, the highest for down); returns that
// member. The caller gives its stem length the sign of d.
Note* FlipChordStem(Note* note, int direction);
// Rests of the measure out of the way of the other voices of their staff.
void PlaceVoiceRests(SvxNotationState* engine, int measure);
