// The staff view: the passage around the cursor of the current track drawn
// as notes on a grand staff in the off-screen staff image, and copied into a
// rectangle of the screen (right of the track editor's event lines, beside
// the main screen's windows).
//
// Pixel geometry of the staff image (ScreenColumns x CellWidth wide, as high
// as the screen): the vertical origin o = min(4 x CellHeight, height - 398),
// not below 0; staff step d lies on pixel row o + 138 - 3d (middle C is step
// 0, each step a line or a space); the treble staff's lines are steps 2-10,
// the bass staff's -10 to -2. Time runs to the right: a sixteenth note is
// 12 pixels (24 at the wide scale) and every bar line adds a measure gap of
// 14 (28) pixels; the first group starts at x = gap + 61, after the clefs and
// the key signature.
//
// A redraw groups the events from a first index near the cursor: a group is
// the notes that start at one time (with the commands between them) and
// lasts until the next note; its length picks a note shape (head, stem,
// flags, dot, triplet mark) from a table made for time base 480. Measure
// ends and same-measure events draw bar lines. Accidentals follow the key and
// what was drawn before them on the same staff step.
#pragma once

#include <cstdint>
#include <vector>

#include "tonepad/editor/spelling.h"
#include "tonepad/model/model.h"
#include "tonepad/screen/textscreen.h"

namespace tonepad {

// Words of the staff options (EditorSettings::staffOptions).
enum StaffOption : int {
    kStaffGateBars = 0,
    kStaffVelocityBoxes = 1,
    kStaffHeads = 6, // heads, accidentals, dots and ledger lines
    kStaffStems = 7, // stems and flags
    kStaffWide = 8,
    kStaffGroup32nd = 9,
    kStaffCursorLine = 11,
    kStaffLocation = 12, // the LOCATION line of the track editor
};

// A group's note shape.
struct NoteShape {
    enum Head : uint8_t { kFilled = 1, kHalf = 2, kWhole = 4 };
    enum Mark : uint8_t { kTriplet = 1, kDot = 2, kDoubleDot = 4 };
    uint8_t head = kFilled;
    bool stem = false;
    uint8_t flags = 0; // 0-4
    uint8_t marks = 0;
    bool operator==(const NoteShape&) const = default;
};
// The shape of a group `ticks480` long at time base 480.
NoteShape ShapeOfLength(int32_t ticks480);

// Glyph numbers of the staff view.
enum StaffGlyphNumber : int {
    kGlyphTrebleClef = 12,
    kGlyphBassClef = 13,
    kGlyphSharp = 14,
    kGlyphFlat = 15,
    kGlyphNatural = 16,
    kGlyphHeadFilled = 17,
    kGlyphHeadHalf = 18,
    kGlyphHeadWhole = 19,
    kGlyphFlag1 = 20, // 20-23: one to four flags
    kGlyphRestWhole = 24,
    kGlyphRestHalf = 25,
    kGlyphRestQuarter = 26, // 26-30: quarter, then one to four flags
    kGlyphDot = 31,
    kGlyphDoubleDot = 32,
    kGlyphTriplet = 33,
};

class StaffView {
public:
    // Redraw flags.
    enum : int { kGeometry = 0, kEmptyStaff = 1, kPassage = 2 };

    struct Rect {
        int left = 0, top = 0, width = 0, height = 0; // pixels on the screen
    };

    StaffView(screen::TextScreen& screen, Model& model) : screen_(screen), model_(model) {}

    // 0: the geometry (image size and vertical origin, scale from the wide
    // option); 1: the empty staff in the song's key; 2: the passage around
    // the edit cursor of the current track. `playing` takes the key from the
    // track's play cursor instead of the song.
    void Redraw(int flags, bool playing = false);
    // Copies the picture into the view rectangle: the image's bottom rows,
    // as wide as the view, one row below the view's top, with a white frame
    // line along the top (black over its first 4 pixels) and the right edge
    // and a black line below.
    void ToScreen();

    // The rectangle on the screen. The editor screens use DefaultView().
    void SetView(const Rect& view) { view_ = view; }
    const Rect& view() const { return view_; }
    Rect DefaultView() const;
    void SetScale(int scale);
    // The display mode of the main screen: 2 with the wide scale, else 1.
    int MainScreenMode() const;

    void DrawEmptyStaff(int key);

    // Geometry.
    int Origin() const { return origin_; }
    int RowOfStep(int step) const { return origin_ + 138 - 3 * step; }
    int MeasureGap() const { return measureGap_; }
    int SixteenthWidth() const { return sixteenth_; }
    int StartX() const { return measureGap_ + 61; }
    int ImageWidth() const { return width_; }
    int ImageHeight() const { return height_; }

    // What the last passage redraw drew.
    int32_t FirstDrawn() const { return firstDrawn_; }
    int32_t LastDrawn() const { return lastDrawn_; }
    int CursorX() const { return cursorX_; }
    const StaffSpelling& spelling() const { return spelling_; }

private:
    const int32_t* options() const { return model_.settings.staffOptions; }
    int PixelsOf(int64_t ticks) const;
    int32_t FirstIndex(const TrackRecord* track, int32_t cursor) const;
    int KeyAt(const TrackRecord* track, int32_t first, bool playing) const;
    void DrawPassage(bool playing);
    void DrawNote(int x, int step, int note, const SeqEvent& e, const NoteShape& shape);
    void Line(int x1, int y1, int x2, int y2);

    screen::TextScreen& screen_;
    Model& model_;
    StaffSpelling spelling_;
    Rect view_;
    int width_ = 640;
    int height_ = 480;
    int origin_ = 64;
    int scale_ = 1;
    int measureGap_ = 14;
    int sixteenth_ = 12;
    int32_t firstDrawn_ = -1;
    int32_t lastDrawn_ = -1;
    int cursorX_ = -1;
};

} // namespace tonepad
