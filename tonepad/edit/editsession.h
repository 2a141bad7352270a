// The edit operations of the track editor and their one-level undo. The
// command loop calls them with a track, a range of event indexes (first and
// last, both included, as the user marked it) and the options its prompts
// asked for; they draw nothing and ask nothing. Every operation ends by
// recalculating the track.
//
// Buffers. The copy buffer and the undo buffer are the two spare track
// records of the model (SongData::copyBuffer, SongData::undoTrack), so a song
// clear empties them. Besides its events the session keeps, for each, what
// the events stand for:
//   copy buffer  the track and index they came from, and the leading offset:
//                the time to add before the first event when merging (an
//                erase that moved the first event's step to the event before
//                the range makes it negative);
//   undo buffer  the track and index the saved span came from, its span time
//                (the steps it covers; "to the end" when it reached the end)
//                and the command's name ("command : Erase", ...).
// Tracks are named by their serial number, never by address, and a buffer
// that the model replaced (a song clear, a removed track, a part load) is
// recognised by its own serial: its notes then count as empty.
//
// Undo. Every command below that says so first saves the span of the track
// it may change into the undo buffer (SaveUndo); Undo puts the span back over
// the stretch it became (found by the span's time as the command left it),
// so that right after the command the track is byte for byte what it was.
// A delete (without the filter) keeps the deleted events themselves and puts
// them back at their index, together with every same-measure reference the
// delete moved or parked, so that pasting the deleted events elsewhere first
// does not disturb it. A command that fails (see below) restores the span
// itself before it returns, so a failure changes nothing and a later Undo
// still gives back the same track. The session knows which command saved
// the undo; edits made after it by anything else are not tracked.
//
// Life: one session for the whole editor run (its filters are live copies
// that the user edits); the filters are taken from the setup again once the
// setup file was read.
//
// Failures. An operation that would take the track past its 29250 events
// changes nothing, shows "Off Limit" and returns kOffLimit; one that finds no
// memory for its events changes nothing, shows "Memory empty!" and returns
// kNoMemory. kNothing means there was nothing to do (no track, an empty
// range or buffer, a bias of 0); the track is then untouched.
//
// Values are held to their fields' ranges as editvalues.h says.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tonepad/edit/editfilter.h"
#include "tonepad/edit/samemeasure.h"
#include "tonepad/model/model.h"

namespace tonepad::edit {

enum class EditResult { kDone, kNothing, kOffLimit, kNoMemory };

// The three live copies of the event filter: the erase filter (H, and the
// copy and delete with the filter switch on), the quantize filter (Q) and
// the setup block's second filter in the same form, which is kept and read
// by nothing.
struct EditFilters {
    EditFilter erase;
    EditFilter quantize;
    EditFilter second;
};

// The command names the undo buffer carries.
inline constexpr const char* kUndoErase = "command : Erase";
inline constexpr const char* kUndoDelete = "command : Delete";
inline constexpr const char* kUndoQuantize = "command : Quantize";
inline constexpr const char* kUndoTranspose = "command : Transpose";
inline constexpr const char* kUndoVelocityShift = "command : Velocity Shift";
inline constexpr const char* kUndoExpComp = "command : Exp/Comp";
inline constexpr const char* kUndoValueSet = "command : Value Set";
inline constexpr const char* kUndoChord = "command : One Touch Chord";

// The parameters of a value curve (the parameter dialog's fields). Times are
// steps from the start of the range.
struct ValueSetParams {
    char letter = 'O';   // E, G, M, N, O, P, T or V
    int32_t top = 0;     // the value at the start
    int32_t end = 0;     // the value at the end
    int32_t delay = 0;   // steps before the curve starts (E..T)
    int32_t width = 1;   // steps the curve takes, at least 1
    int32_t step = 10;   // the resolution: steps between two points (E..T)
    int32_t curve = 0;   // 0 linear, 1 fast then slow, 2 slow then fast, 3 sine, 4 random
    int32_t periods = 1; // 1..10
    int32_t limit = 1;   // the range's total steps: delay + width stays within it
};

// The one-touch chord: its root note, type (0-19) and inversions (negative:
// downwards).
struct ChordState {
    int32_t root = 60;
    int32_t type = 0;
    int32_t inversions = 0;
};
inline constexpr int kChordTypes = 20;
// The six-character label of a chord type ("      " for type 0).
const char* ChordLabel(int type);
// The intervals of a type above its root, from the top down.
const std::vector<int>& ChordIntervals(int type);

// The five curve shapes over 128 points; `CurvePoint(3, p)` is a sine from
// -127 to 127. Curve 4 (random) has no table.
int32_t CurvePoint(int curve, int p);

class EditSession {
public:
    // The filters start from the model's setup block (the erase filter and
    // the second filter) and the built-in quantize defaults.
    explicit EditSession(Model& model);
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    Model& model() { return model_; }
    EditFilters filters;
    // The erase filter and the second filter as the model's setup block has
    // them, the quantize filter as built in (the constructor does this).
    void TakeFiltersFromSetup();
    // The random curve's numbers; tests seed it.
    void SetRandomSeed(uint32_t seed) { random_.seed(seed); }

    // ---------------------------------------------------------- buffers
    // The copy buffer's record (null only when memory ran out).
    TrackRecord* CopyBuffer();
    int32_t CopyBufferCount();
    int32_t LeadingOffset();
    // The track the copy buffer's events came from (null when unknown or
    // gone) and the index where they started.
    TrackRecord* CopySource();
    int32_t CopyStart();
    void ClearCopyBuffer();
    // Empties both buffers (the undo then offers nothing).
    void ResetBuffers();

    // ---------------------------------------------------------- commands
    // S: the copy buffer takes the range, remembering where it came from;
    // with `filtered` through the erase filter, the events left out keeping
    // their time as rests or longer steps.
    EditResult CopyToBuffer(TrackRecord* track, int32_t first, int32_t last, bool filtered);
    // H: saves the undo, then erases the range through the erase filter
    // (`filtered`) or every event but repeats, same-measure and measure
    // ends; the erased events go to the copy buffer at their times and the
    // events that stay keep theirs.
    EditResult Erase(TrackRecord* track, int32_t first, int32_t last, bool filtered);
    // K, Ctrl+K: saves the undo, deletes the range (its events go to the
    // copy buffer; with `filtered` only the events the erase filter selects,
    // without keeping time) and keeps the same-measure references right:
    // those behind the range move with it, and those that named a deleted
    // measure are parked (see samemeasure.h).
    // The caller runs no same-measure upkeep of its own around it.
    EditResult Delete(TrackRecord* track, int32_t first, int32_t last, bool filtered);
    // Y and the COPY command: inserts the copy buffer `times` times at the
    // index. All or nothing: the number of events inserted, 0 when nothing
    // was (an empty buffer, or no room: "Off Limit").
    int32_t Paste(TrackRecord* track, int32_t index, int32_t times = 1);
    // Ctrl+Y: places each event of the copy buffer at its time from the
    // index, without moving the track's other events in time.
    EditResult MergePaste(TrackRecord* track, int32_t index);
    // COPY with BIAS: adds the amount to the copy buffer's sounding notes
    // and key-after-touch keys.
    void TransposeBuffer(int32_t amount);
    // T: saves the undo; every note and key-after-touch key + bias.
    EditResult Transpose(TrackRecord* track, int32_t first, int32_t last, int32_t bias);
    // V: saves the undo; every sounding note's velocity + bias.
    EditResult VelocityShift(TrackRecord* track, int32_t first, int32_t last, int32_t bias);
    // X + letter (A C E G M O P S T V): saves the undo; scales the letter's
    // values by 100 + bias percent.
    EditResult ExpComp(TrackRecord* track, char letter, int32_t first, int32_t last, int32_t bias);
    // Q: the resolution the prompt starts from (the step of the range's
    // first event, at least 1).
    int32_t QuantizeResolution(TrackRecord* track, int32_t first);
    // Q: saves the undo; moves the events the quantize filter selects
    // towards the nearest multiple of `resolution` steps from the range's
    // start, by `rate` percent.
    EditResult Quantize(TrackRecord* track, int32_t first, int32_t last, int32_t resolution, int32_t rate);

    // Z + letter (E G M N O P T V): value set. Begin saves the undo, fills
    // `params` with the starting values and applies them; each Apply starts
    // again from the events as they were; Cancel puts them back and empties
    // both buffers. Apply returns kOffLimit (with the notice, the range as
    // it was) when the curve would not fit.
    EditResult ValueSetBegin(TrackRecord* track, char letter, int32_t first, int32_t last, ValueSetParams& params);
    EditResult ValueSetApply(const ValueSetParams& params);
    void ValueSetCancel();
    // The curve's value x steps into it (x = width is its end).
    int32_t CurveValue(const ValueSetParams& params, int32_t x);

    // Tab: the one-touch chord on the sounding note at `cursor`. Begin
    // needs room for 5 more events ("Off Limit" otherwise), saves the undo
    // and builds type 0 on the note; Build puts the note back and builds the
    // chord `state` names (its root and inversions come back normalised);
    // Cancel puts the note back and empties both buffers.
    EditResult ChordBegin(TrackRecord* track, int32_t cursor, ChordState& state);
    EditResult ChordBuild(ChordState& state);
    void ChordCancel();
    // Events the chord last built holds (its notes).
    int32_t ChordSize() const { return chordSize_; }

    // ---------------------------------------------------------- undo
    // Saves the span of the range into the undo buffer (and empties the copy
    // buffer). The span starts one event early when the event before the
    // range carries time (an erase or merge may change its step) and ends
    // after the first timed event past last + 1 whose end lies more than
    // `margin` steps past the range's end.
    EditResult SaveUndo(TrackRecord* track, int32_t first, int32_t last, const char* name, int32_t margin = 0);
    // True when the undo buffer holds a span of a track that still exists.
    bool CanUndo();
    const std::string& UndoName() const { return undoName_; }
    TrackRecord* UndoTrack();
    int32_t UndoStart() const { return undoStart_; }
    // U: puts the saved span back (a delete: the deleted events), moves the
    // track's edit cursor to the span's start (a delete: past the events put
    // back) and empties both buffers.
    EditResult Undo();
    // Puts the saved span back and keeps both buffers.
    EditResult RestoreUndo();
    // An edit made outside the session moved or changed events of the
    // track the undo would put its span back into: the undo is dropped (the
    // copy buffer stays), since putting the span back could no longer give
    // the track as it was.
    void ForgetUndo(const TrackRecord* track);

    // ---------------------------------------------------------- steps
    // The operations the commands are made of, for callers that compose
    // their own. None saves the undo.
    //
    // Copies [first, last] of `source` into `buffer` (emptied first): free
    // events are skipped; with a filter only the events it does not refuse
    // (FilterMatch 0 or more), the others keeping their time.
    EditResult CopyEvents(TrackRecord* source, TrackRecord* buffer, int32_t first, int32_t last,
                          const EditFilter* filter);
    // Erase and delete of the range (the copy buffer is emptied first).
    EditResult EraseRange(TrackRecord* track, int32_t first, int32_t last, const EditFilter* filter);
    EditResult DeleteRange(TrackRecord* track, int32_t first, int32_t last, const EditFilter* filter);
    // Inserts a copy of every event of `buffer` at the index.
    EditResult InsertBufferAt(TrackRecord* track, TrackRecord* buffer, int32_t index);

private:
    struct CopyInfo {
        uint32_t buffer = 0; // serial of the copy buffer these notes are about
        uint32_t source = 0;
        int32_t start = 0;
        int32_t offset = 0;
    };
    enum class UndoKind { kNone, kSpan, kDeleted };

    TrackRecord* trackBySerial(uint32_t serial);
    CopyInfo& copyInfo();
    void resetCopy();
    bool appendTo(TrackRecord* buffer, const SeqEvent& event);
    bool keepTime(TrackRecord* buffer, uint32_t step);
    EditResult merge(TrackRecord* track, int32_t index);
    bool normalise(TrackRecord* track, int32_t& first, int32_t& last);
    void fail(EditResult why);
    EditResult failAndRestore(EditResult why);
    int64_t spanTimeFrom(TrackRecord* track, int32_t start, int32_t end);
    void finishSpan(TrackRecord* track);
    // Copies [first, last] of the track into the (empty) undo buffer and
    // names the undo; kNoMemory (the buffers emptied, the failure noted)
    // when a copy does not fit.
    // Empties the undo buffer and forgets what it was of.
    void clearUndo();
    EditResult keepForUndo(TrackRecord* track, int32_t first, int32_t last, UndoKind kind, const char* name);
    SeqEvent curveEvent(char letter, int32_t value);
    EditResult applyCurve(const ValueSetParams& params);
    EditResult applyNoteValues(const ValueSetParams& params);

    Model& model_;
    CopyInfo copy_;
    std::mt19937 random_{12345u};

    UndoKind undoKind_ = UndoKind::kNone;
    uint32_t undoBuffer_ = 0; // serial of the undo buffer the span lies in
    uint32_t undoSource_ = 0;
    int32_t undoStart_ = 0;
    int32_t undoSavedCount_ = 0; // the track's events when the span was saved
    int32_t undoSavedEnd_ = -1;  // the span's last index then; -1 = to the end
    int64_t undoSavedTime_ = -1; // the span's steps then; -1 = to the end
    int64_t undoSpanTime_ = -1;  // the span's steps as the command left them
    std::string undoName_;
    std::vector<LinkChange> undoLinks_; // a delete's same-measure changes

    // Value set and chord in progress.
    uint32_t valueTrack_ = 0;
    int32_t valueFirst_ = 0, valueLast_ = 0;
    uint32_t chordTrack_ = 0;
    int32_t chordCursor_ = 0;
    SeqEvent chordNote_;
    int32_t chordSize_ = 0;
};

} // namespace tonepad::edit
