#include "tonepad/editor/trackedit.h"

#include <algorithm>

#include "tonepad/editor/editcommands.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/fieldedit.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/prompts.h"
#include "tonepad/editor/rhythmgrid.h"
#include "tonepad/editor/tags.h"
#include "tonepad/editor/trackcommands.h"
#include "tonepad/editor/trackhelp.h"

namespace tonepad {

using namespace screen;

namespace {

// Control keys arrive as their ASCII codes, the letter's place in the alphabet (Ctrl+B is 2,
// Ctrl+Y is 25).
constexpr KeyCode kCtrlB = 2, kCtrlC = 3, kCtrlK = 11, kCtrlN = 14, kCtrlT = 20, kCtrlY = 25;

// The grid editor is used only when the screens have one and the track's rhythm flag has its high
// bit set; a null track never uses it.
bool UsesGrid(EditorScreens& s, const TrackRecord* t) { return s.rhythmGrid && t && (t->rhythmFlag & 0x80); }

// Rebuilds the editor from scratch: redraws the header, sets both scroll positions to -1 and puts
// the cursor back on the event at the remembered measure and step, then drops any range and
// returns to EDIT mode.
void Reload(EditorScreens& s)
{
    Model& m = s.model();
    TrackEditorState& st = s.track;
    DrawMainScreen(s, kMainTrackHeader);
    TrackRecord* track = m.TrackByIndex(m.currentTrack);
    if (track) {
        track->displayTop = -1;
        track->cachedTop = -1;
        track->editCursor = m.FindMeasureEvent(track, st.cursorMeasure, st.cursorStep);
    }
    st.rangeStart = st.rangeEnd = -1;
    st.editMode = kModeEdit;
    DrawTrackEditScreen(s, kRefreshEverything);
    st.editField = 0;
}

// Starts marking a range for `command` at the cursor.
void StartRange(EditorScreens& s, TrackRecord* track, char command)
{
    // The range starts as the single event under the cursor; the second command letter is blanked,
    // so callers needing two letters restore it afterwards.
    TrackEditorState& st = s.track;
    st.editMode = kModeRange;
    st.pendingCommand = {command, ' '};
    st.rangeStart = st.rangeEnd = track->editCursor;
}

// The quick track change moved the editor to track `number` (from 1).
void SwitchTrack(EditorScreens& s, TrackRecord* track, int number)
{
    // INSERT mode is left on the old track first, so its free slot is dropped before the editor
    // moves away. The new track's cursor goes to the same measure and step, and that event is put
    // at the top of the view.
    Model& m = s.model();
    TrackEditorState& st = s.track;
    LeaveInsert(s, track);
    m.currentTrack = number - 1;
    DrawMainScreen(s, kMainTrackHeader);
    if (TrackRecord* t = m.TrackByIndex(m.currentTrack)) {
        t->editCursor = m.FindMeasureEvent(t, st.cursorMeasure, st.cursorStep);
        t->displayTop = t->editCursor;
        t->cachedTop = -1;
    }
    st.rangeStart = st.rangeEnd = -1;
    st.editMode = kModeEdit;
    st.editField = 0;
    DrawTrackEditScreen(s, kRefreshEverything);
}

// Space in RANGE mode: the range reaches to the last event of a measure (9999:
// the track's last event) and the command runs at once.
int RangeToMeasure(EditorScreens& s, TrackRecord* track)
{
    // The prompt's column follows the pending command's letter: 26 for X, 15 for Z and 10 for the
    // rest.
    Model& m = s.model();
    TrackEditorState& st = s.track;
    const int column = st.pendingCommand[0] == 'X' ? 26 : st.pendingCommand[0] == 'Z' ? 15 : 10;
    int32_t measure = 9999;
    if (MeasStepPrompt(s.ui(), column, 2, measure, nullptr) == kKeyEnter) {
        // The range ends on the event just before the first one of the next measure. For example,
        // measure 3 gives FindMeasureEvent(track, 4, 1) - 1, the last event of measure 3; 9999 or
        // more gives the track's last event.
        int32_t last = measure >= 9999 ? track->eventCount - 1 : m.FindMeasureEvent(track, measure + 1, 1) - 1;
        // The clamp keeps the index inside the track, and at 0 for an empty one.
        last = std::clamp(last, 0, std::max(0, track->eventCount - 1));
        track->editCursor = last;
        // A measure above the range moves its start; any other moves its end.
        if (last < st.rangeStart)
            st.rangeStart = last;
        else
            st.rangeEnd = last;
        // The pushed-back Enter makes the next pass run the command on the range at once.
        s.ui().UngetKey(kKeyEnter);
    }
    return 21;
}

} // namespace

void LeaveInsert(EditorScreens& s, TrackRecord* track)
{
    // Does nothing outside INSERT mode or without a track.
    TrackEditorState& st = s.track;
    if (st.editMode != kModeInsert || !track)
        return;
    // The free slot INSERT mode kept at the cursor goes, and the cursor steps back onto the event
    // before it (never below 0).
    DropFreeAtCursor(s, track);
    track->editCursor = std::max(0, track->editCursor - 1);
    st.editMode = kModeEdit;
    if (track->eventCount > 0 && UsesGrid(s, track)) {
        track->displayTop = track->editCursor;
        track->cachedTop = -1;
    }
    // Draws at once, so callers that only leave INSERT mode can return 0.
    DrawTrackEditScreen(s, 0x400D);
}

int MoveCursorUp(EditorScreens& s, TrackRecord* track, int n)
{
    TrackEditorState& st = s.track;
    // In INSERT mode Up only ends the insert; the cursor does not move further.
    if (st.editMode == kModeInsert) {
        LeaveInsert(s, track);
        return 0;
    }
    // Stops at the first event. In RANGE mode a move above the range's start extends the start;
    // any other move pulls the end back.
    for (int i = 0; i < n && track->editCursor > 0; ++i) {
        --track->editCursor;
        if (st.editMode == kModeRange) {
            if (track->editCursor < st.rangeStart)
                st.rangeStart = track->editCursor;
            else
                st.rangeEnd = track->editCursor;
        }
    }
    return 0x4014;
}

int MoveCursorDown(EditorScreens& s, TrackRecord* track, int n)
{
    TrackEditorState& st = s.track;
    Model& m = s.model();
    int flags = 0x4014;
    if (st.editMode == kModeEdit) {
        track->editCursor += n;
        // Moving past the last event enters INSERT mode on the slot one past the end while the
        // track has room; a full track keeps the cursor on its last event.
        if (track->editCursor >= track->eventCount) {
            if (track->eventCount < kMaxTrackEvents) {
                // The refresh adds the free event there.
                track->editCursor = track->eventCount;
                st.editMode = kModeInsert;
                st.editField = 0;
                flags |= kRefreshModeLine;
            } else {
                track->editCursor = track->eventCount - 1;
            }
        }
    } else if (st.editMode == kModeRange) {
        // In RANGE mode the cursor stops at the last event, and each step sets the range's end.
        for (int i = 0; i < n && track->editCursor < track->eventCount - 1; ++i) {
            ++track->editCursor;
            st.rangeEnd = track->editCursor;
        }
    } else if (st.editMode == kModeInsert) {
        const SeqEvent* e = m.EventIfAny(track, track->editCursor);
        // INSERT mode moves on only once the cursor's event has been filled in (it is no longer
        // free). A new free event then goes in after it; if it cannot be inserted the editor falls
        // back to EDIT mode. A still-free event keeps the cursor where it is.
        if (!e || e->kind() != kKindFree) {
            if (m.InsertEvents(track, track->editCursor + 1, 1) == 0) {
                ++track->editCursor;
                TrackEdited(s, track, track->editCursor);
                st.editField = 0;
            } else {
                st.editMode = kModeEdit;
                flags |= kRefreshModeLine;
            }
        }
    }
    return flags;
}

int TrackEditLoop(EditorScreens& s, int32_t measure, int32_t step)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TrackEditorState& st = s.track;
    // Starting in RELOAD mode makes the first pass build the screen.
    st.editMode = kModeReload;
    st.cursorMeasure = measure;
    st.cursorStep = step;
    st.pendingCommand = {' ', ' '};
    // H turns it on: the erase, delete and copy of the range then go through
    // the erase filter.
    bool filtered = false;
    for (;;) {
        if (st.editMode == kModeReload) {
            Reload(s);
            // A reload forgets the erase filter; only H sets it.
            filtered = false;
        }
        TrackRecord* track = m.TrackByIndex(m.currentTrack);
        if (!track)
            return 0;

        KeyCode key;
        bool fieldMoved = false;
        if (UsesGrid(s, track)) {
            key = RhythmTrackEditor(s, track);
        } else {
            key = EditEventField(s, track, st.editField);
            // Right out of the NOTE column (the note-name entry ends with it)
            // lands on K#.
            const SeqEvent* e = m.EventIfAny(track, track->editCursor);
            if (key == kKeyRight && e && NormaliseField(*e, st.editField, 0) == 0) {
                st.editField = 1;
                fieldMoved = true;
            }
        }
        // The track is looked up again, since the key editors may have changed it or the current
        // track.
        track = m.TrackByIndex(m.currentTrack);
        if (!track)
            return 0;
        // Only ASCII lower-case letters are raised; special key codes at 128 and above are left
        // alone.
        if (key < 128 && key >= 'a' && key <= 'z')
            key = static_cast<KeyCode>(key - 'a' + 'A');
        key = StandInCommand(key);
        int n = 1;
        if (key == ',') {
            key = kKeyUp;
            n = 10;
        } else if (key == '.') {
            key = kKeyDown;
            n = 10;
        }

        int refresh = 0;
        if (st.editMode != kModeEdit) {
            // Insert and Delete are ignored outside EDIT mode, with no redraw.
            if (key == kKeyInsert || key == kKeyDelete)
                continue;
            if (st.editMode == kModeInsert && key == kKeyEnter)
                key = kKeyDown;
        } else {
            // In EDIT mode these start their range, and I is Insert.
            if (key == kCtrlK) {
                StartRange(s, track, 'K');
                filtered = false;
                // Unlike K, Ctrl+K deletes the cursor's single event straight away.
                ui.UngetKey(kKeyEnter); // the delete runs at the next key
                continue;
            }
            if (key == 'H') {
                // The filtered range starts only when the filter prompt ends with Enter; the
                // screen is redrawn either way.
                if (EraseFilterCommand(s.editor, s.edits) == kKeyEnter) {
                    StartRange(s, track, 'H');
                    filtered = true;
                }
                DrawTrackEditScreen(s, 29); // with row 2: the range's name
                continue;
            }
            if (key == 'K' || key == kKeyDelete) {
                StartRange(s, track, 'K');
                filtered = false;
                DrawTrackEditScreen(s, 29);
                continue;
            }
            if (key == 'I')
                key = kKeyInsert;
            if (key == kKeyEnter)
                key = kKeyDown;
        }

        switch (key) {
        case kKeyUp: refresh = MoveCursorUp(s, track, n); break;
        case kKeyDown: refresh = MoveCursorDown(s, track, n); break;
        case kKeyLeft:
            if (const SeqEvent* e = m.EventIfAny(track, track->editCursor))
                st.editField = NormaliseField(*e, NormaliseField(*e, st.editField, 0) - 1, -1);
            if (st.editField == kNoField)
                st.editField = 0;
            refresh = kRefreshLines;
            break;
        case kKeyRight:
            // When the field editor already moved to K#, the field is not moved a second time.
            if (const SeqEvent* e = m.EventIfAny(track, track->editCursor); e && !fieldMoved)
                st.editField = NormaliseField(*e, NormaliseField(*e, st.editField, 0) + 1, 1);
            if (st.editField == kNoField)
                st.editField = 0;
            // The track is recalculated so the field just left takes effect on the screen.
            m.RecalcTrack(track);
            refresh = UsesGrid(s, track) ? 0x401C : 0x4014;
            break;
        case kCtrlB:
        case kKeyUp + kKeyShift:
            LeaveInsert(s, track);
            // Goes to the first event of the previous measure; from measure 1 the cursor goes to
            // event 0.
            track->editCursor = st.cursorMeasure - 1 < 1 ? 0 : m.FindMeasureEvent(track, st.cursorMeasure - 1, 1);
            refresh = 20;
            if (UsesGrid(s, track)) {
                track->displayTop = track->editCursor;
                refresh = 28;
            }
            break;
        case kCtrlN:
        case kKeyDown + kKeyShift:
            // In INSERT mode the next-measure jump is ignored.
            if (st.editMode != kModeInsert) {
                track->editCursor = m.FindMeasureEvent(track, st.cursorMeasure + 1, 1);
                refresh = 20;
                if (UsesGrid(s, track)) {
                    track->displayTop = track->editCursor;
                    refresh = 28;
                }
            }
            break;
        case kCtrlT:
            LeaveInsert(s, track);
            track->editCursor = m.FindMeasureEvent(track, st.cursorMeasure, 1);
            refresh = 20;
            break;
        case kCtrlC:
            if (st.editMode != kModeInsert) {
                for (int32_t i = track->editCursor + 1; i < track->eventCount; ++i) {
                    const uint8_t k = m.EventKind(track, i);
                    // Goes to the next event whose kind is 128 to 239; without one the cursor
                    // stays.
                    if (k >= 128 && k <= 239) {
                        track->editCursor = i;
                        break;
                    }
                }
                refresh = 20;
            }
            break;
        case kKeyInsert:
            // The new event goes in before the cursor's event. INSERT mode starts only if it was
            // inserted, but the screen and counters are redrawn either way.
            if (m.InsertEvents(track, track->editCursor, 1) == 0) {
                TrackEdited(s, track, track->editCursor);
                st.editMode = kModeInsert;
                st.editField = 0;
            }
            refresh = 29 | kRefreshCounters;
            break;
        case 'Q':
        case 'S':
        case 'T':
        case 'V':
            if (st.editMode == kModeEdit) {
                StartRange(s, track, static_cast<char>(key));
                refresh = 29;
            }
            break;
        case 'X':
        case 'Z':
            if (st.editMode == kModeEdit) {
                if (ChooseSecondLetter(s, static_cast<char>(key))) {
                    // StartRange blanks the second letter ChooseSecondLetter set, so both letters
                    // are kept and put back.
                    const std::array<char, 2> command = st.pendingCommand;
                    StartRange(s, track, command[0]);
                    st.pendingCommand = command;
                }
                refresh = 29;
            }
            break;
        case kKeyEnter:
            if (st.editMode == kModeRange)
                refresh = ExecuteRangeCommand(s, track, filtered);
            break;
        case kKeySpace:
            if (st.editMode == kModeRange)
                refresh = RangeToMeasure(s, track);
            break;
        case kKeyEscape: {
            // After leaving INSERT mode the mode is EDIT, so Escape there also reaches the measure
            // prompt.
            LeaveInsert(s, track);
            if (st.editMode == kModeRange) {
                st.editMode = kModeEdit;
                st.rangeStart = st.rangeEnd = -1;
                m.RecalcTrack(track);
                refresh = 29;
                break;
            }
            int32_t tm = st.cursorMeasure, ts = st.cursorStep;
            // Cancelling the prompt leaves the editor.
            if (MeasStepPrompt(ui, 0, 2, tm, &ts) != kKeyEnter)
                return 0;
            track->editCursor = m.FindMeasureEvent(track, tm, ts);
            if (UsesGrid(s, track))
                track->displayTop = track->editCursor;
            refresh = kRefreshEverything;
            break;
        }
        case kKeyHome:
            LeaveInsert(s, track);
            SetTag(s, m.currentTrack, st.cursorMeasure, st.cursorStep);
            refresh = 30;
            break;
        case kKeyShiftHome: {
            LeaveInsert(s, track);
            int32_t t = m.currentTrack, tm = st.cursorMeasure, ts = st.cursorStep;
            // Only a jump that returns 13 with a track the song has moves the editor; RELOAD mode
            // then redraws on the next pass, and anything else just redraws.
            if (JumpToTag(s, t, tm, ts) == 13 && t < m.TrackCount()) {
                m.currentTrack = t;
                st.cursorMeasure = tm;
                st.cursorStep = ts;
                st.editMode = kModeReload;
            } else {
                refresh = 30;
            }
            break;
        }
        case kKeyTab: {
            // The chord needs room for five more notes.
            if (track->eventCount + 5 > kMaxTrackEvents) {
                m.ShowNotice("Off Limit");
                break;
            }
            // A free event first becomes the default note, so the chord has a note to build on;
            // the cursor then moves past the notes the chord added.
            if (m.EventKind(track, track->editCursor) == kKindFree)
                FillFromLastNote(s, track);
            int32_t added = 0;
            ChordCommand(s.editor, s.edits, TrackEditHooks(s), track, track->editCursor, &added);
            track->editCursor += added;
            refresh = 0x401C;
            break;
        }
        case '*':
        case '\\':
        case '[':
        case ']':
        case '^':
        case '>': refresh = InsertStructure(s, track, key); break;
        case '@': refresh = MemoCommand(s, track); break;
        case '|': refresh = TrackExclusiveCommand(s, track); break;
        case ':': refresh = LastDataCopy(s, track); break;
        case '=':
            // The input mode cycles through 0 to 5, and any step input in progress is dropped.
            st.inputMode = (st.inputMode + 1) % 6;
            m.ClearStepInput();
            refresh = kRefreshModeLine;
            break;
        case '/': refresh = 0x401C; break;
        case 'W': refresh = 29; break;
        case '?':
        case kKeyEnd:
            // On a PROGRAM event: the tone browser; on any other: the help.
            if (m.EventKind(track, track->editCursor) == kKindProgram)
                ToneBrowser(s, track, track->editCursor);
            else
                TrackEditHelp(s);
            refresh = kRefreshEverything;
            break;
        case 'J':
        case 'M':
        case 'P': break; // TRACK PLAY, MEAS PLAY and POINT PLAY are not offered
        case 'N': {
            LeaveInsert(s, track);
            // The rhythm flag is set to 0x80 or 0, not toggled bit by bit, so any other bits it
            // held are lost.
            track->rhythmFlag = track->rhythmFlag & 0x80 ? 0 : 0x80;
            if (track->rhythmFlag & 0x80) {
                track->displayTop = track->editCursor;
            } else {
                // The grid's window goes: the event lines and the staff view
                // take its place.
                TextScreen& screen = s.screen();
                // Clears the grid's area from row 3 down to the row above the last one.
                screen.FillCells(0, 0, 3, screen.Columns() - 1, screen.Rows() - 2);
            }
            track->cachedTop = -1;
            refresh = 30;
            break;
        }
        case 'O': refresh = OpenSameMeasure(s, track, track->editCursor); break;
        case 'R': refresh = CopyCommand(s, track); break;
        case 'Y':
        case 'L': refresh = PasteCommand(s, track, n); break;
        case kCtrlY:
            LeaveInsert(s, track);
            // The undo forgets its span only when the merge took place.
            if (s.edits.MergePaste(track, track->editCursor) == edit::EditResult::kDone)
                TrackEdited(s, track, track->editCursor);
            refresh = 0x401C;
            break;
        case 'U':
            LeaveInsert(s, track);
            UndoCommand(s.editor, s.edits);
            refresh = 0x401C;
            break;
        default: {
            // Note-length keys are tried first. A result of 0 means the key was not one, and the
            // quick track change is tried next.
            const int r = NoteLengthInput(s, track, key);
            if (r < 0)
                return 0; // INSERT mode found the track full
            if (r > 0) {
                refresh = r;
            } else if (const int t = QuickTrackChange(s, key); t >= 1) {
                SwitchTrack(s, track, t);
                filtered = false;
            } else if (IsQuickTrackKey(key)) {
                refresh = kRefreshModeLine; // row 2 as it was
            }
            break;
        }
        }
        // Nothing is drawn while a reload is pending, since Reload redraws everything on the next
        // pass.
        if (refresh != 0 && st.editMode != kModeReload)
            DrawTrackEditScreen(s, refresh);
    }
}

} // namespace tonepad
