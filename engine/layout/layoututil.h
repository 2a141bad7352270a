// Small helpers shared by the pagination and the page drawing: measures by
// number without walking the list each time, the measures around a bar
// line, keys as a staff shows them, the first track of a staff row, and
// texts wrapped to a width.
#pragma once

#include "model/model.h"
#include "layout/state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace layout {

// The measures a layout lays out and draws: the song's own
// (Song::songMeasureCount), never more than the measure list holds.
int MeasureCount(SvxLayoutState* engine);

// Measure m of the song (null outside 0 .. MeasureCount - 1), by the
// engine's index of the measures.
Measure* MeasureAt(SvxLayoutState* engine, int m);

// A measure that is printed (not a repeated copy).
inline bool Shown(const Measure* m)
{
    return m && !(m->flags & kMeasureRepeatCopy);
}

// The last printed measure before m, and the first from m on (-1: none).
int PrevShown(SvxLayoutState* engine, int m);
int NextShown(SvxLayoutState* engine, int m);

// Sharps and flats of measure m's key as a staff with that capo shows it.
struct KeySigns {
    int sharps = 0;
    int flats = 0;
    bool operator==(const KeySigns&) const = default;
};
KeySigns KeyOf(SvxLayoutState* engine, int m, int capo);

// True when the two measures' metres are written differently.
bool MeterDiffers(const Measure* a, const Measure* b);

// The measures after `measure` that the settings text shows as repeats of
// it, in order; null when there are none. They are found in the text model
// once for a layout (MIDI_step4 lets the next layout find them anew), as
// the text model does not change while a layout's pages are drawn.
const std::vector<int32_t>* TextRepeatsOf(SvxLayoutState* engine, int measure);

// The first track (in track order) on staff row `row`, or null.
Track* RowTrack(SvxLayoutState* engine, int row);
// The staff line interval of a track's staff (20, or scaled for tablature).
int IntervalOf(SvxLayoutState* engine, const Track* track);

// The room the chord names of staff row `row` in the shown measures from
// `first` to `last` take besides their lines' height, on every line: the
// most any of them takes for its raised and lowered parts.
int ChordPartsRoom(SvxLayoutState* engine, int row, int first, int last);

// The lines the markers of staff row `row` in the shown measures from
// `first` to `last` take over the staff: the most any of them has (0 when
// there is none). Every marker ends on the last of them.
int MarkerLines(SvxLayoutState* engine, int row, int first, int last);

// A line of an engine text, with whether it is plain: without the
// separators that put pieces on notes (TAB, ";", "|"), which only a plain
// line may be broken at will.
struct TextLine {
    std::string text;
    bool plain = true;
};

// The lines of an engine text, split at the two characters "\n" (neither a
// double-byte character's trail byte nor an escaped backslash is taken for
// the backslash: model/measuretext.h); each line as written.
std::vector<TextLine> TextLines(const char* text);

// A plain line broken into pieces no wider than `room` in score font
// `font` (each at least one character, never half of an escaped one), at
// the last blank that fits where there is one; the blanks at a break go.
std::vector<std::string> WrapLine(SvxLayoutState* engine, int font, const std::string& line, int room);

// The text with every plain line (with `anyLine`, every line) wider than
// `room` in score font `font` wrapped, the lines joined by "\n" again; the
// other lines as they were. `joined` (when given) takes the text's joined
// lines (MeasureText::joinedLines) and gives the wrapped text's: a line's
// parts after its first go on with it.
std::string WrapText(SvxLayoutState* engine, int font, const char* text, int room, bool anyLine = false,
                     uint64_t* joined = nullptr);

} // namespace layout
