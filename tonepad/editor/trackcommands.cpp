/*
 * Holds the track editor commands that act at the cursor or over a marked range. They cover
 * structure events, note lengths from the function-key presets, memos, exclusive data, copy and
 * paste, quick track change, opening a same-measure reference and the range command dispatch. Most
 * follow one order: record the measure state with RecordMeasureBefore, insert or rewrite events
 * through the Model, call TrackEdited, fix same-measure references with KeepSameMeasureLinks, then
 * RecalcTrack. In INSERT mode NextFreeEvent opens a free event after the cursor moves, and falls
 * back to EDIT mode when none can be inserted.
 */
#include "tonepad/editor/trackcommands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/cp932.h"
#include "tonepad/edit/editvalues.h"
#include "tonepad/edit/samemeasure.h"
#include "tonepad/editor/editcommands.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/exclusiveeditor.h"
#include "tonepad/editor/prompts.h"

namespace tonepad {

using namespace screen;
using edit::kMaxGate;
using edit::kMaxStep;

namespace {

constexpr int kPromptRow = 2;
constexpr int kDefaultNotePreset = 6; // F7
constexpr int kMemoWidth = 20;
constexpr int kMemoColumn = 10;

// The screen row is the cursor's offset from displayTop, clamped to the visible event rows, plus
// the 4 rows above the list. Cursor 12 with top 10 gives row 6.
int CursorRow(EditorScreens& s, const TrackRecord* track)
{
    return std::clamp(track->editCursor - track->displayTop, 0, EventRows(s.screen()) - 1) + 4;
}

// In INSERT mode the cursor moves onto a new free event; when none can be
// had the mode becomes EDIT. False in that case.
bool NextFreeEvent(EditorScreens& s, TrackRecord* track)
{
    if (s.track.editMode != kModeInsert)
        return true;
    if (s.model().InsertEvents(track, track->editCursor, 1) == 0)
        return true;
    s.track.editMode = kModeEdit;
    return false;
}

} // namespace

// The hooks capture s by reference, so they must not outlive it.
EditScreenHooks TrackEditHooks(EditorScreens& s)
{
    EditScreenHooks hooks;
    hooks.refresh = [&s](int flags) { DrawTrackEditScreen(s, flags); };
    // M: the passage in the staff view with the command's name on the mode
    // line, until a key is pressed.
    hooks.staffView = [&s] {
        Toolkit& ui = s.ui();
        DrawTrackEditScreen(s, kRefreshStaff);
        // The value set runs with the command's first letter cleared.
        std::array<char, 2> command = s.track.pendingCommand;
        if (command[0] == 0)
            command[0] = 'Z';
        const std::string name = PendingCommandName(command, nullptr);
        std::string line = name.empty() ? std::string("  VIEW") : name;
        // Padding to 19 makes a short name overwrite whatever was shown in that field before.
        line.resize(19, ' ');
        ui.TextInWindow(nullptr, line, 224, 0, 1);
        // After any key only the mode line is redrawn; the staff view stays until the caller
        // refreshes.
        ui.KeyWait(0, 1, 224, line[0]);
        DrawTrackEditScreen(s, kRefreshModeLine);
    };
    return hooks;
}

namespace {

SeqEvent MakeEvent(uint8_t kind)
{
    SeqEvent e;
    e.setKind(kind);
    return e;
}

} // namespace

// Example: with 10 events, an edit at index 9 keeps the undo span and one at 8 drops it. A null
// track does nothing.
void TrackEdited(EditorScreens& s, TrackRecord* track, int32_t index)
{
    // Changes to the last event (or appended behind it) leave a saved span
    // where it was: a span that reaches the end is put back to the end.
    if (track && index < track->eventCount - 1)
        s.edits.ForgetUndo(track);
}

// The cursor is clamped to 0..eventCount, so one past the end is allowed. A free event already at
// the cursor is reused without TrackEdited, otherwise one is inserted. Returns null when the track
// is null or the insert fails.
SeqEvent* InsertAtCursor(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    if (!track)
        return nullptr;
    track->editCursor = std::clamp(track->editCursor, 0, track->eventCount);
    SeqEvent* e = m.EventIfAny(track, track->editCursor);
    if (e && e->kind() == kKindFree)
        return e;
    if (m.InsertEvents(track, track->editCursor, 1) != 0)
        return nullptr;
    TrackEdited(s, track, track->editCursor);
    return m.EventIfAny(track, track->editCursor);
}

// Does nothing unless the cursor sits on a free event.
void DropFreeAtCursor(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    const SeqEvent* e = m.EventIfAny(track, track->editCursor);
    if (e && e->kind() == kKindFree) {
        const int32_t at = track->editCursor;
        m.DeleteEvents(track, at, 1);
        TrackEdited(s, track, at);
        m.RecalcTrack(track);
    }
}

// Turns the event at the cursor into a note from the preset template. Attached data is released
// first, because clear wipes the event.
void FillFromLastNote(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    SeqEvent* e = m.EventIfAny(track, track->editCursor);
    if (!e)
        return;
    const SeqEvent t = m.NoteTemplate(track, kDefaultNotePreset);
    m.FreeAttached(*e);
    e->clear();
    e->setKind(t.kind());
    e->setStep(std::min<uint32_t>(t.step(), kMaxStep));
    e->setGate(std::min<uint16_t>(t.gate(), kMaxGate));
    e->setVelocity(t.velocity());
    TrackEdited(s, track, track->editCursor);
}

// ---------------------------------------------------------------- same measure

MeasureUpkeep RecordMeasureBefore(const Model& m, const TrackRecord* track, int32_t index)
{
    // This snapshot must be taken before the edit, since it records the measure number at index
    // and the measure count as they were.
    MeasureUpkeep u;
    u.before = edit::MeasureNumberAt(m, track, index);
    u.measures = m.MeasureCount(track);
    return u;
}

// With nothing behind the edit, no reference moves, but references to measures that are gone are
// parked.
void KeepSameMeasureLinks(Model& m, TrackRecord* track, const MeasureUpkeep& u, int32_t index)
{
    if (!track)
        return;
    // When the edit lay inside the track and events remain behind it, the recorded measure and the
    // index behind the edit go to FixSameMeasureLinks.
    if (u.before != edit::kPastTheEnd && index < track->eventCount) {
        edit::FixSameMeasureLinks(m, track, u.before, index);
        return;
    }
    // Nothing lies behind the edit: no reference moves, but one to a measure
    // that is gone now is parked.
    const int32_t now = m.MeasureCount(track);
    // Example: 8 measures before and 6 now passes 7 and 9 to ParkSameMeasureLinks.
    if (now < u.measures)
        edit::ParkSameMeasureLinks(m, track, now + 1, u.measures + 1);
}

// ---------------------------------------------------------------- events at the cursor

int InsertStructure(EditorScreens& s, TrackRecord* track, KeyCode key)
{
    Model& m = s.model();
    const MeasureUpkeep upkeep = RecordMeasureBefore(m, track, track->editCursor);
    SeqEvent* e = InsertAtCursor(s, track);
    if (!e)
        return 0;
    // Needed because InsertAtCursor calls TrackEdited only when it inserts, not when it reuses a
    // free event.
    TrackEdited(s, track, track->editCursor);
    switch (key) {
    // The cursor moves past the measure end and links are fixed from there. INSERT mode then opens
    // a new free event.
    case '*':
        *e = MakeEvent(kKindMeasureEnd);
        ++track->editCursor;
        KeepSameMeasureLinks(m, track, upkeep, track->editCursor);
        NextFreeEvent(s, track);
        break;
    case '\\':
        *e = MakeEvent(kKindSameMeasure);
        KeepSameMeasureLinks(m, track, upkeep, track->editCursor + 1);
        // The new reference repeats measure 1, whatever the upkeep moved.
        e = m.EventIfAny(track, track->editCursor);
        e->setWide(1);
        e->setStep(1);
        e->setLink(-1);
        break;
    // Advances like '*' but without link upkeep, since a repeat start makes no measure.
    case '[':
        *e = MakeEvent(kKindRepeatStart);
        ++track->editCursor;
        NextFreeEvent(s, track);
        break;
    case ']':
        *e = MakeEvent(kKindRepeatEnd);
        e->setStep(2);
        break;
    case '^':
        *e = MakeEvent(kKindMusicKey); // C major: no sharps, not minor
        break;
    case '>':
        *e = MakeEvent(kKindKeyIn);
        break;
    default: break;
    }
    m.RecalcTrack(track);
    return 0x401C;
}

// Copies template fields from the current field onward. Field 1 or less takes kind, step, gate and
// velocity; field 2 takes step, gate and velocity; field 3 takes gate and velocity; above that
// only velocity. A free event is cleared and gets all of them. The cursor moves on even when the
// event was neither a note nor free.
int LastDataCopy(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    const int field = s.track.editField;
    if (SeqEvent* e = m.EventIfAny(track, track->editCursor); e && (IsNote(e->kind()) || e->kind() == kKindFree)) {
        const SeqEvent t = m.NoteTemplate(track, kDefaultNotePreset);
        const bool wasFree = e->kind() == kKindFree;
        if (wasFree)
            e->clear();
        e->setVelocity(t.velocity());
        if (field <= 3 || wasFree)
            e->setGate(std::min<uint16_t>(t.gate(), kMaxGate));
        if (field <= 2 || wasFree)
            e->setStep(std::min<uint32_t>(t.step(), kMaxStep));
        if (field <= 1 || wasFree)
            e->setKind(t.kind());
        TrackEdited(s, track, track->editCursor);
    }
    ++track->editCursor;
    NextFreeEvent(s, track);
    m.RecalcTrack(track);
    return 0x401C;
}

// If the cursor is not on a comment, a new one is made from 20 spaces and a zero. The screen is
// redrawn so the line shows before editing starts.
int MemoCommand(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    SeqEvent* e = m.EventIfAny(track, track->editCursor);
    if (!e || e->kind() != kKindComment) {
        e = InsertAtCursor(s, track);
        if (!e)
            return 0;
        *e = MakeEvent(kKindComment);
        std::vector<uint8_t> blanks(kMemoWidth, ' ');
        blanks.push_back(0);
        m.AttachBytes(*e, std::move(blanks));
        TrackEdited(s, track, track->editCursor);
        m.RecalcTrack(track);
        DrawTrackEditScreen(s, kRefreshLines | kRefreshCounters);
    }
    std::string text;
    // The text is read up to its first zero byte.
    if (const std::vector<uint8_t>* bytes = m.AttachedBytes(*e))
        text.assign(bytes->begin(), std::find(bytes->begin(), bytes->end(), 0));
    // The line shows 20 bytes; what lies past them stays as it is.
    std::string head = platform::Cp932Cut(text, kMemoWidth);
    const std::string tail = text.substr(head.size());
    const int row = CursorRow(s, track);
    const KeyCode key = s.ui().EditText(false, kMemoColumn, row, kMemoWidth, head, kLineCursor, kLineCursor,
                                        kEndEscape | kEndEnter | kEndUp | kEndDown);
    // Escape keeps the old bytes. Any other ending key stores the text, but only when it changed.
    if (key != kKeyEscape) {
        e = m.EventIfAny(track, track->editCursor);
        std::string stored = head + tail;
        if (stored != text) {
            std::vector<uint8_t> bytes(stored.begin(), stored.end());
            bytes.push_back(0);
            m.FreeAttached(*e);
            m.AttachBytes(*e, std::move(bytes));
            TrackEdited(s, track, track->editCursor);
        }
    }
    return kRefreshEverything;
}

int TrackExclusiveCommand(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    SeqEvent* e = m.EventIfAny(track, track->editCursor);
    if (!e)
        return kRefreshEverything;
    // The event may have been a measure end or a same-measure event.
    const MeasureUpkeep upkeep = RecordMeasureBefore(m, track, track->editCursor + 1);
    // Only Enter from the exclusive editor counts as an edit; otherwise the track is left as it
    // was.
    if (TrackExclusiveEditor(s.editor, *e) == kKeyEnter) {
        TrackEdited(s, track, track->editCursor);
        KeepSameMeasureLinks(m, track, upkeep, track->editCursor + 1);
        m.RecalcTrack(track);
    }
    return kRefreshEverything;
}

// ---------------------------------------------------------------- note lengths

bool NoteLengthPreset(const Model& m, KeyCode key, int32_t& step, int32_t& gate)
{
    // Plain and shifted keys both pick preset 0-9 by their low byte's distance from F1.
    const bool shifted = key >= ShiftFunctionKey(1) && key <= ShiftFunctionKey(10);
    if (!shifted && !(key >= FunctionKey(1) && key <= FunctionKey(10)))
        return false;
    const int k = (key & 0xFF) - (kKeyF1 & 0xFF);
    const NoteLength& preset = m.setup.noteLengths[k];
    // Preset lengths are converted from their 480-based units to the song's steps.
    int64_t st = m.StepsFrom480(preset.step);
    int64_t gt = m.StepsFrom480(preset.gate);
    // A shifted key makes a rest when playOptions[2] is set. Otherwise presets 1, 3, 5 and 7
    // become double-dotted and the rest triplets: step 240 becomes 280 or 160.
    if (shifted) {
        if (m.setup.playOptions[2] != 0) {
            gt = 0; // a rest of the plain length
        } else if (k == 1 || k == 3 || k == 5 || k == 7) {
            st = st * 7 / 6; // double-dotted
            gt = gt * 7 / 6;
        } else {
            st = st * 2 / 3; // triplet
            gt = gt * 2 / 3;
        }
    }
    // int64 holds the scaled values, and the clamp keeps them in the event's step and gate ranges.
    step = static_cast<int32_t>(std::clamp<int64_t>(st, 0, kMaxStep));
    gate = static_cast<int32_t>(std::clamp<int64_t>(gt, 0, kMaxGate));
    return true;
}

int NoteLengthInput(EditorScreens& s, TrackRecord* track, KeyCode key)
{
    Model& m = s.model();
    int32_t step = 0, gate = 0;
    if (!NoteLengthPreset(m, key, step, gate))
        return 0;
    // The rest test must match the one in NoteLengthPreset, since a rest is stored as velocity 0.
    const bool rest = key >= ShiftFunctionKey(1) && m.setup.playOptions[2] != 0;
    const int32_t cursor = track->editCursor;
    // Walks from note 127 down, inserting one note per held note (table values 1-127). The cursor
    // advances each time, so notes are stored high to low.
    if (s.track.inputMode == 5) {
        // The held notes of the step input, as a chord (no MIDI input here:
        // the table stays empty).
        std::array<uint8_t, 128>& held = m.StepInputTable();
        int32_t last = -1;
        for (int note = 127; note >= 0; --note) {
            const uint8_t v = held[static_cast<size_t>(note)];
            if (v == 0 || v >= 128)
                continue;
            // A failed insert ends the chord, keeping the notes already made.
            if (m.InsertEvents(track, track->editCursor, 1) != 0)
                break;
            SeqEvent& e = *m.EventIfAny(track, track->editCursor);
            e.setKind(static_cast<uint8_t>(note));
            e.setGate(static_cast<uint16_t>(gate));
            e.setVelocity(rest ? 0 : v);
            last = track->editCursor++;
        }
        // Only the last inserted note gets the step.
        if (last >= 0) {
            m.EventIfAny(track, last)->setStep(static_cast<uint32_t>(step));
            TrackEdited(s, track, cursor);
        }
        // The held-note table is emptied after every use.
        m.ClearStepInput();
    } else {
        const SeqEvent* at = m.EventIfAny(track, cursor);
        if (!at || !(IsNote(at->kind()) || at->kind() == kKindFree))
            return 0; // not on a command
        // An event with velocity 0, such as a rest, is first refilled from the last-note template.
        if (at->velocity() == 0)
            FillFromLastNote(s, track);
        // The notes sounding with the cursor's take the gate; the first event
        // that carries time takes the step. The walk stays in the measure.
        for (int32_t i = cursor; i < track->eventCount; ++i) {
            SeqEvent& e = *m.EventIfAny(track, i);
            const uint8_t k = e.kind();
            if (k == kKindMeasureEnd || k == kKindSameMeasure || k == kKindRepeatStart || k == kKindRepeatEnd)
                break;
            if (!IsTimed(k))
                continue;
            if (IsNote(k))
                e.setGate(static_cast<uint16_t>(gate));
            if (e.step() != 0) {
                e.setStep(static_cast<uint32_t>(step));
                break;
            }
        }
        TrackEdited(s, track, cursor);
    }
    // Returns -1 when INSERT mode could not open a new free event and fell back to EDIT.
    ++track->editCursor;
    if (!NextFreeEvent(s, track)) {
        m.RecalcTrack(track);
        return -1;
    }
    m.RecalcTrack(track);
    return 0x401C;
}

// ---------------------------------------------------------------- quick track keys

bool IsQuickTrackKey(KeyCode key) { return DigitRowNumber(key) != 0; }

// ---------------------------------------------------------------- stand-in keys

KeyCode StandInCommand(KeyCode key)
{
    // Maps backquote, tilde and underscore to '@', '^' and '*'; every other key passes through
    // unchanged.
    switch (key) {
    case '`': return '@';
    case '~': return '^';
    case '_': return '*';
    default: return key;
    }
}

// ---------------------------------------------------------------- quick track change

int QuickTrackChange(EditorScreens& s, KeyCode key, const std::function<void(bool)>& waiting)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    const int b = DigitRowNumber(key);
    if (b == 0)
        return 0;
    int result = b;
    // A second key is asked for only when the first is 1-9 and the song has at least 10*b tracks.
    // The first key alone then picks track b.
    if (b <= 9 && m.TrackCount() >= 10 * b) {
        ui.TextInWindow(nullptr, "QUICK TRACK CHANGE", 240, 0, kPromptRow);
        char text[16];
        std::snprintf(text, sizeof text, " TR.=%d", b);
        ui.TextInWindow(nullptr, text, 15, 18, kPromptRow);
        // waiting, when given, is told before and after the wait for the second key.
        if (waiting)
            waiting(true);
        const KeyCode second = ui.KeyWait(24, kPromptRow, 15, ' ');
        if (waiting)
            waiting(false);
        // A digit character or digit-row key 1-9 adds its number, digit-row 10 adds 0, Enter keeps
        // b and any other key gives 0. Example: b = 1 and '5' gives 15, capped to 12 in a 12-track
        // song.
        const int q = DigitRowNumber(second);
        if (second >= '0' && second <= '9')
            result = 10 * b + (second - '0');
        else if (q >= 1 && q <= 9)
            result = 10 * b + q;
        else if (q == 10)
            result = 10 * b;
        else if (second != kKeyEnter)
            result = 0;
        ui.ClearCells(0, kPromptRow, 32);
    }
    return std::min(result, m.TrackCount());
}

// ---------------------------------------------------------------- copy and paste

int CopyCommand(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    TrackEditorState& st = s.track;
    // The prompt starts with the current track (one-based), the cursor's measure as a one-measure
    // range, one copy and no transpose.
    int32_t source = m.currentTrack + 1, top = st.cursorMeasure, end = st.cursorMeasure, times = 1, bias = 0;
    const int answer = CopyPrompt(s.ui(), 0, kPromptRow, source, top, end, times, bias);
    // A cancelled prompt, missing track or failed copy returns 0x4014 with the track unchanged.
    if (answer != kKeyEnter)
        return 0x4014;
    TrackRecord* from = m.TrackByIndex(source - 1);
    if (!from)
        return 0x4014;
    const int32_t first = m.FindMeasureEvent(from, top, 1);
    // The range ends just before the first event of the measure after end.
    const int32_t last = m.FindMeasureEvent(from, end + 1, 1) - 1;
    if (s.edits.CopyToBuffer(from, first, last, false) != edit::EditResult::kDone)
        return 0x4014;
    if (bias != 0)
        s.edits.TransposeBuffer(bias);
    const MeasureUpkeep upkeep = RecordMeasureBefore(m, track, track->editCursor);
    const int32_t at = track->editCursor;
    const int32_t added = s.edits.Paste(track, at, times); // all or nothing: "Off Limit"
    if (added > 0) {
        TrackEdited(s, track, at);
        // The cursor moves past everything pasted before the links are fixed.
        track->editCursor += added;
        KeepSameMeasureLinks(m, track, upkeep, track->editCursor);
    }
    m.RecalcTrack(track);
    return 0x401C;
}

int PasteCommand(EditorScreens& s, TrackRecord* track, int times)
{
    Model& m = s.model();
    const MeasureUpkeep upkeep = RecordMeasureBefore(m, track, track->editCursor);
    s.track.pendingCommand[0] = 'Y';
    const int32_t at = track->editCursor;
    // Each paste goes in at the moved cursor. The first failure stops the loop, and earlier copies
    // stay.
    for (int i = 0; i < times; ++i) {
        const int32_t added = s.edits.Paste(track, track->editCursor);
        if (added <= 0)
            break;
        track->editCursor += added;
    }
    // Upkeep and recalculation happen only if something was pasted.
    if (track->editCursor != at) {
        TrackEdited(s, track, at);
        KeepSameMeasureLinks(m, track, upkeep, track->editCursor);
        m.RecalcTrack(track);
    }
    return 0x401C;
}

// Replaces a same-measure reference with a copy of the measure it finally repeats. The copy leaves
// out free events and always ends with a measure end.
int OpenSameMeasure(EditorScreens& s, TrackRecord* track, int32_t index)
{
    Model& m = s.model();
    const SeqEvent* e = m.EventIfAny(track, index);
    if (!e || e->kind() != kKindSameMeasure)
        return 0;
    // Follow references to references to the measure that holds events.
    int32_t measure = e->refMeasure();
    int32_t first = -1;
    // The hop count is bounded by eventCount + 1, so a cycle of references ends instead of
    // looping.
    for (int32_t hop = 0; hop <= track->eventCount; ++hop) {
        // A reference below measure 1 or a parked one cannot be opened.
        if (measure < 1 || measure >= kParkedMeasure)
            return 0;
        first = m.FindMeasureEvent(track, measure, 1);
        if (first >= track->eventCount)
            return 0;
        const SeqEvent& f = *m.EventIfAny(track, first);
        if (f.kind() != kKindSameMeasure)
            break;
        measure = f.refMeasure();
        first = -1;
    }
    if (first < 0)
        return 0;
    const int32_t last = m.FindMeasureEvent(track, measure + 1, 1) - 1;

    std::vector<SeqEvent> copy;
    for (int32_t i = first; i <= last && i < track->eventCount; ++i) {
        const SeqEvent& c = *m.EventIfAny(track, i);
        if (c.kind() == kKindFree)
            continue;
        SeqEvent dup;
        m.CopyEvent(c, dup);
        copy.push_back(dup);
    }
    if (copy.empty() || copy.back().kind() != kKindMeasureEnd)
        copy.push_back(MakeEvent(kKindMeasureEnd));
    // The reference closed an open measure before it: a measure end does so now.
    const bool closeBefore = index > 0 && m.EventKind(track, index - 1) != kKindMeasureEnd &&
        m.EventKind(track, index - 1) != kKindSameMeasure;
    if (closeBefore)
        copy.insert(copy.begin(), MakeEvent(kKindMeasureEnd));
    // One less than the copy, because the reference itself is overwritten by the first copied
    // event. A 4-event measure plus its end inserts 4.
    const int32_t grow = static_cast<int32_t>(copy.size()) - 1;
    auto dropCopies = [&] {
        for (SeqEvent& c : copy)
            m.FreeAttached(c);
    };
    const MeasureUpkeep upkeep = RecordMeasureBefore(m, track, index + 1);
    // On a failed insert the copies' attached data is released and 0x4014 returned with the track
    // unchanged.
    if (grow > 0 && m.InsertEvents(track, index + 1, grow) != 0) {
        dropCopies();
        return 0x4014;
    }
    for (size_t i = 0; i < copy.size(); ++i)
        *m.EventIfAny(track, index + static_cast<int32_t>(i)) = copy[i];
    TrackEdited(s, track, index);
    // Links are fixed from the event just behind the copy.
    KeepSameMeasureLinks(m, track, upkeep, index + static_cast<int32_t>(copy.size()));
    m.RecalcTrack(track);
    return 29;
}

// ---------------------------------------------------------------- range commands

bool ChooseSecondLetter(EditorScreens& s, char first)
{
    Toolkit& ui = s.ui();
    TrackEditorState& st = s.track;
    const bool exp = first == 'X';
    ui.ClearCells(0, kPromptRow, 32);
    ui.TextInWindow(nullptr, exp ? "EXP/COMP" : "VALUE SET", 224, 0, kPromptRow);
    const KeyCode key = ui.KeyWait(exp ? 8 : 9, kPromptRow, 15, ' ');
    // Keys of 128 and above count as no letter, so function and cursor keys are refused.
    const char letter = key < 128 ? static_cast<char>(std::toupper(key)) : 0;
    const char* letters = exp ? "ACEGMOPSTV" : "EGMNOPTV";
    // EXP/COMP takes one of ACEGMOPSTV and VALUE SET one of EGMNOPTV. Anything else clears
    // pendingCommand to spaces.
    if (letter != 0 && std::strchr(letters, letter)) {
        st.pendingCommand = {first, letter};
        return true;
    }
    st.pendingCommand = {' ', ' '};
    return false;
}

int ExecuteRangeCommand(EditorScreens& s, TrackRecord* track, bool filtered)
{
    Model& m = s.model();
    TrackEditorState& st = s.track;
    // The ends are ordered so a range marked backwards works: start 12 and end 5 run from 5 to 12,
    // and the cursor ends at 5.
    const int32_t a = std::min(st.rangeStart, st.rangeEnd);
    const int32_t b = std::max(st.rangeStart, st.rangeEnd);
    const char letter = st.pendingCommand[1];
    switch (st.pendingCommand[0]) {
    case 'H': s.edits.Erase(track, a, b, filtered); break;
    case 'K': s.edits.Delete(track, a, b, filtered); break;
    case 'Q': QuantizeCommand(s.editor, s.edits, track, a, b); break;
    case 'S': s.edits.CopyToBuffer(track, a, b, filtered); break;
    case 'T': TransposeCommand(s.editor, s.edits, track, a, b); break;
    case 'V': VelocityShiftCommand(s.editor, s.edits, track, a, b); break;
    case 'X': ExpCompCommand(s.editor, s.edits, track, letter, a, b); break;
    case 'Z':
        // The range is not shown as marked while the curve runs.
        st.pendingCommand[0] = 0;
        ValueSetCommand(s.editor, s.edits, s.parameterDialog, TrackEditHooks(s), track, letter, a, b);
        // Afterwards the pending command is cleared to spaces, as ChooseSecondLetter does on
        // refusal.
        st.pendingCommand = {' ', ' '};
        break;
    default: break;
    }
    // Every command ends the same way: cursor at the start of the range, EDIT mode, range cleared
    // to -1 and the track recalculated.
    track->editCursor = std::clamp(a, 0, track->eventCount);
    st.editMode = kModeEdit;
    st.rangeStart = st.rangeEnd = -1;
    m.RecalcTrack(track);
    return 0x401D;
}

} // namespace tonepad
