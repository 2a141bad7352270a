#include "tonepad/editor/trackedit.h"

#include <algorithm>

#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/prompts.h"
#include "tonepad/editor/tags.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr KeyCode kCtrlB = 2, kCtrlC = 3, kCtrlN = 14, kCtrlT = 20;

// The row and text of the cursor's line (its NOTE column).
void WaitCell(EditorScreens& s, const TrackRecord* track, int& column, int& row, char& shown)
{
    column = 10;
    row = std::clamp(track->editCursor - track->displayTop, 0, EventRows(s.screen()) - 1) + 4;
    const std::string text = s.screen().cells().Text(column, row, 1);
    shown = text.empty() ? ' ' : text[0];
}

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

} // namespace

void LeaveInsert(EditorScreens& s, TrackRecord* track)
{
    TrackEditorState& st = s.track;
    Model& m = s.model();
    if (st.editMode != kModeInsert || !track)
        return;
    const SeqEvent* e = m.EventIfAny(track, track->editCursor);
    if (e && e->kind() == kKindFree) {
        m.DeleteEvents(track, track->editCursor, 1);
        m.RecalcTrack(track);
    }
    track->editCursor = std::max(0, track->editCursor - 1);
    st.editMode = kModeEdit;
    if (track->eventCount > 0 && (track->rhythmFlag & 0x80) && s.rhythmGrid) {
        track->displayTop = track->editCursor;
        track->cachedTop = -1;
    }
    DrawTrackEditScreen(s, 0x400D);
}

int MoveCursorUp(EditorScreens& s, TrackRecord* track, int n)
{
    TrackEditorState& st = s.track;
    if (st.editMode == kModeInsert) {
        LeaveInsert(s, track);
        return 0;
    }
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
        for (int i = 0; i < n && track->editCursor < track->eventCount - 1; ++i) {
            ++track->editCursor;
            st.rangeEnd = track->editCursor;
        }
    } else if (st.editMode == kModeInsert) {
        const SeqEvent* e = m.EventIfAny(track, track->editCursor);
        if (!e || e->kind() != kKindFree) {
            if (m.InsertEvents(track, track->editCursor + 1, 1) == 0) {
                ++track->editCursor;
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
    st.editMode = kModeReload;
    st.cursorMeasure = measure;
    st.cursorStep = step;
    st.pendingCommand = {' ', ' '};
    for (;;) {
        if (st.editMode == kModeReload)
            Reload(s);
        TrackRecord* track = m.TrackByIndex(m.currentTrack);
        if (!track)
            return 0;
        int column = 10, row = 4;
        char shown = ' ';
        WaitCell(s, track, column, row, shown);
        KeyCode key = ui.KeyWait(column, row, kLineCursor, shown);
        int n = 1;
        if (key == ',') {
            key = kKeyUp;
            n = 10;
        } else if (key == '.') {
            key = kKeyDown;
            n = 10;
        }
        if (key == kKeyEnter && st.editMode != kModeRange)
            key = kKeyDown;

        int refresh = 0;
        switch (key) {
        case kKeyUp: refresh = MoveCursorUp(s, track, n); break;
        case kKeyDown: refresh = MoveCursorDown(s, track, n); break;
        case kCtrlB:
        case kKeyUp + kKeyShift:
            LeaveInsert(s, track);
            track->editCursor = st.cursorMeasure - 1 < 1 ? 0 : m.FindMeasureEvent(track, st.cursorMeasure - 1, 1);
            refresh = 20;
            break;
        case kCtrlN:
        case kKeyDown + kKeyShift:
            if (st.editMode != kModeInsert) {
                track->editCursor = m.FindMeasureEvent(track, st.cursorMeasure + 1, 1);
                refresh = 20;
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
                    if (k >= 128 && k <= 239) {
                        track->editCursor = i;
                        break;
                    }
                }
                refresh = 20;
            }
            break;
        case kKeyHome:
            LeaveInsert(s, track);
            SetTag(s, m.currentTrack, st.cursorMeasure, st.cursorStep);
            refresh = 30;
            break;
        case kKeyShiftHome: {
            LeaveInsert(s, track);
            int32_t t = m.currentTrack, tm = st.cursorMeasure, ts = st.cursorStep;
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
        case '?':
        case kKeyEnd:
            // On a PROGRAM event: the tone browser.
            if (m.EventKind(track, track->editCursor) == kKindProgram) {
                ToneBrowser(s, track, track->editCursor);
                refresh = kRefreshEverything;
            }
            break;
        case '/': refresh = 0x401C; break;
        case 'W': refresh = 29; break;
        case kKeyEscape: {
            LeaveInsert(s, track);
            int32_t tm = st.cursorMeasure, ts = st.cursorStep;
            if (MeasStepPrompt(ui, 0, 2, tm, &ts) != kKeyEnter)
                return 0;
            track->editCursor = m.FindMeasureEvent(track, tm, ts);
            refresh = kRefreshEverything;
            break;
        }
        default: break;
        }
        if (refresh != 0 && st.editMode != kModeReload)
            DrawTrackEditScreen(s, refresh);
    }
}

} // namespace tonepad
