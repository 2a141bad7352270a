/*
 * Shows a rhythm track as a grid of instrument rows by event columns and runs its key loop. A
 * column is a span of events from edit::ColumnAt. DrawGrid walks at most 31 columns from the
 * track's display top, writes one character per instrument row at every second text position, and
 * stores the columns, the cursor's cell and the marked range in the shared RhythmGridState, which
 * the key loop and EditGridField read back. Rows map onto the song's 128 rhythm names, starting at
 * the track's rhythmRest and wrapping. Each edit goes through the model, then TrackEdited and
 * RecalcTrack, then a redraw with refresh flags; keys the grid does not use are returned to the
 * track loop.
 */
#include "tonepad/editor/rhythmgrid.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "tonepad/edit/editvalues.h"
#include "tonepad/edit/rhythmcolumns.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/fieldedit.h"
#include "tonepad/editor/trackcommands.h"
#include "tonepad/editor/trackhelp.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;
using edit::ColumnAt;
using edit::ColumnSpan;

namespace {

// Each shown column takes two characters, with its cell at position 2 x l + 1, so 31 columns fill
// the 63-character row text (the last cell is at 61).
constexpr int kGridLeft = 17;    // the screen column of the row texts' first character
constexpr int kGridWidth = 63;   // characters of a row text
constexpr int kMaxColumns = 31;  // columns shown
constexpr int kNameColumn = 2;
constexpr int kNameWidth = 12;
constexpr Attribute kRowAttr = 15;
constexpr Attribute kCursorRowAttr = 15 | kAttrUnderline;
constexpr Attribute kRangeAttr = 176;
constexpr Attribute kFrameAttr = 176;
constexpr Attribute kRulerAttr = 160;
constexpr Attribute kValueAttr = 15;
constexpr Attribute kCursorValueAttr = 224;
constexpr Attribute kMeasureValueAttr = 14;
constexpr Attribute kMarkValueAttr = 10;
constexpr KeyCode kCtrlB = 2, kCtrlN = 14;
constexpr uint16_t kFieldEnds = kEndEscape | kEndEnter | kEndArrows | kEndFunction | kEndOther;

// For example, 25 screen rows give 16 instrument rows, drawn on screen rows 4-19; there is never
// fewer than one row.
int GridRows(const TextScreen& screen) { return std::max(1, screen.Rows() - 9); }

struct Instrument {
    int note;
    int gate;
};

Instrument InstrumentOfRow(const Model& m, const TrackRecord* track, int row)
{
    // rhythmRest scrolls the rows through the 128 rhythm names and wraps: with rhythmRest 120, row
    // 10 reads name 2.
    const RhythmName& r = m.song.rhythmNames[((track->rhythmRest & 127) + row) % 128];
    return {r.note & 127, r.gate};
}

// A return of 0 means the kind has no mark; callers test it as false.
char MarkOf(uint8_t kind)
{
    switch (kind) {
    case kKindRepeatEnd: return ']';
    case kKindRepeatStart: return '[';
    case kKindSameMeasure: return '=';
    case kKindMeasureEnd: return '|';
    default: return 0;
    }
}

// Writes `text` into the ruler so that its last character stands at `end`;
// nothing lands outside the ruler.
void PutRuler(std::string& ruler, int end, const std::string& text)
{
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        // Right-aligns the text: "  12" with end 7 lands on positions 4-7, and characters that
        // fall off either side are dropped.
        const int at = end - static_cast<int>(text.size()) + 1 + i;
        if (at >= 0 && at < static_cast<int>(ruler.size()))
            ruler[static_cast<size_t>(at)] = text[static_cast<size_t>(i)];
    }
}

void DrawFrame(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    const TextScreen& screen = s.screen();
    const int rows = screen.Rows();
    // Row 2 is left as it is during playback.
    if (!s.Playing())
        ui.ClearCells(0, 2, screen.Columns());
    const ScreenWindow window{0, 3, screen.Columns(), std::max(1, rows - 5)};
    ui.DrawFramedWindow(window, " RHYTHM NAME", kRulerAttr, kFrameLine | 15, kFrameLine | 15);
    // The row below the window held the last event line.
    ui.ClearCells(0, rows - 2, screen.Columns());
    // A blank column at screen column 16 separates the names from the cells, which start at column
    // 17.
    for (int r = 4; r <= rows - 6; ++r)
        ui.TextInWindow(nullptr, " ", kFrameAttr, 16, r);
    ui.TextInWindow(nullptr, "---------------", kFrameAttr, 0, rows - 5);
    ui.TextInWindow(nullptr, "GT ", kFrameAttr, 0, rows - 4);
    ui.TextInWindow(nullptr, "VEL", kFrameAttr, 0, rows - 3);
    ui.TextInWindow(nullptr, "<", kFrameAttr, 8, rows - 4);
    ui.TextInWindow(nullptr, ">", kFrameAttr, 8, rows - 3);
}

// The cursor at the start of its column, the display top at the start of a
// column at or before it, with the cursor's column among the 31 shown.
void PlaceCursor(const Model& m, TrackRecord* track)
{
    int32_t cursor = ColumnAt(m, track, track->editCursor).first;
    track->editCursor = cursor;
    if (track->displayTop < 0 || track->displayTop > cursor)
        track->displayTop = cursor;
    else
        track->displayTop = ColumnAt(m, track, track->displayTop).first;
    // Counts the columns from the top up to the cursor. At 31 or more, the top moves 30 columns
    // back from the cursor, so the cursor's column becomes the 31st and last shown.
    int n = 0;
    for (int32_t i = track->displayTop; i < cursor && n < kMaxColumns;) {
        i = ColumnAt(m, track, i).last + 1;
        ++n;
    }
    if (n >= kMaxColumns)
        track->displayTop = edit::StepColumns(m, track, cursor, -(kMaxColumns - 1));
}

void DrawGrid(EditorScreens& s)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TextScreen& screen = s.screen();
    TrackEditorState& st = s.track;
    RhythmGridState& g = st.grid;
    TrackRecord* track = m.TrackByIndex(m.currentTrack);
    if (!track)
        return;
    const int rows = screen.Rows();
    const int gridRows = GridRows(screen);
    g.gridRow = std::clamp(g.gridRow, 0, gridRows - 1);
    PlaceCursor(m, track);
    const int32_t count = track->eventCount;

    // The columns shown and the position each starts at.
    if (track->cachedTop != track->displayTop) {
        const EventPosition top = EventPosition::At(m, track, track->displayTop);
        track->cachedTop = track->displayTop;
        track->cachedMeasure = top.measure;
        track->cachedStep = top.step;
        track->cachedTick = top.tick;
    }
    EventPosition walk;
    walk.index = track->cachedTop;
    walk.measure = track->cachedMeasure;
    walk.step = track->cachedStep;
    walk.tick = track->cachedTick;
    g.columns.clear();
    std::vector<int32_t> measures;
    int cursorColumn = -1;
    // If the cursor lies past every shown column, atCursor keeps the top column's position and the
    // cursor marks column 0.
    EventPosition atCursor = walk.Shown(m, track);
    for (int32_t i = track->displayTop; i < count && static_cast<int>(g.columns.size()) < kMaxColumns;) {
        const ColumnSpan span = ColumnAt(m, track, i);
        const edit::ColumnInfo info = edit::DescribeColumn(m, track, span);
        const EventPosition shown = walk.Shown(m, track);
        if (span.first <= track->editCursor && track->editCursor <= span.last) {
            cursorColumn = static_cast<int>(g.columns.size());
            atCursor = shown;
        }
        measures.push_back(shown.measure);
        g.columns.push_back({span.first, span.last, info.type, info.value});
        // Advances over every event of the column, so the next column's position starts after it.
        while (walk.index <= span.last)
            walk.Advance(m, track);
        i = span.last + 1;
    }
    if (cursorColumn < 0)
        cursorColumn = 0;
    // gridColumn is the cursor's character position in the row text and is always odd; for
    // example, column 3 sits at 7.
    g.gridColumn = 2 * cursorColumn + 1;
    st.cursorMeasure = atCursor.measure;
    st.cursorStep = atCursor.step;
    st.cursorTick = atCursor.tick;

    // The marked range's columns.
    g.rangeFirst = g.rangeLast = -1;
    // A range is shown only in range mode, with a start and a pending command. Any column that
    // overlaps the events between start and end, in either order, is marked. rangeFirst and
    // rangeLast hold column indexes, not event indexes.
    if (st.editMode == kModeRange && st.rangeStart >= 0 && st.pendingCommand[0] != 0) {
        const int32_t a = std::min(st.rangeStart, st.rangeEnd), b = std::max(st.rangeStart, st.rangeEnd);
        for (int l = 0; l < static_cast<int>(g.columns.size()); ++l) {
            const RhythmGridState::Column& c = g.columns[static_cast<size_t>(l)];
            if (c.last >= a && c.first <= b) {
                if (g.rangeFirst < 0)
                    g.rangeFirst = l;
                g.rangeLast = l;
            }
        }
    }

    // The cells.
    std::vector<int> notes(static_cast<size_t>(gridRows));
    for (int r = 0; r < gridRows; ++r)
        notes[static_cast<size_t>(r)] = InstrumentOfRow(m, track, r).note;
    std::vector<std::string> text(static_cast<size_t>(gridRows), std::string(kGridWidth, ' '));
    std::string ruler(kGridWidth, ' ');
    for (int l = 0; l < static_cast<int>(g.columns.size()); ++l) {
        const RhythmGridState::Column& c = g.columns[static_cast<size_t>(l)];
        const size_t pos = static_cast<size_t>(2 * l + 1);
        bool marked = false;
        for (int32_t i = c.first; i <= c.last; ++i) {
            const SeqEvent& e = *m.EventIfAny(track, i);
            // A mark fills the whole column on every row. A note fills only the rows whose
            // instrument note equals its kind: the velocity class is written as a digit, and class
            // 0 as '.'.
            if (const char mark = MarkOf(e.kind())) {
                for (std::string& t : text)
                    t[pos] = mark;
                marked = true;
            } else if (IsNote(e.kind())) {
                const int cls = edit::VelocityClass(e.velocity());
                for (int r = 0; r < gridRows; ++r)
                    if (notes[static_cast<size_t>(r)] == e.kind())
                        text[static_cast<size_t>(r)][pos] = cls == 0 ? '.' : static_cast<char>('0' + cls);
            }
        }
        // In columns that are neither marked nor free, rows without a hit show '.', so only a free
        // column stays blank.
        if (!marked && c.type != edit::kColumnFree)
            for (std::string& t : text)
                if (t[pos] == ' ')
                    t[pos] = '.';
        // A column that starts a measure shows its number above it.
        if (l == 0) {
            // The first column's number must end at position 1, so only measures 1-9 fit there.
            if (measures[0] <= 9)
                PutRuler(ruler, 1, Format("%2d", measures[0]));
        } else if (measures[static_cast<size_t>(l)] != measures[static_cast<size_t>(l - 1)] &&
                   ruler[pos - 2] == ' ') {
            // A later measure number is written right-aligned in four characters ending at its
            // cell; for example, column 5 fills positions 8-11. The blank test skips it when the
            // previous column already ended a number two places to the left.
            PutRuler(ruler, static_cast<int>(pos), Format("%4d", measures[static_cast<size_t>(l)]));
        }
    }

    // Names and rows.
    for (int r = 0; r < gridRows; ++r) {
        const RhythmName& name = m.song.rhythmNames[((track->rhythmRest & 127) + r) % 128];
        // Each name is cut to 12 cells by Cp932Cut, then padded with spaces so it fully covers
        // what was drawn before.
        std::string shown = platform::Cp932Cut(std::string(name.name, sizeof name.name), kNameWidth);
        shown.resize(kNameWidth, ' ');
        ui.TextInWindow(nullptr, shown, kRowAttr, kNameColumn, 4 + r);
        const Attribute attr = r == g.gridRow ? kCursorRowAttr : kRowAttr;
        ui.TextInWindow(nullptr, text[static_cast<size_t>(r)], attr, kGridLeft, 4 + r);
        // The range's part of each row is drawn again in the range attribute, from the first
        // marked column's cell to the last one's.
        if (g.rangeFirst >= 0) {
            const int from = 2 * g.rangeFirst + 1, to = 2 * g.rangeLast + 1;
            ui.TextInWindow(nullptr, text[static_cast<size_t>(r)].substr(static_cast<size_t>(from),
                                                                         static_cast<size_t>(to - from + 1)),
                            kRangeAttr, kGridLeft + from, 4 + r);
        }
    }
    ui.TextInWindow(nullptr, ruler, kRulerAttr, kGridLeft, 3);

    // Value rows: each column's value, alternately on the two rows, with
    // the note symbol of a note column's length above.
    const int cw = screen.CellWidth(), ch = screen.CellHeight();
    for (int r = rows - 5; r <= rows - 3; ++r)
        ui.ClearCells(15, r, screen.Columns() - 15);
    for (int l = 0; l < static_cast<int>(g.columns.size()); ++l) {
        const RhythmGridState::Column& c = g.columns[static_cast<size_t>(l)];
        if (c.type == edit::kColumnFree)
            continue;
        Attribute attr = kMarkValueAttr;
        if (c.type == edit::kColumnNote || c.type == edit::kColumnOther) {
            attr = l == cursorColumn ? kCursorValueAttr : kValueAttr;
            // ColumnSymbolGlyph returns 0 for short lengths, and then no glyph is drawn.
            if (const int glyph = ColumnSymbolGlyph(m.StepsTo480(c.value)))
                screen.ScreenGlyph((kGridLeft + 2 * l) * cw, (rows - 5) * ch, glyph, kValueAttr);
        } else if (c.type == edit::kColumnMeasureEnd) {
            attr = kMeasureValueAttr;
        }
        // A value needs four characters but a column has only two, so even columns use row rows -
        // 4 and odd columns rows - 3. The value starts at 15 + 2 x l and so ends right under the
        // column's cell at 18 + 2 x l; for example, column 3 fills 21-24 on rows - 3.
        ui.TextInWindow(nullptr, Format("%4d", std::clamp(c.value, 0, 9999)), attr, 15 + 2 * l,
                        rows - 4 + (l & 1));
    }

    // The cursor instrument, and where the cursor stands in its measure.
    const ColumnSpan span = ColumnAt(m, track, track->editCursor);
    g.columnFirst = span.first;
    g.columnLast = span.last;
    const int cursorNote = notes[static_cast<size_t>(g.gridRow)];
    // With an empty span, instrumentEvent is -1. GT and VEL show the hit of the cursor row's
    // instrument, or "----" when there is none.
    g.instrumentEvent = span.empty() ? -1 : edit::InstrumentEvent(m, track, span, cursorNote);
    const SeqEvent* hit = m.EventIfAny(track, g.instrumentEvent);
    ui.TextInWindow(nullptr, hit ? Format("%4d", hit->gate()) : std::string("----"), kValueAttr, 4, rows - 4);
    ui.TextInWindow(nullptr, hit ? Format("%4d", hit->velocity()) : std::string("----"), kValueAttr, 4, rows - 3);
    // Steps left in the measure: the sum of timed events' steps from the cursor up to the next
    // measure end or same-measure event, shown under the cursor's tick.
    int64_t toEnd = 0;
    for (int32_t i = std::max(0, track->editCursor); i < count; ++i) {
        const SeqEvent& e = *m.EventIfAny(track, i);
        if (e.kind() == kKindMeasureEnd || e.kind() == kKindSameMeasure)
            break;
        if (IsTimed(e.kind()))
            toEnd += e.step();
    }
    ui.TextInWindow(nullptr, Format("%4d", atCursor.tick), kValueAttr, 9, rows - 4);
    ui.TextInWindow(nullptr, Format("%4lld", static_cast<long long>(toEnd)), kValueAttr, 9, rows - 3);

    // The cursor line right of the cursor's cell (not while a range is shown).
    if (g.rangeFirst < 0) {
        // The cursor line stands on the left edge of the character after the cursor's cell and
        // spans all instrument rows, drawn with XOR.
        const int x = (g.gridColumn + kGridLeft + 1) * cw;
        screen.DrawXorLine(x, 4 * ch, x, (4 + gridRows) * ch - 1, 15);
    }
}

// The range follows a cursor move: below its start the cursor becomes the
// start, else the end.
void FollowRange(TrackEditorState& st, int32_t cursor)
{
    if (st.editMode != kModeRange)
        return;
    if (cursor < st.rangeStart)
        st.rangeStart = cursor;
    else
        st.rangeEnd = cursor;
}

// Left, ",": columns back. Returns the refresh flags.
int MoveLeft(EditorScreens& s, TrackRecord* track, int n)
{
    Model& m = s.model();
    TrackEditorState& st = s.track;
    int flags = kRefreshLines;
    // With the cursor past the last event, the first step lands on the last column's start and
    // counts as one of the n.
    if (track->editCursor >= track->eventCount && track->eventCount > 0) {
        track->editCursor = ColumnAt(m, track, track->eventCount - 1).first;
        --n;
    }
    track->editCursor = edit::StepColumns(m, track, track->editCursor, -n);
    // Moving left leaves insert mode for edit mode and adds refresh flags for that change.
    if (st.editMode == kModeInsert) {
        st.editMode = kModeEdit;
        flags |= 0x400D;
    }
    FollowRange(st, track->editCursor);
    return flags;
}

// Right, ".": columns on; past the last column a free event starts a new one
// (not while a range is marked).
int MoveRight(EditorScreens& s, TrackRecord* track, int n)
{
    Model& m = s.model();
    TrackEditorState& st = s.track;
    int flags = kRefreshLines;
    for (int i = 0; i < n; ++i) {
        const SeqEvent* e = m.EventIfAny(track, track->editCursor);
        // A missing or free event at the cursor ends the columns, so the move stops there.
        if (!e || e->kind() == kKindFree)
            break;
        const ColumnSpan span = ColumnAt(m, track, track->editCursor);
        if (span.last + 1 < track->eventCount) {
            track->editCursor = span.last + 1;
            continue;
        }
        // Outside range mode, at the last column, one event is appended and the cursor goes to it.
        // InsertEvents returning 0 is taken as success; otherwise the cursor stays where it was.
        if (st.editMode != kModeRange && m.InsertEvents(track, track->eventCount, 1) == 0) {
            track->editCursor = track->eventCount - 1;
            flags |= kRefreshCounters;
        }
        break;
    }
    FollowRange(st, track->editCursor);
    return flags;
}

// Tab's fields: ST (the column's value), GT and VEL (the cursor
// instrument's hit). Returns the key that ended the edit, or Tab when the
// field has nothing to edit here.
KeyCode EditGridField(EditorScreens& s, TrackRecord* track, int field)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    RhythmGridState& g = s.track.grid;
    const int rows = s.screen().Rows();
    const ColumnSpan span = ColumnAt(m, track, track->editCursor);
    if (span.empty())
        return kKeyTab;
    const edit::ColumnInfo info = edit::DescribeColumn(m, track, span);
    SeqEvent& closer = *m.EventIfAny(track, span.last);
    KeyCode key = kKeyTab;
    bool changed = false;
    if (field == 1) {
        // Recovers the column index from gridColumn = 2 x l + 1, so the entry opens exactly where
        // DrawGrid printed this column's value.
        const int l = (g.gridColumn - 1) / 2;
        int32_t v = std::clamp(info.value, 0, edit::kMaxStep);
        switch (info.type) {
        case edit::kColumnSameMeasure:
        case edit::kColumnNote:
        case edit::kColumnOther:
        case edit::kColumnRepeatEnd: {
            const int32_t lowest = info.type == edit::kColumnSameMeasure ? 1 : 0; // a measure from 1 on
            v = std::max(v, lowest);
            const int32_t before = v;
            key = ui.EditDecimal(lowest, edit::kMaxStep, 15 + 2 * l, rows - 4 + (l & 1), 4, v, kValueAttr,
                                 kLineCursor, kFieldEnds);
            if (v != before) {
                if (info.type == edit::kColumnSameMeasure) {
                    // A changed same-measure count also goes into the closer's wide value and
                    // drops its link before the step is set.
                    closer.setWide(v);
                    closer.setLink(-1);
                }
                closer.setStep(static_cast<uint32_t>(v));
                changed = true;
            }
            break;
        }
        default: return kKeyTab; // a measure end, loop start or free column
        }
    } else {
        const int note = InstrumentOfRow(m, track, g.gridRow).note;
        // GT and VEL act on the hit of the cursor row's instrument within the column. With no hit,
        // or a column that is neither note nor other, the function returns Tab and the loop moves
        // to the next field.
        const int32_t at = edit::InstrumentEvent(m, track, span, note);
        if (at < 0 || (info.type != edit::kColumnNote && info.type != edit::kColumnOther))
            return kKeyTab;
        SeqEvent& hit = *m.EventIfAny(track, at);
        if (field == 2) {
            // A gate above kMaxGate opens the entry at kMaxGate; an unchanged value writes nothing
            // back.
            int32_t v = std::min<int32_t>(hit.gate(), edit::kMaxGate);
            const int32_t before = v;
            key = ui.EditDecimal(0, edit::kMaxGate, 4, rows - 4, 4, v, kValueAttr, kLineCursor, kFieldEnds);
            if (v != before) {
                hit.setGate(static_cast<uint16_t>(v));
                changed = true;
            }
        } else {
            int32_t v = hit.velocity();
            const int32_t before = v;
            key = ui.EditDecimal(0, edit::kMaxMidiValue, 5, rows - 3, 3, v, kValueAttr, kLineCursor, kFieldEnds);
            if (v != before) {
                hit.setVelocity(static_cast<uint8_t>(v));
                changed = true;
            }
        }
    }
    // Only a changed value marks the track edited from the column's start and recalculates it.
    if (changed) {
        TrackEdited(s, track, span.first);
        m.RecalcTrack(track);
    }
    return key;
}

// Keys the grid hands to the track loop (a stand-in key as the command it
// stands in for).
bool IsLoopKey(KeyCode key)
{
    const KeyCode command = StandInCommand(key);
    if (command < 128 && std::string_view("NnPpJjMmRrKkYyLlSsVvXxUu[]\\*").find(static_cast<char>(command)) !=
                             std::string_view::npos)
        return true;
    return key == kKeyEscape || IsQuickTrackKey(key) || key == kKeyHome || key == kKeyShiftHome || key == kCtrlB ||
        key == kCtrlN;
}

} // namespace

// Returns the glyph of the first entry whose upTo is at least s; DrawGrid passes the length
// through StepsTo480. For example, 480 falls in the 559 entry and gives 6, up to 19 gives 0 (no
// glyph), and anything past 3119 gives 2.
int ColumnSymbolGlyph(int32_t s)
{
    struct Step {
        int32_t upTo;
        int glyph;
    };
    // The triplet half (Shift+F3, 640) shows the glyph of its key's label.
    static constexpr Step kSteps[] = {
        {19, 0},   {29, 50},  {39, 51},  {49, 47},   {69, 11},   {89, 44},   {109, 46},  {139, 10},  {169, 42},
        {199, 9},  {229, 43}, {279, 8},  {339, 40},  {389, 7},   {449, 41},  {559, 6},   {679, 38},  {779, 5},
        {899, 39}, {1119, 4}, {1359, 36}, {1559, 3}, {1799, 37}, {2399, 2},  {3119, 35},
    };
    for (const Step& step : kSteps)
        if (s <= step.upTo)
            return step.glyph;
    return 2;
}

void DrawRhythmGrid(EditorScreens& s, int flags)
{
    // The frame flag draws the frame; either grid flag redraws the cells, ruler and value rows.
    if (flags & kRefreshGridFrame)
        DrawFrame(s);
    if (flags & (kRefreshGridLines | kRefreshGridAll))
        DrawGrid(s);
}

KeyCode RhythmTrackEditor(EditorScreens& s, TrackRecord* track)
{
    Model& m = s.model();
    TrackEditorState& st = s.track;
    RhythmGridState& g = st.grid;
    // Field 0 is the grid, and fields 1-3 are ST, GT and VEL. The field lives only for this call,
    // so each entry starts on the grid.
    int field = 0;
    for (;;) {
        // The track is looked up again from currentTrack on every pass, and the argument is
        // overwritten. No track ends the editor with Escape.
        track = m.TrackByIndex(m.currentTrack);
        if (!track)
            return kKeyEscape;
        const int gridRows = GridRows(s.screen());
        // Keeps the cursor on an odd character, the cell of a column.
        g.gridColumn |= 1;
        const int cellColumn = kGridLeft + g.gridColumn, cellRow = 4 + g.gridRow;

        // In range mode only Left, Right, ',' and '.' move the cursor, and the range follows it.
        // Enter stretches the range end to the last event of the column at the later of start and
        // end, then returns; Escape and Space return; any other key is ignored.
        if (st.editMode == kModeRange) {
            const KeyCode key = WaitKeyWithShiftLabels(s, cellColumn, cellRow);
            if (key == kKeyEnter) {
                st.rangeEnd = ColumnAt(m, track, std::max(st.rangeStart, st.rangeEnd)).last;
                return key;
            }
            if (key == kKeyEscape || key == kKeySpace)
                return key;
            int flags = 0;
            if (key == kKeyLeft || key == ',')
                flags = MoveLeft(s, track, key == ',' ? 10 : 1);
            else if (key == kKeyRight || key == '.')
                flags = MoveRight(s, track, key == '.' ? 10 : 1);
            if (flags)
                DrawTrackEditScreen(s, flags);
            continue;
        }

        KeyCode key;
        if (field == 0) {
            key = WaitKeyWithShiftLabels(s, cellColumn, cellRow);
            // Space types class 0, just like '0'. Left first calls DropFreeAtCursor, then moves in
            // the dispatch below.
            if (key == kKeySpace)
                key = '0';
            if (key == kKeyLeft)
                DropFreeAtCursor(s, track);
        } else {
            // After a field edit the screen is redrawn. Enter stays in the field and Escape goes
            // back to the grid; any other ending key, such as Tab or an arrow, is dispatched below
            // as if typed on the grid.
            key = EditGridField(s, track, field);
            DrawTrackEditScreen(s, 12);
            if (key == kKeyEscape) {
                field = 0;
                continue;
            }
            if (key == kKeyEnter)
                continue;
        }

        int refresh = 0;
        // A digit sets the hit of the cursor row's instrument in the cursor column with that
        // class's velocity. The cursor goes back to the column's start, but never past the last
        // event left after recalculation.
        if (key >= '0' && key <= '9') {
            const Instrument inst = InstrumentOfRow(m, track, g.gridRow);
            const ColumnSpan span = ColumnAt(m, track, track->editCursor);
            if (!span.empty()) {
                edit::SetInstrumentHit(m, track, span, inst.note, inst.gate, edit::ClassVelocity(key - '0'));
                TrackEdited(s, track, span.first);
                m.RecalcTrack(track);
                track->editCursor = std::min(span.first, std::max(0, track->eventCount - 1));
            }
            refresh = 12 | kRefreshCounters;
        } else if ((key >= FunctionKey(1) && key <= FunctionKey(10)) ||
                   (key >= ShiftFunctionKey(1) && key <= ShiftFunctionKey(10))) {
            // F1-F10 and Shift+F1-F10 take a step from NoteLengthPreset. A free last event first
            // becomes a hit of the cursor row's instrument, with its gate clamped to 0..kMaxGate
            // and the default step. Then, if its kind is below kKindTimeless, it gets the preset
            // step. The preset gate is not used.
            int32_t step = 0, gate = 0;
            NoteLengthPreset(m, key, step, gate);
            const ColumnSpan span = ColumnAt(m, track, track->editCursor);
            if (!span.empty()) {
                SeqEvent& last = *m.EventIfAny(track, span.last);
                if (last.kind() == kKindFree) {
                    const Instrument inst = InstrumentOfRow(m, track, g.gridRow);
                    last.clear();
                    last.setKind(static_cast<uint8_t>(inst.note));
                    last.setGate(static_cast<uint16_t>(std::clamp(inst.gate, 0, edit::kMaxGate)));
                    last.setStep(static_cast<uint32_t>(edit::DefaultColumnStep(m)));
                }
                if (last.kind() < kKindTimeless)
                    last.setStep(static_cast<uint32_t>(step));
                TrackEdited(s, track, span.first);
                m.RecalcTrack(track);
            }
            refresh = 12 | kRefreshCounters;
        } else if (key == kKeyTab) {
            // Tab cycles 0, 1, 2, 3 and back to 0; a field that has nothing to edit returns Tab,
            // so the loop moves past it at once.
            field = (field + 1) % 4;
        } else if (key == kKeyInsert) {
            // Insert puts one event at the cursor with the cursor row's instrument as its kind and
            // the default column step; its gate is not set here.
            const int32_t at = track->editCursor;
            if (m.InsertEvents(track, at, 1) == 0) {
                const Instrument inst = InstrumentOfRow(m, track, g.gridRow);
                SeqEvent& e = *m.EventIfAny(track, at);
                e.setKind(static_cast<uint8_t>(inst.note));
                e.setStep(static_cast<uint32_t>(edit::DefaultColumnStep(m)));
                TrackEdited(s, track, at);
                m.RecalcTrack(track);
            }
            refresh = 12 | kRefreshCounters;
        } else if (key == kKeyDelete) {
            // Delete works only in edit mode and removes the whole column. The measure upkeep is
            // recorded before the deletion, and KeepSameMeasureLinks applies it afterwards.
            if (st.editMode == kModeEdit) {
                const ColumnSpan span = ColumnAt(m, track, track->editCursor);
                if (!span.empty()) {
                    // A measure end or same-measure column takes a measure with it.
                    const MeasureUpkeep upkeep = RecordMeasureBefore(m, track, span.last + 1);
                    m.DeleteEvents(track, span.first, span.last - span.first + 1);
                    TrackEdited(s, track, span.first);
                    KeepSameMeasureLinks(m, track, upkeep, span.first);
                    m.RecalcTrack(track);
                }
                refresh = 12 | kRefreshCounters;
            }
        } else if (key == kKeyLeft || key == ',') {
            refresh = MoveLeft(s, track, key == ',' ? 10 : 1);
        } else if (key == kKeyRight || key == '.') {
            refresh = MoveRight(s, track, key == '.' ? 10 : 1);
        } else if (key == kKeyUp) {
            // At the top or bottom row the cursor stays put and the rows scroll by one name,
            // wrapping through 128: rhythmRest 0 moving up becomes 127.
            if (g.gridRow > 0) {
                --g.gridRow;
            } else {
                track->rhythmRest = static_cast<uint8_t>(((track->rhythmRest & 127) + 127) % 128);
            }
            refresh = kRefreshLines;
        } else if (key == kKeyDown) {
            if (g.gridRow < gridRows - 1) {
                ++g.gridRow;
            } else {
                track->rhythmRest = static_cast<uint8_t>(((track->rhythmRest & 127) + 1) % 128);
            }
            refresh = kRefreshLines;
        } else if (key == 'A' || key == 'a') {
            refresh = 14;
        } else if (key == '?' || key == kKeyEnd) {
            RhythmEditHelp(s);
            refresh = 14;
        } else if (key == kKeyLeft + kKeyShift) {
            return kKeyUp + kKeyShift;
        } else if (key == kKeyRight + kKeyShift) {
            return kKeyDown + kKeyShift;
        } else if (IsLoopKey(key)) {
            return key;
        }
        if (refresh)
            DrawTrackEditScreen(s, refresh);
    }
}

} // namespace tonepad
