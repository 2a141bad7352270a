// Drawing a page of a finished layout: the page itself (its rows evened
// out over the page height, the six page texts, the title block), one row
// of staves (draw_score), and the notes, rests and texts of a measure.
//
// Coordinates are layout units, y downward, relative to the area inside the
// page margins; the page-offset adds below put the margins on. Everything
// goes into the engine object's display list, which DrawPage flushes onto
// the canvas at the end. While the engine's drawing switch is off the adds
// record nothing, so the same code measures without drawing.
//
// The staff line interval L is the engine's lineInterval (SetLineInterval);
// a staff position p lies at y = top + e + 5L - (L / 2) * p, e being the
// clef offset (0 for 'G' and 'T', L for 'F', L / 2 for 'C'); notes are
// placed from the reference line R one interval below the bottom line.
#pragma once

#include "model/model.h"
#include "draw/state.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Glyph placement flags (PutGlyph)

constexpr unsigned kPutRight = 0x80000000u;    // x is the right edge
constexpr unsigned kPutCenter = 0x40000000u;   // x is the centre
constexpr unsigned kPutBottom = 0x10000000u;   // y is the bottom edge
constexpr unsigned kPutMiddle = 0x08000000u;   // y is the middle
constexpr unsigned kPutMirror = 0x00200000u;   // mirrored top to bottom
constexpr unsigned kPutDouble = 0x00100000u;   // the width doubled

// The box a glyph was placed in (page coordinates without the margins).
struct GlyphBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// ---------------------------------------------------------------------------
// Page-offset adds: the song's left and top margins are added, nothing is
// recorded while the drawing switch is off.

// A line in the pen width of the settings, or in the width given.
void AddPageLine(SvxDrawState* engine, int x1, int y1, int x2, int y2);
void AddPageLine(SvxDrawState* engine, int x1, int y1, int x2, int y2, int width);
// An arc of the ellipse around (cx, cy) from the start angle to the end
// angle (degrees, counter-clockwise; 0 the right end, 90 the top).
void AddPageArc(SvxDrawState* engine, int cx, int cy, int rx, int ry, int startAngle, int endAngle);
// A slur between two points, with the box of the glyph named by the caller.
void AddPageSlur(SvxDrawState* engine, int x1, int y1, int x2, int y2, int boxLeft, int boxTop, int boxWidth,
                 int boxHeight, int direction);
// A tie between two points: the glyph's box and, for direction 1, bulging
// upward; glyph id 0 gives the box (direction, 0, -1, -1) and direction 1.
void AddTie(SvxDrawState* engine, int x1, int y1, int x2, int y2, int direction, int id);
// A glyph filling the box from (min x, min y) to (max x, max y) inclusive,
// mirrored top to bottom when the direction is not 1.
void AddPageImage(SvxDrawState* engine, int x1, int y1, int x2, int y2, int direction, int flags, int id);
// Places a glyph by a reference point: its own size, or with size bit 0x1
// to 0x20 a fixed box (4 x 8 to 24 x 48, the lowest bit winning); kPutDouble
// doubles the width; the alignment flags move the point; kPutMirror mirrors
// it; kGlyphSheet53 takes sheet 53 for ids above 52. Returns the box (the
// width is the advance callers use), also while drawing is off.
GlyphBox PutGlyph(SvxDrawState* engine, unsigned flags, int x, int y, int id);
// The width and height of a glyph as it is drawn now.
int GlyphWidth(SvxDrawState* engine, int id);
int GlyphHeight(SvxDrawState* engine, int id);

// ---------------------------------------------------------------------------
// The page

// Draws page `page` (from 1) into the display list and flushes it onto the
// canvas; a page without rows draws nothing.
void DrawPage(SvxDrawState* engine, int page);
// The six page texts of the settings' "PageText" bits.
void DrawPageTexts(SvxDrawState* engine);
// Page text n (0 to 5) with its macros expanded: %title, %page, %max,
// %year, %month, %day, %time, %filename, %fullname; at most 519 bytes (cut
// at a character boundary).
std::string ExpandPageMacros(SvxDrawState* engine, int n);
// Draws the title and the credits from y (the room for the tempo marks
// after them); returns the y below them.
int DrawTitleBlock(SvxDrawState* engine, int y);
// Spreads `extra` units over the gaps between the staves of the current row.
void StretchHeight(SvxDrawState* engine, int extra);
// The page DrawPage draws (for %page), and the first measure of it (from 1;
// -1 unknown).
int GetDrawingPage(const SvxDrawState* engine);
int GetDrawingPageFirstMeasure(const SvxDrawState* engine);

// ---------------------------------------------------------------------------
// Hit rectangles of the texts drawn, of the kinds kWordsRect* (draw/state.h).

// Records the rectangle of a text of laid-out row `row` (mapped to the
// song's own row through the row mask) in measure `measure`; lyrics and
// markers of a measure that later measures repeat get one more rectangle
// per repeat, each one text height lower.
void AddWordsRect(SvxDrawState* engine, int kind, int row, int measure, int x, int y, int width, int height);
// 0 nothing, or the kind found: kWordsRectLyric, kWordsRectChord,
// kWordsRectMarker, or kWordsBelowChord between a chord name and the lyric
// line of the same row and measure; the row and measure are
// written only for a result above 0.
int HitTestWordsRect(SvxDrawState* engine, int x, int y, int* row, int* measure);
// The first rectangle of that kind, row and measure; false (outputs
// untouched) when there is none.
bool GetWordsRect(SvxDrawState* engine, int kind, int row, int measure, int* left, int* top, int* right,
                  int* bottom);

// ---------------------------------------------------------------------------
// A row of staves

// Draws the row at (x, y) starting with measure m0; returns 0.
int draw_score(SvxDrawState* engine, int x, int y, int m0);
// With a height: keeps it as the bar height. With 0: a bar line from (x, y)
// down by the kept height. Returns the width, 5.
int BarLine(SvxDrawState* engine, int x, int y, int height);
// The signs between the measure before m and m: cancelled key, repeat or
// double bar lines, the key signature. Kind 1 at a row start, 2 inside a
// row, 3 at a row end. `track` is the staff's track (null: the current
// track). Returns the width.
int KeyAndBarline(SvxDrawState* engine, int m, int x, int top, int clefOffset, int kind, const Track* track = nullptr);
// The metre of measure m when it is shown there (and at a row start a
// start-repeat sign after it). Kind 1 row start, 2 inside a row. Returns
// the width.
int DrawMetre(SvxDrawState* engine, int m, int x, int top, int kind, const Track* track = nullptr);
// The y of the lyric line of staff row `row`.
int LyricTop(SvxDrawState* engine, int row, int R, int L);
// The room on either side of the clef and after a key signature: signs
// never touch each other or the system line.
constexpr int kSignGap = 8;
// The width a row start takes for its clef (the G clef's room with its gaps).
int ClefAreaWidth(SvxDrawState* engine);
// The clef offset e of a clef letter at interval L.
int ClefOffset(char clef, int L);

// ---------------------------------------------------------------------------
// Notes, rests and measure texts

// Draws the track's notes of measure m (the measure's content starts at x);
// with `continuation` only the ties reaching into it, which end short of x:
// there x is the last bar line of the row before the measure.
void DrawMeasureNotes(SvxDrawState* engine, int x, int R, Track* track, int m, int continuation);
// Draws one note at x (measure start + its x offset).
void DrawNote(SvxDrawState* engine, int x, int R, Track* track, int index, Note* note, int continuation);
// The display list's colour for a note (null: black), by the colour mode:
// 0 black, 1 the note's own colour, 2 by note name, 3 by pitch class.
void NoteColor(SvxDrawState* engine, const Note* note);
// The band of n lines, each one unit lower than the one before (drawn as
// one line as high as the band).
void AddThickLine(SvxDrawState* engine, int x1, int y1, int x2, int y2, int n);
// Where the texts drawn so far along a staff row end, band by band (a band
// being the height a text covers), and the staves' width, which no text
// runs past. Every text over or under a staff row (the tempo marks, track
// names and octave or capo marks over it, markers, chord names with their
// raised and lowered parts, lyrics, measure numbers, ending numbers) is
// taken by drawn(), and those placed along the row through fit(): a text
// keeps at least a space, of the font of the text before it, from every
// text before it whose band it shares, of whatever font and height.
struct RowTextEnds {
    static constexpr int kNothing = INT_MIN;
    int left = kNothing;   // where texts may start (the staves' start)
    int right = INT_MAX;   // the staves' end
    int partsRoom = 0;     // of every line of the row's chord names (ChordPartsRoom)

    // Where the row's texts before it that share any of the band from y
    // down by `height` let a text start.
    int after(int y, int height) const
    {
        const int bottom = y + std::max(height, 1);
        int end = kNothing;
        for (const Band& b : bands)
            if (b.top < bottom && y < b.bottom)
                end = std::max(end, b.end);
        return end;
    }
    // Where a text `width` wide that wants to start at `want` stands on its
    // band, `from` being where the text before it lets it start (its own
    // piece before it, else the row's texts: after()): at `want`, or
    // further right as `from` or the staves' start need, or further left so
    // that it ends by `right`, never left of `from` or of the staves.
    int fit(int from, int want, int width) const
    {
        const int at = std::max({want, from, left});
        if (at + width <= right)
            return at;
        const int pulled = std::max(right - width, left);
        return pulled >= from ? pulled : at;
    }
    // A text covering the band from y down by `height` ends at `end`;
    // `space` is a space of its font.
    void drawn(int y, int height, int end, int space)
    {
        const int bottom = y + std::max(height, 1);
        for (Band& b : bands) {
            if (b.top == y && b.bottom == bottom) {
                b.end = std::max(b.end, end + space);
                return;
            }
        }
        bands.push_back({y, bottom, end + space});
    }

    struct Band {
        int top, bottom; // y from top to bottom, the bottom not in it
        int end;         // where the next text may start
    };
    std::vector<Band> bands;
};

// Places a marker, chord name or lyric (kMeasureText*) of measure m on the
// notes of the measure, from `first` (the track's first note at or after
// the measure). A piece keeps at least a space from the piece before it on
// its line, of this text and, with `row`, of the row's texts before it;
// `row` then takes where this text's lines end. With `row`, a piece stands
// at its note (pulled left to end where the staves do); a piece that
// cannot stand there on its line goes, alone, to the first line below that
// line where it can: the lines a line's pieces go down to come right under
// it, before the text's next line (a second verse), and new ones are added
// there as needed. Only a piece no such line takes (a text has at most 64
// lines) moves right on its own line instead. A piece that would run past
// the staves' end from where it starts (a third of their width from it at
// least) folds there: its parts, one a line, each from where it starts, go
// on lines above its line for a marker (whose last line stays over the
// chord names), below it for the others; the first (a marker's last) stays
// on the piece's line unless other pieces follow it there. Parts past the
// 64 lines are cut, and said (TellLeftOut). The text as placed (its pieces
// moved to the lines added, each after as many separators as before, so
// on the same note) is returned when a piece went down, else an empty text.
// With `verses` (and `row`), a verse (a line of the text as written, with
// the lines `joined` joins to it) starts no higher than on the line
// from.at(verse) (from 0): empty lines come before it as needed, and the
// text is returned then too; `verses` takes the line each verse started on
// and how many lines it took (its own and those its pieces went down to).
// A joined line (a part of a piece placed before) stays with the line
// before it: no empty line comes between them, and its pieces stand on it.
// The parts of a piece that folds go on the lines right under the line it
// stands on, one after the other, each from where its line lets it start.
struct VerseLines {
    std::vector<int> from; // the row's: the line each verse starts on at least
    uint64_t joined = 0;   // the text's joined lines (MeasureText::joinedLines)
    std::vector<int> at;   // this text's: the line each verse started on
    std::vector<int> took; // and how many lines it took
};
std::string DrawMeasureText(SvxDrawState* engine, int kind, Note* first, const char* text, int m, int x, int y,
                            const Track* track = nullptr, RowTextEnds* row = nullptr, VerseLines* verses = nullptr);
// How a tie into `note` is drawn: +1 bulging upward (above the heads), -1
// downward. False when no tie is to be drawn.
bool TieDirection(SvxDrawState* engine, const Track* track, const Note* note, int* direction);
// A chord name with its roots respelled for a capo: key index `key` (0..14)
// of the sounding key; roots not in the key's row stay as they are.
std::string TransposeChordName(const char* text, int key, int capo);
