/*
 * Draws the staff view into the off-screen staff image and copies it to the screen. Redraw with
 * kGeometry sets the image size, origin and scale that all later drawing reads; until then the 640
 * x 480 defaults hold. DrawPassage picks a first event with FirstIndex and draws the empty staff
 * in the key from KeyAt, which also resets the accidental state. It then walks the events group by
 * group: DrawNote draws heads, accidentals, ties and velocity boxes, while DrawPassage draws
 * rests, bar lines and stems and records the first and last events drawn and the cursor's x.
 * ToScreen copies the result into the view rectangle.
 */
#include "tonepad/editor/staffview.h"

#include <algorithm>
#include <set>

namespace tonepad {

namespace {

// The shape table: the first row whose limit a length (at time base 480)
// does not exceed; longer groups are whole notes.
struct ShapeRow {
    // Inclusive upper limit in ticks at time base 480. The rows must stay in ascending order,
    // since the first row that fits wins.
    int32_t upTo;
    NoteShape shape;
};
using S = NoteShape;
// A quarter note (480) falls to the 559 row: filled head, stem, no flags. An eighth (240) falls to
// the 279 row, with one flag.
constexpr ShapeRow kShapes[] = {
    {19, {S::kFilled, false, 0, 0}},
    {29, {S::kFilled, true, 4, S::kTriplet}},
    {39, {S::kFilled, true, 4, 0}},
    {49, {S::kFilled, true, 3, S::kTriplet}},
    {69, {S::kFilled, true, 3, 0}},
    {89, {S::kFilled, true, 2, S::kTriplet}},
    {109, {S::kFilled, true, 3, S::kDot}},
    {139, {S::kFilled, true, 2, 0}},
    {169, {S::kFilled, true, 1, S::kTriplet}},
    {199, {S::kFilled, true, 2, S::kDot}},
    {229, {S::kFilled, true, 2, S::kDoubleDot}},
    {279, {S::kFilled, true, 1, 0}},
    {339, {S::kFilled, true, 0, S::kTriplet}},
    {389, {S::kFilled, true, 1, S::kDot}},
    {449, {S::kFilled, true, 1, S::kDoubleDot}},
    {559, {S::kFilled, true, 0, 0}},
    {679, {S::kHalf, true, 0, S::kTriplet}},
    {779, {S::kFilled, true, 0, S::kDot}},
    {899, {S::kFilled, true, 0, S::kDoubleDot}},
    {1119, {S::kHalf, true, 0, 0}},
    {1359, {S::kWhole, false, 0, S::kTriplet}},
    {1559, {S::kHalf, true, 0, S::kDot}},
    {1799, {S::kHalf, true, 0, S::kDoubleDot}},
    {2399, {S::kWhole, false, 0, 0}},
    {3119, {S::kWhole, false, 0, S::kDot}},
};

// Where the 13 pieces of a tie arc end, in 188ths of its length.
constexpr int kTieEnds[14] = {0, 2, 6, 13, 24, 40, 64, 124, 148, 164, 175, 182, 186, 188};

// Staff positions (rows o + 6p) with solid and with dotted lines.
bool SolidPosition(int p) { return (p >= 18 && p <= 22) || (p >= 24 && p <= 28); }
// Position p lies at staff step 46 - 2p. The solid lines are steps 10..2 and -2..-10, and p 23
// (middle C) stays blank. The dotted lines are steps 38..30, 24..16, -16..-24 and -30..-38.
bool DottedPosition(int p)
{
    return (p >= 4 && p <= 8) || (p >= 11 && p <= 15) || (p >= 31 && p <= 35) || (p >= 38 && p <= 42);
}

// Treble-staff steps of the key signature's sharps (and, below, its flats), in signature order.
// DrawEmptyStaff draws each one again 14 steps lower on the bass staff.
constexpr int kSharpSteps[7] = {10, 7, 11, 8, 5, 9, 6};
constexpr int kFlatSteps[7] = {6, 9, 5, 8, 4, 7, 3};

int HeadGlyph(const NoteShape& s)
{
    return s.head == NoteShape::kWhole ? kGlyphHeadWhole : s.head == NoteShape::kHalf ? kGlyphHeadHalf : kGlyphHeadFilled;
}

} // namespace

// Lengths above 3119 give a plain whole note; zero or negative lengths fall into the first row.
NoteShape ShapeOfLength(int32_t ticks480)
{
    for (const ShapeRow& row : kShapes)
        if (ticks480 <= row.upTo)
            return row.shape;
    return NoteShape{NoteShape::kWhole, false, 0, 0};
}

StaffView::Rect StaffView::DefaultView() const
{
    const int cw = screen_.CellWidth(), ch = screen_.CellHeight();
    // With an 80 x 30 screen of 8 x 16 cells this gives left 256, top 48, width 384 and height
    // 415.
    return Rect{32 * cw, 3 * ch, (screen_.Columns() - 32) * cw, (screen_.Rows() - 4) * ch - 1};
}

void StaffView::SetScale(int scale)
{
    scale_ = scale == 2 ? 2 : 1;
    measureGap_ = 14 * scale_;
    sixteenth_ = 12 * scale_;
}

int StaffView::MainScreenMode() const { return options()[kStaffWide] != 0 ? kPassage : kEmptyStaff; }

int StaffView::PixelsOf(int64_t ticks) const
{
    // `quarter` is timeBase / 4 ticks, the span drawn as one sixteenth width. At time base 480,
    // 480 ticks give 480 * 12 / 120 = 48 pixels. The clamp keeps the int result in range.
    const int64_t quarter = std::max<int64_t>(1, model_.song.timeBase / 4);
    return static_cast<int>(std::clamp<int64_t>(ticks * sixteenth_ / quarter, -100000, 100000));
}

void StaffView::Line(int x1, int y1, int x2, int y2)
{
    // Held to the image: long gates and ties reach far past its edge.
    const int right = width_ - 1;
    // A line wholly left or right of the image is dropped, instead of being pressed flat against
    // the edge column.
    if ((x1 < 0 && x2 < 0) || (x1 > right && x2 > right))
        return;
    screen_.StaffLine(std::clamp(x1, 0, right), std::clamp(y1, 0, height_ - 1), std::clamp(x2, 0, right),
                      std::clamp(y2, 0, height_ - 1));
}

void StaffView::Redraw(int flags, bool playing)
{
    switch (flags) {
    case kGeometry: {
        const screen::ScreenGeometry& g = screen_.geometry();
        width_ = g.columns * g.cellWidth;
        height_ = g.height;
        // Leaves at least 398 rows under the origin. A 480-row screen with 16-row cells gives
        // min(64, 82) = 64; a 400-row screen gives 2.
        origin_ = std::max(0, std::min(4 * g.cellHeight, height_ - 398));
        screen_.SetStaffOrigin(origin_);
        SetScale(options()[kStaffWide] != 0 ? 2 : 1);
        // Only an unset view is replaced, so a rectangle set with SetView survives geometry
        // redraws.
        if (view_.width == 0)
            view_ = DefaultView();
        break;
    }
    case kEmptyStaff: {
        const KeyChange* k = model_.song.keys.empty() ? nullptr : &model_.song.keys.front();
        DrawEmptyStaff(k ? k->sharps : 0);
        break;
    }
    default:
        DrawPassage(playing);
        break;
    }
}

void StaffView::DrawEmptyStaff(int key)
{
    screen_.SetStaffOrigin(origin_);
    screen_.ClearStaffImage();
    const int right = width_ - 1, bottom = height_ - 1;
    screen_.StaffLine(4, 0, 4, bottom);
    screen_.StaffLine(0, bottom, right, bottom);
    for (int p = 0; p <= 42; ++p) {
        const int y = origin_ + 6 * p;
        if (SolidPosition(p))
            screen_.StaffLine(4, y, right, y);
        else if (DottedPosition(p))
            screen_.StaffDottedLine(61, y, right, y);
    }
    // Also resets every step's accidental state, so each redraw counts accidentals anew from its
    // first group.
    spelling_.SetKeyAccidentals(key);
    key = spelling_.key();
    // Note 70 is "Bb" in every flat key and note 71 is "B " in every sharp key, so the treble clef
    // always sits at step 6. Note 50 is "D " in every key, which puts the bass clef at step -6.
    screen_.StaffGlyph(14, NoteStaffStep(key, key < 0 ? 70 : 71), kGlyphTrebleClef);
    screen_.StaffGlyph(14, NoteStaffStep(key, 50), kGlyphBassClef);
    for (int j = 0; j < std::abs(key); ++j) {
        const int step = key > 0 ? kSharpSteps[j] : kFlatSteps[j];
        const int glyph = key > 0 ? kGlyphSharp : kGlyphFlat;
        screen_.StaffGlyph(26 + 5 * j, step, glyph);
        screen_.StaffGlyph(26 + 5 * j, step - 14, glyph);
    }
    const int graph = height_ - 129;
    screen_.StaffLine(4, graph, right, graph);
    int tick = 0;
    // The time ruler above the graph has one tick per sixteenth, starting at the first group's x,
    // and every fourth tick is twice as tall.
    for (int x = measureGap_ + 61; x <= right; x += sixteenth_, ++tick)
        screen_.StaffLine(x, graph, x, graph - (tick % 4 == 0 ? 6 : 3));
    screen_.StaffDottedLine(4, height_ - 65, right, height_ - 65);
}

int32_t StaffView::FirstIndex(const TrackRecord* track, int32_t cursor) const
{
    // The ticks that fit between the first group's x and the view's right edge. A 384-pixel view
    // with StartX 75 at time base 480 holds 309 * 120 / 12 = 3090 ticks.
    int64_t budget = static_cast<int64_t>(view_.width - StartX()) * (model_.song.timeBase / 4) /
        std::max(1, sixteenth_);
    int32_t i = cursor - 1;
    for (; i >= 0; --i) {
        const SeqEvent* e = model_.EventIfAny(track, i);
        if (!e)
            break;
        const uint8_t k = e->kind();
        // Stopping at a measure end or same-measure event starts the passage at the cursor's
        // measure whenever that measure fits.
        if (k == kKindMeasureEnd || k == kKindSameMeasure)
            break;
        if (IsTimed(k)) {
            budget -= e->step();
            if (budget < 0)
                break;
        }
    }
    // The event that stopped the walk is left out, and the result never passes the cursor.
    return std::min(i + 1, std::max(cursor, 0));
}

int StaffView::KeyAt(const TrackRecord* track, int32_t first, bool playing) const
{
    if (playing)
        return track->cursor.key;
    // Outside play, the key is the song's first key, replaced by each music-key event up to and
    // including `first`; the last one wins.
    int key = model_.song.keys.empty() ? 0 : model_.song.keys.front().sharps;
    for (int32_t i = 0; i <= first && i < track->eventCount; ++i) {
        const SeqEvent* e = model_.EventIfAny(track, i);
        if (e && e->kind() == kKindMusicKey)
            key = e->keySharps();
    }
    return key;
}

void StaffView::DrawNote(int x, int step, int note, const SeqEvent& e, const NoteShape& shape)
{
    const int32_t* opt = options();
    if (opt[kStaffHeads]) {
        // Runs only with the heads option, so the accidental state advances only while heads are
        // drawn.
        switch (spelling_.NoteAccidental(note)) {
        case StaffSpelling::kSharp: screen_.StaffGlyph(x - 6, step, kGlyphSharp); break;
        case StaffSpelling::kFlat: screen_.StaffGlyph(x - 6, step, kGlyphFlat); break;
        case StaffSpelling::kNatural: screen_.StaffGlyph(x - 6, step, kGlyphNatural); break;
        default: break;
        }
        screen_.StaffGlyph(x, step, HeadGlyph(shape));
        if (shape.marks & NoteShape::kDot)
            screen_.StaffGlyph(x + 6, step, kGlyphDot);
        if (shape.marks & NoteShape::kDoubleDot)
            screen_.StaffGlyph(x + 6, step, kGlyphDoubleDot);
        if (shape.marks & NoteShape::kTriplet)
            screen_.StaffGlyph(x, step - 2, kGlyphTriplet);
        auto ledger = [&](int s) { Line(x - 5, RowOfStep(s), x + 5, RowOfStep(s)); };
        // Middle C takes one ledger line. Steps 12 and up (or -12 and down) take one on every even
        // step out to the note, so step 15 gets lines at 12 and 14.
        if (step == 0)
            ledger(0);
        for (int s = 12; s <= step; s += 2)
            ledger(s);
        for (int s = -12; s >= step; s -= 2)
            ledger(s);
    }
    if (opt[kStaffVelocityBoxes]) {
        const int right = std::min(x + PixelsOf(e.gate()), width_ - 1);
        // The box is velocity pixels tall, standing on the image's bottom row. It is dropped when
        // the head lies past the right edge.
        if (x <= right)
            screen_.StaffFrame(x, height_ - 1 - e.velocity(), right, height_ - 1);
    }
    if (e.tie()) {
        // The arc spans the gate plus one measure gap for each further measure tied over. Starting
        // 4 pixels under the head, its 13 pieces step down one pixel each to 6 pixels lower and
        // then back up.
        const int length = PixelsOf(e.gate()) + (e.tie() - 1) * measureGap_;
        const int y = RowOfStep(step) + 4;
        for (int k = 0; k < 13; ++k) {
            const int drop = k <= 6 ? k : 12 - k;
            const int x1 = x + length * kTieEnds[k] / 188;
            const int x2 = x + length * kTieEnds[k + 1] / 188;
            Line(x1, y + drop, x2, y + drop);
        }
    }
}

void StaffView::DrawPassage(bool playing)
{
    TrackRecord* track = model_.TrackByIndex(model_.currentTrack);
    firstDrawn_ = lastDrawn_ = -1;
    cursorX_ = -1;
    if (!track) {
        Redraw(kEmptyStaff);
        return;
    }
    const int32_t cursor = std::clamp(track->editCursor, 0, std::max(0, track->eventCount));
    const int32_t first = FirstIndex(track, cursor);
    // Drawn before the groups, since the key it sets in the spelling decides every note's step and
    // accidental.
    DrawEmptyStaff(KeyAt(track, first, playing));

    const int32_t* opt = options();
    const int32_t timeBase = std::max<int32_t>(1, model_.song.timeBase);
    int startX = StartX();
    int64_t timeDrawn = 0;
    int32_t i = first;
    firstDrawn_ = first;
    while (i < track->eventCount) {
        const int x = startX + PixelsOf(timeDrawn);
        if (x >= view_.width)
            break;
        // One group: the notes that start at one time and what lies between.
        struct GroupNote {
            int note;
            int step;
            SeqEvent event;
        };
        std::vector<GroupNote> notes;
        std::set<int> occupied;
        int64_t length = 0;
        const int32_t groupStart = i;
        uint8_t firstKind = 0;
        bool bar = false;
        const int32_t grid = std::max<int32_t>(1, timeBase / 8);
        // At time base 480 the grid is 60 ticks. Offsets 0 and 25 round to the same slot and stay
        // in one group; 30 rounds to the next slot.
        auto roundedTo32nd = [&](int64_t t) { return (t + grid / 2) / grid; };
        while (i < track->eventCount) {
            const SeqEvent& e = *model_.EventIfAny(track, i);
            const uint8_t k = e.kind();
            if (k == kKindMeasureEnd || k == kKindSameMeasure) {
                // A bar event that comes first in a group forms a group by itself and is consumed.
                // Met later, it ends the group and is left for the next one.
                if (i == groupStart) {
                    bar = true;
                    firstKind = k;
                    if (i == cursor)
                        cursorX_ = x;
                    ++i;
                }
                break;
            }
            if (IsNote(k)) {
                // A note that starts later than the group's first event begins the next group; the
                // first event itself never does.
                const bool later = opt[kStaffGroup32nd] ? roundedTo32nd(timeDrawn + length) != roundedTo32nd(timeDrawn)
                                                        : length != 0;
                if (i != groupStart && later)
                    break;
                const int step = NoteStaffStep(spelling_.key(), k);
                notes.push_back({k, step, e});
                occupied.insert(step);
            }
            if (i == groupStart)
                firstKind = k;
            // Only timed events lengthen the group; untimed commands between notes add nothing.
            if (IsTimed(k))
                length += e.step();
            if (i == cursor)
                cursorX_ = x;
            ++i;
        }
        lastDrawn_ = i - 1;
        const NoteShape shape = ShapeOfLength(static_cast<int32_t>(
            std::min<int64_t>(length * 480 / timeBase, INT32_MAX)));
        timeDrawn += length;

        bool sounding = false;
        int lowest = 0, highest = 0;
        for (const GroupNote& n : notes) {
            // Silent notes (gate or velocity 0) draw nothing, and a group of only silent notes is
            // drawn as a rest.
            if (n.event.gate() == 0 || n.event.velocity() == 0)
                continue;
            // A head whose step just below is occupied (a second) moves 6 pixels right so the two
            // heads do not overlap; silent notes count as occupied too.
            const int headX = occupied.count(n.step - 1) ? x + 6 : x;
            DrawNote(headX, n.step, n.note, n.event, shape);
            if (!sounding || n.step < lowest)
                lowest = n.step;
            if (!sounding || n.step > highest)
                highest = n.step;
            sounding = true;
        }
        if (!sounding) {
            if (bar) {
                // The bar line runs from step 10 to step -10 (rows o + 108 to o + 168), and every
                // later group moves right by the measure gap.
                Line(x, origin_ + 108, x, origin_ + 168);
                startX += measureGap_;
            } else if (firstKind != kKindFree && length > 0) {
                // A group of no time has no rest to show.
                const bool longRest = shape.head != NoteShape::kFilled;
                // Whole and half rests sit at step 7, all other rests at step 6. A filled shape's
                // flags pick glyphs 26..30.
                const int restStep = longRest ? 7 : 6;
                const int glyph = shape.head == NoteShape::kWhole ? kGlyphRestWhole
                    : shape.head == NoteShape::kHalf               ? kGlyphRestHalf
                                                                   : kGlyphRestQuarter + shape.flags;
                screen_.StaffGlyph(x, restStep, glyph);
                if (shape.marks & NoteShape::kDot)
                    screen_.StaffGlyph(x + 6, restStep, kGlyphDot);
                if (shape.marks & NoteShape::kDoubleDot)
                    screen_.StaffGlyph(x + 6, restStep, kGlyphDoubleDot);
                if (shape.marks & NoteShape::kTriplet)
                    screen_.StaffGlyph(x + 6, restStep, kGlyphTriplet);
            }
        } else if (opt[kStaffStems]) {
            // Stems always point up, from the lowest head to 7 steps above the highest, and the
            // flags hang at that top.
            if (shape.flags > 0)
                screen_.StaffGlyph(x + 2, highest + 7, kGlyphFlag1 + shape.flags - 1);
            if (shape.stem)
                Line(x + 2, RowOfStep(lowest), x + 2, RowOfStep(highest + 7));
        }
    }
}

void StaffView::ToScreen()
{
    const Rect& v = view_;
    if (v.width <= 0 || v.height <= 1)
        return;
    screen_.DrawLine(v.left, v.top, v.left + 3, v.top, 0);
    screen_.DrawLine(v.left + 4, v.top, v.left + v.width - 1, v.top, 15);
    // When the view is shorter than the image, the image's bottom rows are kept and its top is cut
    // off.
    const int rows = std::min(v.height - 1, height_);
    screen_.CopyStaffToScreen(0, height_ - rows, std::min(v.width, width_), rows, v.left, v.top + 1);
    screen_.DrawLine(v.left + v.width - 1, v.top, v.left + v.width - 1, v.top + v.height - 1, 15);
    screen_.DrawLine(v.left, v.top + v.height, v.left + v.width - 1, v.top + v.height, 0);
}

} // namespace tonepad
