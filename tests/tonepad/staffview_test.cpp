// Note spelling and the staff view, drawn on a recording surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screenharness.h"
#include "trackbuild.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/spelling.h"
#include "tonepad/editor/staffview.h"

using namespace tonepad;
using tonepadtest::EditorHarness;

TEST(NoteSpelling, NamesAndStaffStepsFollowTheKey)
{
    struct Case {
        int key, note;
        const char* name;
        int step;
    } cases[] = {
        {0, 60, "C ", 0},   {0, 59, "B ", -1},  {0, 57, "A ", -2},  {0, 69, "A ", 5},   {0, 71, "B ", 6},
        {0, 61, "C#", 0},   {0, 63, "Eb", 2},   {0, 68, "G#", 4},   {0, 70, "Bb", 6},   {-1, 61, "C#", 0},
        {-2, 61, "Db", 1},  {1, 63, "D#", 1},   {3, 65, "E#", 2},   {4, 60, "B#", -1},  {7, 72, "B#", 6},
        {-7, 59, "Cb", 0},  {-7, 64, "Fb", 3},  {-4, 71, "Cb", 7},  {-3, 71, "B ", 6},  {2, 70, "A#", 5},
        {0, 0, "C ", -35},  {0, 127, "G ", 39}, {9, 60, "B#", -1},  {-9, 59, "Cb", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " note " + std::to_string(c.note));
        EXPECT_EQ(NoteName(c.key, c.note), c.name);
        EXPECT_EQ(NoteStaffStep(c.key, c.note), c.step);
    }
}

TEST(NoteSpelling, KeyLabelsAndTheirSignatures)
{
    EXPECT_EQ(KeyName(0, 0), "C MAJOR");
    EXPECT_EQ(KeyName(0, 1), "A minor");
    EXPECT_EQ(KeyName(1, 0), "G MAJOR");
    EXPECT_EQ(KeyName(-7, 1), "Abminor");
    EXPECT_EQ(KeyName(7, 0), "C#MAJOR");
    EXPECT_EQ(KeyName(-3, 1), "C minor");
    for (int s = -7; s <= 7; ++s)
        for (int m = 0; m <= 1; ++m) {
            const int e = KeyLabelIndex(s, m);
            EXPECT_EQ(KeySharpsOfLabel(e), s);
            EXPECT_EQ(e < 15, m == 1);
        }
}

// StaffSpelling remembers what each staff step last showed, so an accidental is expected only
// where a note differs from that. SetKeyAccidentals sets every step back to the key's signature,
// as at a bar line. F# after F needs a sharp, and a repeat does not. F after that needs a natural.
// Note 77 is a different step from 65, so it is unaffected.
TEST(NoteSpelling, AccidentalsFollowWhatTheStaffStepShowsAcrossBarLines)
{
    StaffSpelling sp;
    sp.SetKeyAccidentals(0);
    EXPECT_EQ(sp.NoteAccidental(65), StaffSpelling::kNone);    // F
    EXPECT_EQ(sp.NoteAccidental(66), StaffSpelling::kSharp);   // F#
    EXPECT_EQ(sp.NoteAccidental(66), StaffSpelling::kNone);    // F# again
    EXPECT_EQ(sp.NoteAccidental(65), StaffSpelling::kNatural); // F, later
    EXPECT_EQ(sp.NoteAccidental(77), StaffSpelling::kNone);    // the F an octave up is its own step
    // In D major, step F already shows a sharp: 66 needs nothing, while 65 needs a natural.
    sp.SetKeyAccidentals(2);                                   // D major: F# and C#
    EXPECT_EQ(sp.NoteAccidental(66), StaffSpelling::kNone);
    EXPECT_EQ(sp.NoteAccidental(65), StaffSpelling::kNatural);
    EXPECT_EQ(sp.NoteAccidental(61), StaffSpelling::kNone);
    // In E flat major, E natural (64) changes what step E shows, so the following 63 needs its
    // flat written again.
    sp.SetKeyAccidentals(-3); // E flat major
    EXPECT_EQ(sp.NoteAccidental(63), StaffSpelling::kNone);
    EXPECT_EQ(sp.NoteAccidental(64), StaffSpelling::kNatural);
    EXPECT_EQ(sp.NoteAccidental(63), StaffSpelling::kFlat);
}

// At time base 480 a quarter note is 480 ticks. A NoteShape is a head, a stem flag, a flag count
// and a mark. So 90 = 60 × 1.5 is three flags with a dot, and 420 = 240 × 1.75 is one flag with a
// double dot. 19 expects no stem, and the unlisted lengths 3120 and 100000 expect a plain whole
// note.
TEST(NoteShapes, LengthsPickTheirShapeAtTimeBase480)
{
    using S = NoteShape;
    struct Case {
        int32_t length;
        NoteShape shape;
    } cases[] = {
        {19, {S::kFilled, false, 0, 0}},         {20, {S::kFilled, true, 4, S::kTriplet}},
        {30, {S::kFilled, true, 4, 0}},          {60, {S::kFilled, true, 3, 0}},
        {80, {S::kFilled, true, 2, S::kTriplet}}, {90, {S::kFilled, true, 3, S::kDot}},
        {120, {S::kFilled, true, 2, 0}},         {180, {S::kFilled, true, 2, S::kDot}},
        {240, {S::kFilled, true, 1, 0}},         {320, {S::kFilled, true, 0, S::kTriplet}},
        {360, {S::kFilled, true, 1, S::kDot}},   {420, {S::kFilled, true, 1, S::kDoubleDot}},
        {480, {S::kFilled, true, 0, 0}},         {640, {S::kHalf, true, 0, S::kTriplet}},
        {720, {S::kFilled, true, 0, S::kDot}},   {840, {S::kFilled, true, 0, S::kDoubleDot}},
        {960, {S::kHalf, true, 0, 0}},           {1280, {S::kWhole, false, 0, S::kTriplet}},
        {1440, {S::kHalf, true, 0, S::kDot}},    {1680, {S::kHalf, true, 0, S::kDoubleDot}},
        {1920, {S::kWhole, false, 0, 0}},        {2880, {S::kWhole, false, 0, S::kDot}},
        {3120, {S::kWhole, false, 0, 0}},        {100000, {S::kWhole, false, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShapeOfLength(c.length), c.shape) << c.length;
}

namespace {

// The editor's screens on the harness with track 1 holding `events`.
struct StaffFixture {
    // Declared before `screens`, so the harness is built first, and `screens` can take its editor
    // at construction.
    EditorHarness h;
    EditorScreens screens{h.editor};

    // Fills track 1 from an event string such as "N67:480:400", with an optional fourth field such
    // as ":90" used as velocity in a later test. The fixture makes that track current. "FD" events
    // in the strings mark measure ends.
    explicit StaffFixture(const std::string& events, int timeBase = 480)
    {
        h.model.SetTimeBase(static_cast<uint32_t>(timeBase));
        tonepadtest::Fill(h.model, h.model.TrackByIndex(0), tonepadtest::Events(events));
        h.model.RecalcTrack(h.model.TrackByIndex(0));
        h.model.currentTrack = 0;
    }
    // The staff calls of one passage redraw.
    std::vector<std::string> Draw()
    {
        // Geometry is drawn first, then the recording is cleared, so Draw returns only the calls
        // of the passage redraw.
        screens.staff.Redraw(StaffView::kGeometry);
        h.surface.clear();
        screens.staff.Redraw(StaffView::kPassage);
        return h.surface.calls();
    }
    // Returns the "x,y" text of each call drawing `glyph`, in call order. The trailing space in
    // the prefix keeps glyph 1 from matching 14.
    static std::vector<std::string> Glyphs(const std::vector<std::string>& calls, int glyph)
    {
        std::vector<std::string> out;
        const std::string prefix = "staffglyph " + std::to_string(glyph) + " ";
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c.substr(prefix.size()));
        return out;
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

} // namespace

// With two sharps, origin 64 is min(4 × 16, 480 − 398) = min(64, 82). The bass sharps sit 42 rows
// under the treble ones, 14 steps of 3 rows each. C's sharp is 9 rows below F's, three steps down.
TEST(StaffView, TheEmptyStaffHasItsLinesClefsAndKeySignature)
{
    StaffFixture f("");
    f.h.model.song.keys.front().sharps = 2;
    f.screens.staff.Redraw(StaffView::kGeometry);
    f.h.surface.clear();
    f.screens.staff.Redraw(StaffView::kEmptyStaff);
    const auto calls = f.h.surface.calls();
    EXPECT_EQ(f.screens.staff.Origin(), 64) << "min(4 x 16, 480 - 398)";
    // Treble lines at positions 18-22 (rows 172-196), bass at 24-28.
    EXPECT_TRUE(StaffFixture::Has(calls, "staffline 4,172-639,172"));
    EXPECT_TRUE(StaffFixture::Has(calls, "staffline 4,232-639,232"));
    EXPECT_FALSE(StaffFixture::Has(calls, "staffline 4,202-639,202")) << "no line at middle C";
    EXPECT_TRUE(StaffFixture::Has(calls, "staffdots 61,88-639,88"));
    // Two sharps (F, C) on the treble staff and 14 steps lower.
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphSharp),
              (std::vector<std::string>{"24,164", "24,206", "29,173", "29,215"}));
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphTrebleClef).size(), 1u);
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphBassClef).size(), 1u);
}

// Each length is drawn on G4 with a gate 10 ticks shorter. The test checks the head glyph, which
// single flag glyph (if any) appears, which mark appears, and whether a stem is drawn. Whole notes
// (1920) get no stem, and 240, 120 and 60 take one, two and three flags.
TEST(StaffView, NoteLengthsDrawTheirHeadsStemsFlagsAndMarks)
{
    struct Case {
        int length;
        int head;
        int flag;  // 0: none
        int mark;  // 0: none
        bool stem;
    } cases[] = {
        {480, kGlyphHeadFilled, 0, 0, true},          {720, kGlyphHeadFilled, 0, kGlyphDot, true},
        {1920, kGlyphHeadWhole, 0, 0, false},         {960, kGlyphHeadHalf, 0, 0, true},
        {240, kGlyphHeadFilled, kGlyphFlag1, 0, true}, {120, kGlyphHeadFilled, kGlyphFlag1 + 1, 0, true},
        {60, kGlyphHeadFilled, kGlyphFlag1 + 2, 0, true}, {320, kGlyphHeadFilled, 0, kGlyphTriplet, true},
        {420, kGlyphHeadFilled, kGlyphFlag1, kGlyphDoubleDot, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        // G4 (step 4) from x = 75: head at 71, row 64 + 138 - 12 - 3.
        StaffFixture f("N67:" + std::to_string(c.length) + ":" + std::to_string(c.length - 10));
        const auto calls = f.Draw();
        EXPECT_EQ(StaffFixture::Glyphs(calls, c.head), std::vector<std::string>{"71,187"});
        // Among the four flag glyphs, exactly the expected one is drawn once and the others never.
        for (int g = kGlyphFlag1; g <= kGlyphFlag1 + 3; ++g)
            EXPECT_EQ(StaffFixture::Glyphs(calls, g).size(), g == c.flag ? 1u : 0u) << g;
        for (int g : {kGlyphDot, kGlyphDoubleDot, kGlyphTriplet})
            EXPECT_EQ(StaffFixture::Glyphs(calls, g).size(), g == c.mark ? 1u : 0u) << g;
        // The stem runs at x + 2 from the note up seven steps.
        EXPECT_EQ(StaffFixture::Has(calls, "staffline 77,190-77,169"), c.stem);
    }
}

// At time base 48, 48 ticks still spans 48 pixels: heads at 71 and 119, like 480 ticks at time
// base 480. The 24-tick note is an eighth with one flag.
TEST(StaffView, ShapesScaleWithTheTimeBase)
{
    StaffFixture f("N67:48:40 N67:24:20", 48);
    const auto calls = f.Draw();
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphHeadFilled), (std::vector<std::string>{"71,187", "119,187"}))
        << "a quarter note is 48 pixels at any time base";
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphFlag1).size(), 1u) << "the eighth note has its flag";
}

// A step of 0 stacks the next note on the same tick. So C (row 199) and D (row 196, one step = 3
// rows up) form one chord, and E and G form another at x 119.
TEST(StaffView, TheUpperHeadOfASecondMovesRight)
{
    StaffFixture f("N60:0:400 N62:480:400 N64:0:400 N67:480:400");
    const auto calls = f.Draw();
    // C and D a second apart: D is drawn 6 pixels right; E and G are not.
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphHeadFilled),
              (std::vector<std::string>{"71,199", "77,196", "119,193", "119,187"}));
}

// The gate-0 event is expected as a quarter rest, at 167 = 75 + 2 × 48 − 4. The bar line falls at
// 219 = 75 + 3 × 48. The velocity box spans 40 pixels for gate 400 (48 pixels per 480 ticks) and
// 90 rows for velocity 90.
TEST(StaffView, AccidentalsRestsBarLinesLedgerLinesAndVelocityBoxes)
{
    StaffFixture f("N65:480:400:90 N66:480:400 N60:480:0 FD N65:480:400 N84:480:400");
    const auto calls = f.Draw();
    // F, then F# with its sharp 6 pixels left, a rest, a bar line, then F
    // with a natural (what the step showed last) and a C two octaves up.
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphSharp).size(), 1u);
    EXPECT_TRUE(StaffFixture::Has(calls, "staffglyph 14 115,185"));
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphNatural), std::vector<std::string>{"223,186"});
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphRestQuarter), std::vector<std::string>{"167,175"});
    EXPECT_TRUE(StaffFixture::Has(calls, "staffline 219,172-219,232")) << "the bar line";
    // Ledger lines of C6 (step 14): at steps 12 and 14.
    EXPECT_TRUE(StaffFixture::Has(calls, "staffline 276,166-286,166"));
    EXPECT_TRUE(StaffFixture::Has(calls, "staffline 276,160-286,160"));
    // The velocity box of the first note: gate 400 is 40 pixels, velocity 90.
    EXPECT_TRUE(StaffFixture::Has(calls, "staffframe 75,389-115,479"));
}

// In the wide scale, heads are 96 pixels apart, twice the 48 of the normal scale. The start x
// becomes 89 instead of 75.
TEST(StaffView, TheWideScaleDoublesEveryDistance)
{
    StaffFixture f("N67:480:400 N67:480:400 FD N67:480:400");
    f.h.model.settings.staffOptions[kStaffWide] = 1;
    const auto calls = f.Draw();
    EXPECT_EQ(f.screens.staff.StartX(), 89);
    EXPECT_EQ(StaffFixture::Glyphs(calls, kGlyphHeadFilled),
              (std::vector<std::string>{"85,187", "181,187", "305,187"}));
    EXPECT_TRUE(StaffFixture::Has(calls, "staffline 281,172-281,232"));
}

// Each measure is five events: four quarters and an FD. Cursor 12 is the third note of the third
// measure, which starts at event 10. The cursor therefore sits two quarters (2 × 48) past x 75.
// The 384-pixel view holds that 192-pixel measure and part of the next, so the last drawn event
// lies between 15 and 19.
TEST(StaffView, ThePassageStartsAtTheCursorsMeasureAndFillsTheView)
{
    std::string events;
    for (int m = 0; m < 6; ++m)
        events += "N60:480:400 N62:480:400 N64:480:400 N65:480:400 FD ";
    StaffFixture f(events);
    f.h.model.TrackByIndex(0)->editCursor = 12; // measure 3
    f.Draw();
    EXPECT_EQ(f.screens.staff.FirstDrawn(), 10) << "from the first event of the cursor's measure";
    EXPECT_EQ(f.screens.staff.CursorX(), 75 + 2 * 48);
    // 384 pixels hold that measure and most of the next.
    EXPECT_GT(f.screens.staff.LastDrawn(), 14);
    EXPECT_LT(f.screens.staff.LastDrawn(), 20);
}

// ToScreen copies image rows 66 to 479 (414 rows) to view row 49, below the top frame row 48.
// White fills draw the top edge from x 260 and the right edge at x 639.
TEST(StaffView, ThePictureIsCopiedIntoTheViewWithItsFrame)
{
    StaffFixture f("N60:480:400");
    f.Draw();
    f.h.surface.clear();
    f.screens.staff.ToScreen();
    const auto calls = f.h.surface.calls();
    // View: x 256, y 48, 384 wide, 415 high; the image's bottom 414 rows go
    // one row below its top.
    EXPECT_TRUE(StaffFixture::Has(calls, "copy 0,66 384x414 -> 256,49"));
    EXPECT_TRUE(StaffFixture::Has(calls, "fill 260,48-639,48 FFFFFF"));
    EXPECT_TRUE(StaffFixture::Has(calls, "fill 639,48-639,462 FFFFFF"));
}
