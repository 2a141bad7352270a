// The note lists of the tracks: every track keeps its notes as a doubly
// linked list in order of start tick. A tie is not a pointer but a signed
// offset in list positions back to the note it continues, so inserting and
// deleting repair the offsets that cross the place of change (up to one
// measure after it: ties never span more than that).
//
// The allocator itself (MIDI_AllocNote, FreeNote, FreeTrackNotes) lives with
// the model records (model/model.h).
//
// A one-entry insertion cache (the track last inserted into and the note
// inserted) lets the SMF reader append in time order without a search. It is
// kept in the System record, so it goes with the layout; it is used only
// while it holds the last note of its track, and every free clears it.
#pragma once

#include "model/model.h"

#include <cstddef>
#include <cstdint>

struct SvxModelState;

// FindNeighbour flags.
constexpr int kFindBack = 0x0001;          // search backwards (else forwards)
constexpr int kFindPassGrace = 0x0002;     // pass over notes of length 0 or less
constexpr int kFindPassSameStart = 0x0004; // pass over notes with the origin's start
constexpr int kFindSameStart = 0x0008;     // the result must have the origin's start
constexpr int kFindSameMeasure = 0x0010;   // (without 0x0008) the result must be in the origin's measure
constexpr int kFindSameBeat = 0x0020;      // with 0x0010: also in its beat
constexpr int kFindNoRest = 0x0040;        // a rest found is rejected
constexpr int kFindRestOnly = 0x0080;      // a note that is not a rest is rejected
constexpr int kFindPassChannel = 0x0100;   // pass over notes of another channel
constexpr int kFindTiedBack = 0x0200;      // first look forwards for the note tied back to the origin
constexpr int kFindPassTied = 0x0400;      // pass over notes that have a tie

// Inserts a copy of `note` into the track. A negative hint appends after the
// cached note when it is the track's last note and the new note does not
// start before it; otherwise the copy goes after every note whose start is
// not after its own. Ties of the notes after it are repaired. Returns the
// new note's index (and the note through `out`), or -1 when no note could be
// had ("\nallocate NOTE failed\n", "中断処理"); then nothing changed.
int InsertNote(SvxModelState* engine, Track* track, int hint, const Note* note, Note** out = nullptr);

// The same, but the search for the copy's place starts at `from`, the
// fromIndex-th note of the track, which must not start after the copy (in a
// list in time order the result is that of InsertNote); a null `from`
// searches from the head.
int InsertNoteFrom(SvxModelState* engine, Track* track, Note* from, int fromIndex, const Note* note, Note** out = nullptr);

// Unlinks and frees the index-th note (or `note`, which must be the index-th
// one), repairing the ties of the notes after it; clears the insertion
// cache. A note tied to the deleted note is tied to the note that followed
// it instead (no tie when that is the note itself).
void DeleteNote(SvxModelState* engine, Track* track, int index, Note* note = nullptr);

// Unlinks and frees `note` without repairing any tie: for a walk that
// deletes several notes and sets the ties of the notes after them itself,
// once. Clears the insertion cache.
void UnlinkNote(SvxModelState* engine, Track* track, Note* note);

// A note of a list and its index.
struct NotePlace {
    Note* note = nullptr;
    int index = -1;
};

// Cuts note `index` (`note`, or looked up when null) into two tied notes:
// the note keeps `length` ticks, the copy takes the rest. Returns the copy's
// index (and the copy through `out`), or -1 when nothing was done. The
// search for the copy's place starts at the note, or at `searchFrom` when
// given: a note after it that starts no later than the copy, with no note
// between them starting later than the copy (a walk cutting the notes of a
// chord at one tick passes the place of the last piece it cut off). The copy
// is marked a triplet when its ValueClass is 3; `plainRun`, when given, is a
// note whose run of notes of one measure and beat holds no triplet mark, and
// a copy placed right after it in that run is not searched around again (the
// pieces of a chord's members cut at one beat land one after the other).
int SplitNote(SvxModelState* engine, Track* track, int index, Note* note, int length, Note** out = nullptr,
              NotePlace searchFrom = {}, const Note* plainRun = nullptr);

// The index-th note, or null.
Note* GetNoteAt(Track* track, int index);
// Moves n positions forward (n > 0) or back (n < 0); null past either end.
Note* StepNote(Note* note, int n);
// The note a tie leads back to (null when there is no tie or it leads
// outside the list).
inline Note* TiedNote(Note* note)
{
    return note && note->tie != 0 ? StepNote(note, note->tie) : nullptr;
}

// The note a tie leads back to: only a tie to an earlier note of the list.
inline Note* TiedBack(Note* note)
{
    return note && note->tie < 0 ? StepNote(note, note->tie) : nullptr;
}

// The neighbour search: steps from the origin, passing over notes as the
// flags say; the first note reached is tested against the result conditions
// and gives null when rejected. `distance` receives the signed distance in
// positions (0 when nothing is found). The search goes at most 4096
// positions (and the search for a note tied back at most a measure on).
Note* FindNeighbour(Note* note, int flags, int* distance = nullptr);

// FindNeighbour(n, flags) for the notes of a walk forward along a list,
// where the flags only pass notes over (kFindPassGrace, kFindPassSameStart,
// kFindPassChannel, kFindPassTied), perhaps after kFindTiedBack. The note
// found for one note is the answer for the later notes of its start (and
// channel, when other channels are passed) up to that note - only its
// distance decides whether it lies within the search's reach - so a chord of
// thousands of members is searched once instead of once for each member.
// The look for a note tied back goes on from where it stopped for the note
// before, and while none lies within the reach the search is needed no
// further; with one there, the note is searched for itself. The walk may
// change the notes it has passed, never the ones ahead of it (the lengths of
// notes ahead count only for kFindPassGrace); after any other change of the
// list it calls forget().
class NeighbourWalk {
public:
    explicit NeighbourWalk(int flags) : flags_(flags) {}
    // For the index-th note of the list; the notes asked for go forward.
    Note* find(Note* note, long long index, int* distance = nullptr);
    void forget() { valid_ = tiedValid_ = false; }

private:
    bool passes(const Note* p) const;
    // True when no note tied back to `note` can lie within the search's
    // reach: no tied note from it up to where the search would stop.
    bool noneTiedBack(Note* note, long long index);

    int flags_;
    // The notes after originIndex_ up to passedIndex_ are passed over for
    // the start and channel of the origin; found_ follows them, or is null
    // while the look has not got further (or reached the list's end).
    bool valid_ = false;
    int tick_ = 0;
    int channel_ = 0;
    long long originIndex_ = 0;
    Note* passed_ = nullptr;
    long long passedIndex_ = 0;
    Note* found_ = nullptr;
    long long foundIndex_ = 0;
    bool atEnd_ = false;
    // kFindTiedBack: no note after clearFrom_ up to clearIndex_ has a tie.
    bool tiedValid_ = false;
    long long clearFromIndex_ = 0;
    Note* clear_ = nullptr;
    long long clearIndex_ = 0;
};

// FindNeighbour(n, kFindPassGrace | kFindPassSameStart) - the next note of
// another start that is no grace note - for the notes of a walk forward
// along a list (see NeighbourWalk).
class NextOnsetWalk : public NeighbourWalk {
public:
    NextOnsetWalk() : NeighbourWalk(kFindPassGrace | kFindPassSameStart) {}
    Note* find(Note* note, long long index) { return NeighbourWalk::find(note, index); }
};

// Moves a whole chord (the notes with the note's start): dt is added to the
// start (measure, beat and unit recomputed; for a note of length 0 one tick
// later), dl to the length (a length that becomes 0 moves the start one tick
// earlier).
void ShiftChord(SvxModelState* engine, Note* note, int dt, int dl);

// Sets the note's measure, beat and unit from a tick.
void SetNotePosition(SvxModelState* engine, Note* note, int tick);

// Note count of the current track (0 without one).
int GetCurrentNoteCount(SvxModelState* engine);
// The length; with mode 1 a triplet's length times 3 / 2.
int WrittenLength(const Note* note, int mode);
// 3 for a triplet value, 2 otherwise: the note is marked a triplet or has a
// triplet length, or a note of the run around it that shares its measure
// and beat is marked a triplet.
int ValueClass(SvxModelState* engine, Note* note);
// The note's own part of that: 3 when it is marked a triplet or its length
// is a triplet value, 2 otherwise.
int OwnValueClass(SvxModelState* engine, const Note* note);
// The last note of the run of notes around `note` that share its measure and
// beat, when not one of the run is marked a triplet; null when one is. A
// walk forward over a chord of thousands of notes asks this once for the
// run instead of once a note.
Note* PlainBeatRunEnd(Note* note);
// Copies `count` records of `size` bytes from the last to the first, so that
// overlapping ranges shift up safely.
void CopyRecordsBackward(void* destination, const void* source, size_t size, size_t count);

// Forgets the insertion cache.
void ClearInsertCache(SvxModelState* engine);
