// The one-touch chord: a sounding note becomes a chord of one of twenty
// types, in any inversion.
#include <algorithm>

#include "tonepad/edit/editsession.h"

namespace tonepad::edit {

namespace {

// One chord shape. Its intervals are semitones above the root, listed top note first, so interval
// 0 (the root) always comes last.
struct ChordType {
    const char* label;
    std::vector<int> intervals; // above the root, from the top down
};

// Built on the first call and indexed by chord type. Every interval list ends in 0, so every chord
// holds its root.
const std::vector<ChordType>& Types()
{
    static const std::vector<ChordType> types = {
        {"      ", {7, 4, 0}},         {"7     ", {10, 7, 4, 0}},     {"maj7  ", {11, 7, 4, 0}},
        {"6     ", {9, 7, 4, 0}},      {"maj9  ", {14, 11, 7, 4, 0}}, {"9     ", {14, 10, 7, 4, 0}},
        {"7(b9) ", {13, 10, 7, 4, 0}}, {"7(#9) ", {15, 10, 7, 4, 0}}, {"dim   ", {9, 6, 3, 0}},
        {"dim7  ", {10, 9, 6, 3, 0}},  {"7(b5) ", {10, 6, 4, 0}},     {"m7(b5)", {10, 6, 3, 0}},
        {"aug   ", {8, 4, 0}},         {"aug7  ", {10, 8, 4, 0}},     {"7sus4 ", {10, 7, 5, 0}},
        {"69    ", {14, 9, 7, 4, 0}},  {"m9    ", {14, 10, 7, 3, 0}}, {"m6    ", {9, 7, 3, 0}},
        {"m7    ", {10, 7, 3, 0}},     {"m     ", {7, 3, 0}},
    };
    return types;
}

// The room a chord needs: at most five notes in place of one, and one more.
constexpr int32_t kChordRoom = 5;

} // namespace

// An out-of-range type is clamped, so -1 gives the first entry and a type past the end gives the
// last.
const char* ChordLabel(int type)
{
    return Types()[static_cast<size_t>(std::clamp(type, 0, kChordTypes - 1))].label;
}

const std::vector<int>& ChordIntervals(int type)
{
    return Types()[static_cast<size_t>(std::clamp(type, 0, kChordTypes - 1))].intervals;
}

EditResult EditSession::ChordBegin(TrackRecord* track, int32_t cursor, ChordState& state)
{
    const SeqEvent* note = model_.EventIfAny(track, cursor);
    // Only a sounding note (non-zero gate and velocity) becomes a chord. Anything else leaves the
    // track untouched.
    if (!note || !IsNote(note->kind()) || note->gate() == 0 || note->velocity() == 0)
        return EditResult::kNothing;
    // This is checked before the undo copy is saved, so a full track fails without touching the
    // session.
    if (static_cast<int64_t>(track->eventCount) + kChordRoom > kMaxTrackEvents) {
        fail(EditResult::kOffLimit);
        return EditResult::kOffLimit;
    }
    // The copy kept in chordNote_ means every rebuild starts from the original note, not from
    // chord notes already inserted.
    const SeqEvent former = *note;
    if (const EditResult saved = SaveUndo(track, cursor, cursor, kUndoChord); saved != EditResult::kDone)
        return saved;
    chordTrack_ = track->serial;
    chordCursor_ = cursor;
    chordNote_ = former;
    state = ChordState{former.kind(), 0, 0};
    return ChordBuild(state);
}

EditResult EditSession::ChordBuild(ChordState& state)
{
    TrackRecord* track = trackBySerial(chordTrack_);
    if (!track || UndoTrack() != track)
        return EditResult::kNothing;
    // Each build first restores the undo copy, which puts the single original note back. A new
    // type or inversion then replaces the previous chord instead of stacking on it.
    if (const EditResult back = RestoreUndo(); back != EditResult::kDone)
        return back;
    resetCopy();

    state.type = std::clamp(state.type, 0, kChordTypes - 1);
    state.root = std::clamp(state.root, 0, 127);
    const std::vector<int>& intervals = ChordIntervals(state.type);
    const int32_t size = static_cast<int32_t>(intervals.size());
    // A full cycle of inversions is an octave of the root; the root stays
    // within 12 .. 110, so that every interval fits.
    int32_t& root = state.root;
    int32_t& inversions = state.inversions;
    // Whole cycles of inversions become octave moves of the root. For example, a triad (size 3) at
    // root 60 with 4 inversions becomes root 72 with 1. The last two loops pull the root into
    // 12..110 and compensate in inversions.
    while (root >= 12 && root <= 103 && inversions >= size) {
        root += 12;
        inversions -= size;
    }
    while (root >= 12 && root <= 103 && inversions <= -size) {
        root -= 12;
        inversions += size;
    }
    while (root > 110) {
        root -= 12;
        inversions += size;
    }
    while (root < 12) {
        root += 12;
        inversions -= size;
    }

    std::vector<int> notes;
    // The root ends at most 110 and every type has interval 0, so notes is never empty, and
    // front() and back() below are valid.
    for (int iv : intervals)
        if (root + iv <= 127)
            notes.push_back(root + iv);
    for (int32_t i = 0; i < -inversions && notes.front() >= 12; ++i) {
        const int top = notes.front();
        notes.erase(notes.begin());
        notes.push_back(top - 12);
    }
    // Each inversion moves the bottom note an octave above the top. For example, 67, 64, 60 with
    // one inversion becomes 72, 67, 64.
    for (int32_t i = 0; i < inversions && notes.back() <= 115; ++i) {
        const int bottom = notes.back();
        notes.pop_back();
        notes.insert(notes.begin(), bottom + 12);
    }

    TrackRecord* buffer = CopyBuffer();
    for (size_t i = 0; i < notes.size(); ++i) {
        // Only the last chord note keeps the original step and the others get step 0. All the
        // notes sound together, and the next event keeps its old distance.
        SeqEvent e = chordNote_;
        e.setKind(static_cast<uint8_t>(notes[i]));
        e.setStep(i + 1 == notes.size() ? chordNote_.step() : 0);
        e.setTie(0);
        if (!appendTo(buffer, e))
            return failAndRestore(EditResult::kNoMemory);
    }
    model_.DeleteEvents(track, chordCursor_, 1);
    const EditResult inserted = InsertBufferAt(track, buffer, chordCursor_);
    if (inserted != EditResult::kDone) {
        RestoreUndo();
        return inserted;
    }
    chordSize_ = static_cast<int32_t>(notes.size());
    finishSpan(track);
    return EditResult::kDone;
}

void EditSession::ChordCancel()
{
    // The single note is restored only while the chord's track still owns the undo copy. The
    // buffers are cleared either way.
    if (chordTrack_ != 0 && trackBySerial(chordTrack_) == UndoTrack())
        RestoreUndo();
    ResetBuffers();
}

} // namespace tonepad::edit
