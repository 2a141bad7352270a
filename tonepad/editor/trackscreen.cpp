/*
 * Draws the track editor's screen and runs the menu that opens it. DrawTrackEditScreen takes
 * refresh flags and draws only those parts: the mode and location rows, the header, the event list
 * (or the grid on a grid rhythm track), the staff, the counters and the key bar. It also keeps the
 * cursor on an event, scrolls the list, and stores the cursor's shown measure, step and tick,
 * which DrawRow2 and the menu read. Each list row keeps its last text and attribute, so the row is
 * written again only when one of them changes.
 */
#include "tonepad/editor/trackscreen.h"

#include <algorithm>
#include <cstring>

#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/editor/recordscreen.h"
#include "tonepad/editor/trackedit.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr const char* kHeaderLine = "MEAS STEP:NOTE K#   ST   GT VEL ";
constexpr Attribute kHeaderAttr = 160;
constexpr Attribute kModeAttr = 224;
constexpr Attribute kCounterAttr = 271;

// The grid is used only when a grid drawer is set and the track's rhythmFlag has its top bit set.
bool UsesGrid(EditorScreens& s, const TrackRecord* t) { return s.rhythmGrid && t && (t->rhythmFlag & 0x80); }

void DrawRow2(EditorScreens& s, const TrackRecord* track)
{
    Toolkit& ui = s.ui();
    TrackEditorState& st = s.track;
    if (st.editMode == kModeRange) {
        Attribute attr = 176;
        const std::string name = PendingCommandName(st.pendingCommand, &attr);
        ui.TextInWindow(nullptr, name, attr, 0, 2);
        return;
    }
    if (s.Playing() || s.model().settings.staffOptions[kStaffLocation] == 0)
        return;
    // timeBase is floored at 1 so no division is by zero. With timeBase 48 and tick 100 the line
    // reads 3/4/44/100.
    const int32_t b = std::max<int32_t>(1, s.model().song.timeBase);
    const int32_t t = st.cursorTick;
    ui.TextInWindow(nullptr,
                    Format(" LOCATION:%3d/%3d/%4d/%7ld", t / b + 1, t % b, b - t % b, static_cast<long>(t)), 15, 0,
                    2);
    if (track)
        ui.TextInWindow(nullptr, std::string(track->memo, strnlen(track->memo, 36)), 15, 45, 2);
}

} // namespace

// Rows 0 to 3 and the last row are kept for other lines, and events are drawn from row 4. With 25
// rows that leaves 20 event lines, on rows 4 to 23.
int EventRows(const TextScreen& screen) { return std::max(1, screen.Rows() - 5); }

const char* InputModeName(int mode)
{
    static const char* const kNames[6] = {"          ", "SOUND 1   ", "SOUND 2   ",
                                          "MIDI(Mono)", "MIDI(Poly)", "MIDI(fkey)"};
    // Modes outside the table are clamped to its ends; every name is ten characters wide, so the
    // mode line keeps one width.
    return kNames[std::clamp(mode, 0, 5)];
}

std::string PendingCommandName(const std::array<char, 2>& c, Attribute* attr)
{
    // The attribute is 176 unless the command is K (192); an unknown letter gives an empty name.
    if (attr)
        *attr = 176;
    switch (c[0]) {
    case 'K':
        if (attr)
            *attr = 192;
        return " DELETE ";
    case 'H': return "ERASE";
    case 'Q': return "QUANTIZE";
    case 'T': return "TRANSPOSE";
    case 'V': return "VEL SHIFT";
    case 'X':
        switch (c[1]) {
        case 'A': return "AFTER TOUCH(CH.) EXP/COMP";
        case 'C': return "CONTROL CHANGE   EXP/COMP";
        case 'E': return "EXPRESSION       EXP/COMP";
        case 'G': return "GT               EXP/COMP";
        case 'M': return "MODULATION       EXP/COMP";
        case 'O': return "VOLUME           EXP/COMP";
        case 'P': return "PITCH            EXP/COMP";
        case 'S': return "ST               EXP/COMP";
        case 'T': return "TEMPO            EXP/COMP";
        case 'V': return "VEL              EXP/COMP";
        default: return "";
        }
    case 'Z':
        switch (c[1]) {
        case 'E': return "EXPRESSION SET";
        case 'G': return "GT  SET";
        case 'M': return "MODULATION SET";
        case 'N': return "PANPOT     SET";
        case 'O': return "VOLUME     SET";
        case 'P': return "PITCH BEND SET";
        case 'T': return "TEMPO      SET";
        case 'V': return "VEL SET";
        default: return "";
        }
    default: return "";
    }
}

void DrawChannelHeader(EditorScreens& s, int trackIndex)
{
    Toolkit& ui = s.ui();
    ui.ClearCells(0, 2, s.screen().Columns());
    static const char* const kLabels[10] = {"Ch", "Bk", "Pg", "Pb", "Pd", "Md", "Vo", "Ep", "Pn", "Memo"};
    // Labels are 5 columns apart, so "Memo" starts at 45 and the memo text at 49.
    for (int i = 0; i < 10; ++i)
        ui.TextInWindow(nullptr, kLabels[i], 176, 5 * i, 2);
    if (const TrackRecord* t = s.model().TrackByIndex(trackIndex))
        ui.TextInWindow(nullptr, std::string(t->memo, strnlen(t->memo, 36)), 15, 49, 2);
}

void DrawTrackEditScreen(EditorScreens& s, int flags)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TextScreen& screen = s.screen();
    TrackEditorState& st = s.track;
    TrackRecord* track = m.TrackByIndex(m.currentTrack);
    if (!track)
        return;
    const bool playing = s.Playing();
    const int rows = EventRows(screen);
    bool allChanged = (flags & kRefreshAllLines) != 0;
    // A change in screen height resizes the line cache and forces every row to be written again.
    if (static_cast<int>(st.lines.size()) != rows) {
        st.lines.assign(static_cast<size_t>(rows), TrackEditorState::Line{});
        allChanged = true;
    }

    // The cursor stays on an event; past the end a free event is added.
    int32_t cursor = std::max(0, track->editCursor);
    // There are three cases. In range mode the cursor is pinned to the last event. Otherwise a
    // free event is appended and EDIT becomes INSERT, or, if the track is full or the insert
    // fails, INSERT falls back to EDIT. The final max keeps the cursor at 0 on an empty track,
    // where eventCount - 1 is -1.
    if (cursor >= track->eventCount) {
        if (st.editMode == kModeRange) {
            cursor = track->eventCount - 1;
        } else if (track->eventCount < kMaxTrackEvents && m.InsertEvents(track, track->eventCount, 1) == 0) {
            cursor = track->eventCount - 1;
            if (st.editMode == kModeEdit) {
                st.editMode = kModeInsert;
                flags |= kRefreshModeLine;
            }
            st.editField = 0;
            allChanged = true;
        } else {
            if (st.editMode == kModeInsert) {
                st.editMode = kModeEdit;
                flags |= kRefreshModeLine;
            }
            cursor = track->eventCount - 1;
        }
        cursor = std::max(0, cursor);
    }
    track->editCursor = cursor;

    const bool grid = UsesGrid(s, track);
    if (!grid) {
        // The cursor is centred when it leaves the view: with 20 rows and the cursor on event 50,
        // the top becomes 40. The top is never below 0, and this step is skipped in grid mode.
        if (cursor < track->displayTop || cursor >= track->displayTop + rows) {
            track->displayTop = cursor - rows / 2;
            allChanged = true;
        }
        if (track->displayTop < 0) {
            track->displayTop = 0;
            allChanged = true;
        }
    }
    // In grid mode the list flags map onto grid flags and the staff is dropped; otherwise the grid
    // flags are cleared so the grid is never drawn.
    if (grid) {
        flags &= ~kRefreshStaff;
        if (flags & kRefreshHeader)
            flags |= kRefreshGridFrame;
        if (flags & kRefreshLines)
            flags |= kRefreshGridLines;
        if (flags & kRefreshAllLines)
            flags |= kRefreshGridLines | kRefreshGridAll;
    } else {
        flags &= ~(kRefreshGridFrame | kRefreshGridLines | kRefreshGridAll);
    }

    if (flags & kRefreshModeLine) {
        if (!playing)
            ui.ClearCells(0, 2, screen.Columns());
        if (playing)
            ui.TextInWindow(nullptr, "        PLAY       ", kModeAttr, 0, 1);
        else if (st.editMode == kModeRange && st.pendingCommand[0] == 'S')
            ui.TextInWindow(nullptr, "#       SAVE      #", 192, 0, 1);
        else
            ui.TextInWindow(nullptr,
                            std::string(st.editMode == kModeInsert ? "  INSERT " : "  EDIT   ") +
                                InputModeName(st.inputMode),
                            kModeAttr, 0, 1);
        if (!playing)
            DrawRow2(s, track);
    }
    if (flags & (kRefreshHeader | kRefreshGridFrame)) {
        if (!grid)
            ui.TextInWindow(nullptr, kHeaderLine, kHeaderAttr, 0, 3);
        if (playing)
            DrawChannelHeader(s, m.currentTrack);
    }
    if ((flags & kRefreshChannels) && playing)
        DrawChannelHeader(s, m.currentTrack);

    // The position of the top line, cached with the track.
    if (track->displayTop != track->cachedTop) {
        const EventPosition top = EventPosition::At(m, track, track->displayTop);
        track->cachedTop = track->displayTop;
        track->cachedMeasure = top.measure;
        track->cachedStep = top.step;
        track->cachedTick = top.tick;
    }

    if ((flags & kRefreshLines) && !grid) {
        EventPosition top;
        top.index = track->cachedTop;
        top.measure = track->cachedMeasure;
        top.step = track->cachedStep;
        top.tick = track->cachedTick;
        const EventPosition atCursor = EventPosition::At(m, track, cursor, &top).Shown(m, track);
        // The stored position feeds the LOCATION line, the same-time highlight and the menu, which
        // reopens the editor at that place.
        st.cursorMeasure = atCursor.measure;
        st.cursorStep = atCursor.step;
        st.cursorTick = atCursor.tick;
        if (st.editMode != kModeRange && !playing) {
            ui.ClearCells(0, 2, screen.Columns());
            DrawRow2(s, track);
        }
        EventPosition walk = top;
        int32_t prevMeasure = 0, prevStep = 0;
        for (int i = 0; i < rows; ++i) {
            const int32_t e = track->displayTop + i;
            TrackEditorState::Line& line = st.lines[static_cast<size_t>(i)];
            const EventPosition shown = walk.Shown(m, track);
            // Every line is formatted again (edits change them), and drawn
            // again only when its text changed.
            std::string text;
            if (e < track->eventCount) {
                int32_t measure = 0, step = 0;
                const bool first = i == 0;
                // A line shows its measure only on the cursor line, the first line or when the
                // measure changes; its step also shows when the step changes; otherwise 0 is
                // passed. Events at 3:0, 3:0 and 3:24 show 3 and 0, then nothing, then only step
                // 24.
                if (e == cursor || first || shown.measure != prevMeasure)
                    measure = shown.measure;
                if (e == cursor || first || shown.measure != prevMeasure || shown.step != prevStep)
                    step = shown.step;
                text = FormatEventLine(m, *m.EventIfAny(track, e), measure, step);
            } else {
                text.assign(kEventLineWidth, ' ');
            }
            if (allChanged || text != line.text) {
                line.text = std::move(text);
                line.dirty = true;
            }
            // Highlight order: a marked range beats the cursor, and the cursor beats events at the
            // cursor's measure and step.
            Attribute attr = kLineOther;
            if (e >= st.rangeStart && e <= st.rangeEnd && st.rangeStart >= 0 && st.pendingCommand[0] != 0)
                attr = kLineRange;
            else if (e == cursor)
                attr = playing ? kLineCursorPlaying : kLineCursor;
            else if (e < track->eventCount && shown.measure == st.cursorMeasure && shown.step == st.cursorStep)
                attr = kLineSameTime;
            if (attr != line.attr)
                line.dirty = true;
            line.attr = attr;
            if (line.dirty) {
                ui.TextInWindow(nullptr, line.text, line.attr, 0, i + 4);
                line.dirty = false;
            }
            prevMeasure = shown.measure;
            prevStep = shown.step;
            // walk stops at the last event, so the rows after it stay blank.
            if (e < track->eventCount)
                walk.Advance(m, track);
        }
    }

    if (grid && (flags & (kRefreshGridFrame | kRefreshGridLines | kRefreshGridAll)))
        s.rhythmGrid(s, flags & (kRefreshGridFrame | kRefreshGridLines | kRefreshGridAll));

    if (flags & kRefreshStaff) {
        s.staff.SetView(s.staff.DefaultView());
        s.staff.Redraw(StaffView::kPassage, playing);
        s.staff.ToScreen();
    }
    if (flags & kRefreshCounters) {
        // Free event slots go at column 59 and used events at column 72, both on row 1.
        ui.TextInWindow(nullptr, Format("%6ld ", static_cast<long>(kMaxTrackEvents - track->eventCount)), kCounterAttr,
                        59, 1);
        ui.TextInWindow(nullptr, Format("%6ld ", static_cast<long>(track->eventCount)), kCounterAttr, 72, 1);
    }
    if (flags & kRefreshKeyBar) {
        const int last = screen.Rows() - 1;
        screen.FillCells(0, 0, last, screen.Columns() - 1, last);
        for (int e = 60; e <= 69; ++e)
            ui.DrawFunctionKey(e, 0);
        screen.SetCursorCell(0, 0);
    }
}

void DrawTrackEditorTitle(EditorScreens& s, int flags)
{
    Toolkit& ui = s.ui();
    // Bits 0x1, 0x2 and 0x4 draw the title, the track list and the function key; 0x7 draws all
    // three.
    if (flags & 0x1) {
        ui.ClearCells(0, 3, s.screen().Columns());
        ui.TextInWindow(nullptr, " TRACK EDITOR ", 160, 0, 3);
    }
    if (flags & 0x2)
        DrawRecordScreen(s, kRecordListFrame | kRecordTrackNumbers | kRecordCursor | kRecordTrackRows);
    if (flags & 0x4)
        ui.DrawFunctionKey(2, 1);
    s.screen().SetCursorCell(0, 0);
}

int TrackEditorMenu(EditorScreens& s)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    DrawTrackEditorTitle(s, 0x7);
    for (;;) {
        const KeyCode key = ui.NextKey();
        if (key == kKeyUp) {
            if (m.currentTrack > 0)
                --m.currentTrack;
            if (m.currentTrack < m.trackListTop)
                m.trackListTop = m.currentTrack;
            DrawRecordScreen(s, kRecordTrackNumbers | kRecordCursor | kRecordTrackRows);
        } else if (key == kKeyDown) {
            if (m.currentTrack < m.TrackCount() - 1)
                ++m.currentTrack;
            // The list scrolls by one once the cursor passes rows - 8 below the top. With 25 rows
            // and the top at 0, moving to track 18 makes the top 1.
            if (m.currentTrack > m.trackListTop + s.screen().Rows() - 8)
                ++m.trackListTop;
            DrawRecordScreen(s, kRecordTrackNumbers | kRecordCursor | kRecordTrackRows);
        } else if (key == kKeyEnter) {
            ui.SetCursorB(0, 0, 0, nullptr);
            // The editor reopens at the last stored cursor position; its result is ignored, and
            // the menu returns after one session.
            TrackEditLoop(s, s.track.cursorMeasure, s.track.cursorStep);
            ui.SetCursorB(0, 0, 0, nullptr);
            return 0;
        } else if (key == kKeyEscape) {
            ui.SetCursorB(0, 0, 0, nullptr);
            return 0;
        }
    }
}

} // namespace tonepad
