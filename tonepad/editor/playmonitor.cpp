/*
 * Draws the play monitor from the walk's per-track cursors. Draw takes a bit mask of parts and
 * paints the title, help, grid, empty columns and values in that order. A values refresh paints at
 * most one track column whose cursor flags are set; drawColumn paints only the flagged cells and
 * then clears those flags, and nextColumn_ makes the columns take turns. The walk raises the flags
 * as values change, while the grid part raises every flag itself, so the following refreshes
 * repaint each shown track in full. SelectParam flags both the old and the new selected cell, so
 * the reversed mark moves on the next refresh.
 */
#include "tonepad/editor/playmonitor.h"

#include <algorithm>

#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr Attribute kLabelAttr = 0xB9;  // blue on cyan
constexpr Attribute kTrackAttr = 0xF0;  // black on white
constexpr int kGreen = 10, kCyan = 11, kRed = 12, kBlue = 9, kWhite = 15;

constexpr const char* kLabels[12] = {"MEASURE:", "STEP   :", "A   B  :", "CHANNEL:", "PG.BANK:", "PROGRAM:",
                                     "BENDER :", "PEDAL  :", "MODULAT:", "VOLUME :", "EXPRESS:", "PANPOT :"};
constexpr const char* kHelp[5] = {
    "[HOME] PAUSE [SHIFT]+[HOME] JUMP TO EDITOR",
    "[=]    MUTE         [+]/[-] TEMPO UP/DOWN ",
    "[SPACE] PLAY MONITOR",
    "[SHIFT]+[0]-[9],[0]-[9],[ENTER] TRACK MONITOR",
    "[PAGE UP]/[PAGE DOWN]   VALUE UP/DOWN",
};

// Rows of the parameters: CHANNEL is row 13, PANPOT row 21.
constexpr int RowOfParam(int param) { return 13 + param; }

// A value of 255 shows as "---", any other as three right-aligned digits: 5 gives "  5".
std::string Value3(int v) { return v == 255 ? std::string("---") : Format("%3d", v); }

} // namespace

// Each nonzero mute value picks its own fixed colour; only with mute 0 does the colour depend on
// whether the track has ended.
int PlayMonitor::ColumnColour(const TrackCursor& c)
{
    switch (c.mute) {
    case 1: return 14;
    case 2: return 13;
    case 3: return kRed;
    default: return c.end ? kBlue : kWhite;
    }
}

// The group holds the current track: track index 20 gives 20 / 18 = 1, so the columns show indices
// 18-35. A negative current track counts as group 0.
int PlayMonitor::group() const { return std::max(0, s_.model().currentTrack) / kColumns; }

// The port index uses only the low two bits of c.port, and the channel is shown from 1, so channel
// 0 on port 1 is that port's short label followed by " 1". The bend is divided by 128, so
// -8192..8191 shows as -64..63. The pedal shows ON from 64 up, and any other parameter gives three
// blanks.
std::string PlayMonitor::ParamText(const TrackCursor& c, int param) const
{
    switch (param) {
    case kParamChannel:
        if (c.channel == 255)
            return "OFF";
        return Format("%s%2d", s_.model().song.ports[static_cast<size_t>(c.port & 3)].shortLabel, c.channel + 1);
    case kParamBank: return Value3(c.bank);
    case kParamProgram: return Value3(c.program);
    case kParamBend: return Format("%3d", c.bend / 128);
    case kParamPedal: return c.pedal >= 64 ? " ON" : "OFF";
    case kParamModulation: return Value3(c.modulation);
    case kParamVolume: return Value3(c.volume);
    case kParamExpression: return Value3(c.expression);
    case kParamPan: return Format("%3d", c.pan);
    default: return "   ";
    }
}

void PlayMonitor::Draw(int parts)
{
    Model& m = s_.model();
    Toolkit& ui = s_.ui();
    TextScreen& screen = s_.screen();
    const int columns = screen.Columns(), rows = screen.Rows();
    const int cw = screen.CellWidth(), ch = screen.CellHeight();

    if (parts & kPartBottomRow)
        screen.FillCells(0, 0, rows - 1, columns - 1, rows - 1);
    if (parts & kPartTitle) {
        if (s_.Playing())
            ui.TextInWindow(nullptr, "        PLAY       ", 0xE0, 0, 1);
        else
            ui.TextInWindow(nullptr, "        STOP       ", 0xD0, 0, 1);
    }
    if (parts & kPartHelp) {
        ui.ClearCells(0, 2, columns);
        screen.FillCells(0, 32, 3, columns - 1, 8);
        for (int i = 0; i < 5; ++i)
            ui.TextInWindow(nullptr, kHelp[i], kWhite, 35, 3 + i);
    }
    if (parts & kPartGrid) {
        // Clears everything from row 9 down before the labels are drawn.
        screen.FillCells(0, 0, 9, columns - 1, rows - 1);
        ui.TextInWindow(nullptr, "TRACK  :", kTrackAttr, 0, 9);
        // Labels stop above the bottom row, so a short screen loses its lower labels rather than
        // drawing over that row.
        for (int i = 0; i < 12 && kFirstValueRow + i < rows - 1; ++i)
            ui.TextInWindow(nullptr, kLabels[i], kLabelAttr, 0, kFirstValueRow + i);
        for (int row = kMeterRow; row < rows - 1; ++row)
            ui.TextInWindow(nullptr, "        ", kLabelAttr, 0, row);
        const int first = group() * kColumns;
        for (int i = 0; i < kColumns; ++i) {
            TrackRecord* t = m.TrackByIndex(first + i);
            if (t) {
                ui.TextInWindow(nullptr, Format(" %2d ", first + i + 1), kTrackAttr, 8 + 4 * i, 9);
                // Setting every flag makes the next refreshes repaint the whole column, including
                // the track number that drawColumn draws only when all flags are set.
                t->cursor.flags |= kFlagsAll;
            }
            // The rule sits on the last pixel before the next column's cells: for column 0 with
            // 8-pixel cells, x = 12 * 8 - 1 = 95.
            const int x = (4 * i + 12) * cw - 1;
            screen.DrawLine(x, kFirstValueRow * ch, x, (rows - 1) * ch - 1, kCyan);
        }
        screen.DrawLine(8 * cw, (rows - 1) * ch - 1, columns * cw - 1, (rows - 1) * ch - 1, kCyan);
        // A fresh grid restarts the round of columns at the first one.
        nextColumn_ = 0;
    }
    if (parts & kPartEmptyColumns) {
        const int first = group() * kColumns;
        // Only indices past the last track are drawn empty: with 20 tracks in group 1, indices
        // 20-35 are drawn as numbers 21-36.
        for (int i = 0; i < kColumns; ++i)
            if (first + i >= m.TrackCount())
                DrawEmptyTrackColumn(first + i + 1);
    }
    if (parts & kPartValues) {
        // The walk's tempo and port flags are consumed here, so each change is drawn once and then
        // cleared.
        if (walk_.playFlags & kPlayTempo) {
            DrawMainScreen(s_, kMainTempo);
            walk_.playFlags &= ~kPlayTempo;
        }
        if (walk_.playFlags & kPlayPorts) {
            // The two port sums are written into the "A   B  :" label itself, at columns 1 and 5
            // of row 12.
            ui.TextInWindow(nullptr, Format("%2d", walk_.PortSum(0)), kLabelAttr, 1, 12);
            ui.TextInWindow(nullptr, Format("%2d", walk_.PortSum(1)), kLabelAttr, 5, 12);
            walk_.playFlags &= ~(kPlayPortA | kPlayPortB);
        }
        const int first = group() * kColumns;
        // The search starts at nextColumn_, draws only the first column with pending cells, and
        // resumes after it next time. With columns 17 and 3 flagged and nextColumn_ at 17, column
        // 17 is drawn and nextColumn_ wraps to 0, so the next refresh reaches column 3.
        for (int k = 0; k < kColumns; ++k) {
            const int i = (nextColumn_ + k) % kColumns;
            TrackRecord* t = m.TrackByIndex(first + i);
            if (t && (t->cursor.flags & kMonitorCellFlags)) {
                drawColumn(i, t);
                nextColumn_ = (i + 1) % kColumns;
                break;
            }
        }
    }
}

void PlayMonitor::drawColumn(int i, TrackRecord* t)
{
    Model& m = s_.model();
    Toolkit& ui = s_.ui();
    const int rows = s_.screen().Rows();
    TrackCursor& c = t->cursor;
    const uint32_t flags = c.flags;
    const int x = 4 * i + 8;
    const int colour = ColumnColour(c);
    const Attribute attr = static_cast<Attribute>(colour);
    // The pointer comparison ties the mark to the selected track index, not to a screen column.
    const bool selected = m.TrackByIndex(selectedTrack_) == t;

    // colour << 4 moves the track colour into the background nibble, so the number appears on that
    // colour.
    if ((flags & kFlagsAll) == kFlagsAll)
        ui.TextInWindow(nullptr, Format(" %2d ", (m.currentTrack / kColumns) * kColumns + i + 1),
                        static_cast<Attribute>(colour << 4), x, 9);
    // A cell is skipped when its flag is clear or when it would land on or below the bottom row.
    auto cell = [&](uint32_t flag, int row, const std::string& text, Attribute a) {
        if (!(flags & flag) || row >= rows - 1)
            return;
        ui.TextInWindow(nullptr, text, a, x, row);
    };
    cell(kFlagMeasure, 10, Format("%3d", c.measure), kGreen);
    cell(kFlagTime, 11, Format("%3d", c.counter), kGreen);
    // The sounding count is cyan only while the track is unmuted and has not ended; otherwise it
    // takes the track colour.
    const bool playing = c.mute == 0 && !c.end;
    cell(kFlagNotes, 12, Format("%3d", c.sounding), playing ? kCyan : attr);
    for (int p = 0; p < kParamCount; ++p) {
        const int row = RowOfParam(p);
        if (!(flags & ParamFlag(p)) || row >= rows - 1)
            continue;
        const bool mark = selected && p == selectedParam_;
        if (p == kParamBend) {
            // The bend is shifted by 8192 so that -8192..8191 maps onto 0..16383 of the bar.
            drawBar(i, row, c.bend + 8192, 16384, colour, mark);
        } else if (p == kParamPan) {
            drawBar(i, row, c.pan, 128, colour, mark);
        } else {
            const std::string text = ParamText(c, p);
            ui.TextInWindow(nullptr, text, attr, x, row);
            if (mark)
                ui.TextInWindow(nullptr, text.substr(2, 1), static_cast<Attribute>(attr | kAttrReverse), x + 2, row);
        }
    }
    if (flags & kFlagLevel)
        drawMeter(i, c.level);
    // Only the monitor's cell flags are cleared, so any other cursor flags are kept.
    c.flags &= ~kMonitorCellFlags;
}

// The fill is part * width / whole, clamped to 0..width; with 8-pixel cells the width is 22, so a
// centred bend (8192 of 16384) fills 11 pixels. Whole is raised to at least 1 to avoid a division
// by zero, and the cells are blanked first so a shorter bar leaves nothing behind.
void PlayMonitor::drawBar(int i, int row, int64_t part, int64_t whole, int colour, bool selected)
{
    TextScreen& screen = s_.screen();
    const int cw = screen.CellWidth(), ch = screen.CellHeight();
    const int x = 4 * i + 8;
    screen.FillCells(0, x, row, x + 2, row);
    const int x0 = x * cw, width = 3 * cw - 2;
    const int y0 = row * ch + 3, y1 = row * ch + ch - 4;
    const int fill = static_cast<int>(std::clamp<int64_t>(part * width / std::max<int64_t>(1, whole), 0, width));
    if (fill > 0 && y1 >= y0)
        screen.DrawLine(x0, y0, x0 + fill - 1, y1, colour);
    if (selected)
        screen.DrawLine(x0, row * ch + ch - 1, x0 + width - 1, row * ch + ch - 1, kWhite);
}

// The meter's height runs from the meter row down to two pixels above the bottom row. The fill is
// height * level / 128, and green is capped at height * 100 / 128. With 16-pixel cells on 30 rows,
// height = 111, and level 110 fills 95 pixels, of which 86 are green and 9 red. The unlit part is
// drawn in colour 0, so each call repaints the full height and level 0 blanks it.
void PlayMonitor::drawMeter(int i, int level)
{
    TextScreen& screen = s_.screen();
    const int rows = screen.Rows();
    if (kMeterRow >= rows - 1)
        return;
    const int cw = screen.CellWidth(), ch = screen.CellHeight();
    const int x0 = (4 * i + 9) * cw, x1 = x0 + 2 * cw - 1;
    const int top = kMeterRow * ch, bottom = (rows - 1) * ch - 2;
    const int height = bottom - top + 1;
    const int fill = std::clamp(height * level / 128, 0, height);
    const int green = std::min(fill, height * 100 / 128);
    if (fill < height)
        screen.DrawLine(x0, top, x1, bottom - fill, 0);
    if (fill > green)
        screen.DrawLine(x0, bottom - fill + 1, x1, bottom - green, kRed);
    if (green > 0)
        screen.DrawLine(x0, bottom - green + 1, x1, bottom, kGreen);
}

void PlayMonitor::DrawEmptyTrackColumn(int number)
{
    Toolkit& ui = s_.ui();
    const int rows = s_.screen().Rows();
    ui.SetCursorA(0, 0, 0, nullptr);
    ui.SetCursorB(0, 0, 0, nullptr);
    // The column comes from the track number: number 21 gives (21 - 1) % 18 = column 2. A number
    // below 1 counts as 1.
    const int i = (std::max(1, number) - 1) % kColumns;
    const int x = 4 * i + 8;
    const Attribute blue = kBlue;
    ui.TextInWindow(nullptr, Format(" %2d ", number), static_cast<Attribute>(kBlue << 4), x, 9);
    // The bender and panpot rows have no text because they get half-filled bars below, 8192 of
    // 16384 and 64 of 128.
    const char* texts[12] = {"  0", "  0", "  0", "OFF", "---", "---", nullptr, "OFF", "---", "---", "---", nullptr};
    for (int k = 0; k < 12; ++k) {
        const int row = kFirstValueRow + k;
        if (row >= rows - 1)
            break;
        if (texts[k])
            ui.TextInWindow(nullptr, texts[k], blue, x, row);
    }
    if (RowOfParam(kParamBend) < rows - 1)
        drawBar(i, RowOfParam(kParamBend), 8192, 16384, kBlue, false);
    if (RowOfParam(kParamPan) < rows - 1)
        drawBar(i, RowOfParam(kParamPan), 64, 128, kBlue, false);
    drawMeter(i, 0);
}

// Nothing is drawn for an index with no track. The parameters are placed five cells apart from
// column 2, and the flags are cleared as they are in drawColumn.
void PlayMonitor::TrackMonitorLine(int track)
{
    TrackRecord* t = s_.model().TrackByIndex(track);
    if (!t)
        return;
    TrackCursor& c = t->cursor;
    const Attribute attr = static_cast<Attribute>(ColumnColour(c));
    for (int p = 0; p < kParamCount; ++p)
        s_.ui().TextInWindow(nullptr, ParamText(c, p), attr, 2 + 5 * p, 2);
    c.flags &= ~kMonitorCellFlags;
}

// The old selected cell is flagged first so that it is redrawn without its mark.
void PlayMonitor::SelectParam(int track, int param)
{
    Model& m = s_.model();
    if (TrackRecord* old = m.TrackByIndex(selectedTrack_))
        old->cursor.flags |= ParamFlag(selectedParam_);
    // The double modulo wraps in both directions: -1 becomes kParamCount - 1, and kParamCount
    // becomes 0.
    selectedParam_ = ((param % kParamCount) + kParamCount) % kParamCount;
    // The track is clamped into the existing tracks; with none it becomes 0.
    selectedTrack_ = std::clamp(track, 0, std::max(0, m.TrackCount() - 1));
    if (TrackRecord* t = m.TrackByIndex(selectedTrack_))
        t->cursor.flags |= ParamFlag(selectedParam_);
}

} // namespace tonepad
