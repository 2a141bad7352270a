// The play monitor: the play screen's title, its help lines and a grid of
// 18 track columns (the group of 18 that holds the current track) showing
// each track's channel state as the walk plays it.
//
// Screen (80 x 30):
//   row 1        title: "        PLAY       " (black on yellow) or STOP
//   rows 3-7     the help lines at column 35
//   row 9        "TRACK  :" and the track numbers " %2d " at 8 + 4i
//   rows 10-21   MEASURE, STEP, "A   B  :" (notes sounding; ports A and B
//                summed inside the label), CHANNEL, PG.BANK, PROGRAM,
//                BENDER (a bar), PEDAL, MODULAT, VOLUME, EXPRESS, PANPOT (a
//                bar), each value in three cells at column 8 + 4i
//   rows 22-28   the level meter: two cells wide, from one cell right of the
//                column, filled from below (green up to level 100, red above)
//   row 29       cleared
//
// A column is drawn in its track's colour: Mute yellow, Mix magenta, REC
// red, a playing track white and, once it has ended, blue. Cells are drawn
// only when their cursor flag (playwalk.h) is set, and the flag is cleared;
// each refresh of the values draws one column that has flags, the columns
// taken in turn. On the selected track the selected parameter's cell shows
// its third character reversed (the bars an underline).
#pragma once

#include <cstdint>
#include <string>

#include "tonepad/model/playwalk.h"
#include "tonepad/screen/textscreen.h"

namespace tonepad {

struct EditorScreens;

class PlayMonitor {
public:
    enum Part : int {
        kPartTitle = 0x0001,
        kPartHelp = 0x0002,        // row 2 and the help lines
        kPartValues = 0x0400,      // tempo, port sums and one column of values
        kPartEmptyColumns = 0x2000,
        kPartGrid = 0x4000,        // labels, track numbers and rules (all flags set)
        kPartBottomRow = 0x8000,
        kPartsAll = 0xE403,
    };
    static constexpr int kColumns = 18;
    static constexpr int kFirstValueRow = 10;
    static constexpr int kMeterRow = 22;

    PlayMonitor(EditorScreens& screens, SequencerWalk& walk) : s_(screens), walk_(walk) {}

    void Draw(int parts);
    // The one-line channel state of a track on row 2 (the track view).
    void TrackMonitorLine(int track);
    // The column of a track number (from 1) past the last track, in blue.
    void DrawEmptyTrackColumn(int number);
    // Selects the parameter row (wrapping within 0-8) of a track for Page Up
    // and Page Down; both cells are marked for redraw.
    void SelectParam(int track, int param);
    int SelectedTrack() const { return selectedTrack_; }
    int SelectedParam() const { return selectedParam_; }

    // The colour of a track's column.
    static int ColumnColour(const TrackCursor& c);
    // The cell of a parameter as the monitor shows it ("OFF", "A 1", "---",
    // "%3d", " ON").
    std::string ParamText(const TrackCursor& c, int param) const;

private:
    void drawColumn(int column, TrackRecord* track);
    void drawBar(int column, int row, int64_t part, int64_t whole, int colour, bool selected);
    void drawMeter(int column, int level);
    int group() const;

    EditorScreens& s_;
    SequencerWalk& walk_;
    int selectedTrack_ = 0;
    int selectedParam_ = 0;
    int nextColumn_ = 0;
};

} // namespace tonepad
