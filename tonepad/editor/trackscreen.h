// The track editor's screen: the " TRACK EDITOR " selection screen over the
// track list, and the editor screen of one track (the track `CurrentTrack`
// of the model) with its refresh.
//
// Editor screen rows (80 x 30: 25 event lines):
//   0        " TR." and the track number
//   1        mode line ("  EDIT   " / "  INSERT " and the input mode's name,
//            "        PLAY       " while playing), FREE at 59 and USED at 72
//   2        the range command's name, the LOCATION line and the track
//            memo, or the channel header while playing
//   3        "MEAS STEP:NOTE K#   ST   GT VEL "
//   4 .. rows-2   event lines in columns 0-31, the staff view right of them
//   rows-1   the function-key bar (note lengths)
//
// The refresh (`DrawTrackEditScreen`) takes flag bits of what changed, so
// that the commands redraw only that:
//   0x0001 mode line and row 2      0x0002 header line
//   0x0004 event lines whose text or  0x0008 with 0x0004: every line
//          attribute changed                 drawn anew
//   0x0010 staff view               0x0020 channel header (playing)
//   0x0100-0x0400 rhythm grid       0x4000 FREE/USED    0x8000 key bar
// and -1 draws everything. It keeps the cursor inside the track (past the
// end it adds a free event and enters INSERT mode), keeps the cursor's line
// on the screen (re-centring the list when it leaves it), and sets the
// cursor's measure, step and tick.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tonepad/editor/eventlines.h"
#include "tonepad/screen/textscreen.h"

namespace tonepad {

struct EditorScreens;

enum EditModeValue : int32_t {
    kModeEdit = 0,
    kModeInsert = 1,
    kModeRange = 5,
    kModeReload = 0x7FFF,
};

enum TrackRefresh : int {
    kRefreshModeLine = 0x0001,
    kRefreshHeader = 0x0002,
    kRefreshLines = 0x0004,
    kRefreshAllLines = 0x0008,
    kRefreshStaff = 0x0010,
    kRefreshChannels = 0x0020,
    kRefreshGridFrame = 0x0100,
    kRefreshGridLines = 0x0200,
    kRefreshGridAll = 0x0400,
    kRefreshCounters = 0x4000,
    kRefreshKeyBar = 0x8000,
    kRefreshEverything = -1,
};

// Event-line attributes.
inline constexpr screen::Attribute kLineRange = 176;
inline constexpr screen::Attribute kLineCursor = 271;
inline constexpr screen::Attribute kLineCursorPlaying = 240;
inline constexpr screen::Attribute kLineSameTime = 14;
inline constexpr screen::Attribute kLineOther = 11;

// The rhythm grid's state (rhythmgrid.h): the cursor's cell, the columns
// shown and where the cursor line stands.
struct RhythmGridState {
    int gridColumn = 1; // odd: the cursor column's cell in the row text (1 .. 61)
    int gridRow = 0;    // the cursor's instrument row (0 .. ScreenRows - 10)
    // The cursor's column and the cursor instrument's event in it (-1 none).
    int32_t columnFirst = 0;
    int32_t columnLast = -1;
    int32_t instrumentEvent = -1;
    // The columns shown, from the display top: their first event, type and
    // value (edit::ColumnType).
    struct Column {
        int32_t first = 0;
        int32_t last = -1;
        int type = 6;
        int32_t value = 0;
    };
    std::vector<Column> columns;
    // The shown rows' texts (from screen column 17) and attributes, so that
    // the cells under the cursor line can be drawn again.
    std::vector<std::string> rowTexts;
    std::vector<screen::Attribute> rowAttrs;
    int rangeFirst = -1, rangeLast = -1; // shown columns of the marked range
    int lineColumn = -1; // the cell column right of which the cursor line stands; -1 none
};

struct TrackEditorState {
    int32_t cursorMeasure = 1; // position of the cursor's event (from 1)
    int32_t cursorStep = 1;
    int32_t cursorTick = 0;    // ticks into its measure
    int32_t editMode = kModeEdit;
    std::array<char, 2> pendingCommand{' ', ' '};
    int32_t rangeStart = -1;
    int32_t rangeEnd = -1;
    int32_t editField = 0; // 0 NOTE, 1 K#, 2 ST, 3 GT, 4 VEL
    int32_t inputMode = 0; // 0-5
    bool shiftLabelsShown = false; // the key bar shows the Shift labels 100-109
    RhythmGridState grid;

    struct Line {
        screen::Attribute attr = 0;
        bool dirty = true;
        std::string text;
    };
    std::vector<Line> lines; // one per event row
};

// Number of event rows: ScreenRows - 5 (at least 1).
int EventRows(const screen::TextScreen& screen);
// The name shown for an input mode (ten characters).
const char* InputModeName(int mode);
// The name of a pending range command on row 2, and its attribute.
std::string PendingCommandName(const std::array<char, 2>& command, screen::Attribute* attr);

void DrawTrackEditScreen(EditorScreens& s, int flags);
void DrawChannelHeader(EditorScreens& s, int track);

// The selection screen: Up and Down choose the track, Enter runs the track
// editor at the cursor position, Escape leaves. Returns 0.
int TrackEditorMenu(EditorScreens& s);
// Flag bits: 0x1 row 3 title, 0x2 the track list, 0x4 the bar entry.
void DrawTrackEditorTitle(EditorScreens& s, int flags);

} // namespace tonepad
