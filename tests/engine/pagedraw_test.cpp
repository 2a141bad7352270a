// The page drawing on hand-built notation models: glyph placement and the
// page-offset adds, page texts and macros, hit rectangles, the staff row
// (keys, metres, bar lines, repeats, brackets, tablature) and the notes.
#include "drawfixture.h"

#include "engine/model/leftout.h"
#include "engine/model/miditext.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using enginetest::DrawFixture;
using enginetest::DrawnImage;
using enginetest::DrawnLine;
using enginetest::DrawnText;

namespace {

void setPageText(PrintSettings& s, int n, const char* text)
{
    std::memset(s.pageText[n], 0, sizeof s.pageText[n]);
    std::strncpy(s.pageText[n], text, sizeof s.pageText[n] - 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Glyph placement and the page-offset adds

TEST(PageDrawPutGlyph, FlagsMoveTheReferencePointAndSizeTheBox)
{
    DrawFixture f;
    struct Case {
        unsigned flags;
        int x, y, w, h;
    } cases[] = {
        {0, 100, 100, 25, 19},                          // the quarter head's own box
        {kPutRight, 75, 100, 25, 19},
        {kPutCenter, 88, 100, 25, 19},                  // half of 25 rounds toward zero
        {kPutBottom, 100, 81, 25, 19},
        {kPutMiddle, 100, 91, 25, 19},
        {kPutCenter | kPutMiddle, 88, 91, 25, 19},
        {0x4, 100, 100, 12, 24},                        // a fixed box
        {0x6, 100, 100, 8, 16},                         // the lowest size bit wins
        {kPutDouble, 100, 100, 50, 19},
        {kPutDouble | kPutRight, 50, 100, 50, 19},
    };
    for (const Case& c : cases) {
        const GlyphBox b = PutGlyph(&f.engine, c.flags, 100, 100, GLYPH_QUARTER);
        EXPECT_EQ(b.x, c.x) << std::hex << c.flags;
        EXPECT_EQ(b.y, c.y) << std::hex << c.flags;
        EXPECT_EQ(b.width, c.w) << std::hex << c.flags;
        EXPECT_EQ(b.height, c.h) << std::hex << c.flags;
    }
    EXPECT_EQ(f.images().size(), std::size(cases));
}

TEST(PageDrawPutGlyph, MarginsGoOnTheListNotOnTheBoxAndNothingIsAddedWhileDrawingIsOff)
{
    DrawFixture f;
    f.settings().leftMargin = 30;
    f.settings().topMargin = 40;
    const GlyphBox b = PutGlyph(&f.engine, kPutMirror, 10, 20, GLYPH_SHARP);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, 20);
    ASSERT_EQ(f.images().size(), 1u);
    EXPECT_EQ(f.images()[0].x, 40);
    EXPECT_EQ(f.images()[0].y, 60);
    EXPECT_EQ(f.images()[0].flip, 1);

    f.engine.drawing = 0;
    const GlyphBox off = PutGlyph(&f.engine, 0, 10, 20, GLYPH_G_CLEF);
    EXPECT_EQ(off.width, 64); // still measured
    AddPageLine(&f.engine, 0, 0, 10, 10);
    AddPageArc(&f.engine, 0, 0, 5, 5, 0, 90);
    AddTie(&f.engine, 0, 0, 50, 0, 1, GLYPH_TIE);
    EXPECT_EQ(f.images().size(), 1u);
    EXPECT_TRUE(f.lines().empty());
    EXPECT_EQ(f.engine.display.arcs, nullptr);
    EXPECT_TRUE(f.slurs().empty());
}

TEST(PageDrawAdds, ArcEndsFollowTheAnglesAndBoxesAreInclusive)
{
    DrawFixture f;
    struct Case {
        int angle, x, y;
    } cases[] = {{0, 110, 100}, {90, 100, 80}, {180, 90, 100}, {270, 100, 120}, {-90, 100, 120}, {450, 100, 80}};
    for (const Case& c : cases) {
        f.clear();
        AddPageArc(&f.engine, 100, 100, 10, 20, c.angle, c.angle);
        const NDrawingObjectArc* a = f.engine.display.arcs;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->left, 90);
        EXPECT_EQ(a->bottom, 120);
        EXPECT_EQ(a->xStart, c.x) << c.angle;
        EXPECT_EQ(a->yStart, c.y) << c.angle;
    }
    f.clear();
    AddPageImage(&f.engine, 20, 30, 10, 10, -1, 0, GLYPH_RECT);
    ASSERT_EQ(f.images().size(), 1u);
    const DrawnImage g = f.images()[0];
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.y, 10);
    EXPECT_EQ(g.width, 11);
    EXPECT_EQ(g.height, 21);
    EXPECT_EQ(g.flip, 1); // any direction but 1 mirrors

    f.settings().lineWidth = 3;
    AddPageLine(&f.engine, 1, 2, 3, 4);
    EXPECT_EQ(f.engine.display.lines->width, 3);
    AddTie(&f.engine, 0, 0, 50, 0, 1, GLYPH_TIE);
    AddTie(&f.engine, 0, 0, 50, 0, -1, GLYPH_TIE);
    const auto s = f.slurs();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].flip, 1);
    EXPECT_EQ(s[1].flip, 0);
    EXPECT_EQ(s[0].box[2], 133); // the tie glyph's box is kept
}

// ---------------------------------------------------------------------------
// Page texts

TEST(PageDrawMacros, TextsExpandAndUnknownPercentSignsStay)
{
    DrawFixture f;
    std::strcpy(f.engine.system->song->title, "Song");
    std::strcpy(f.engine.system->song->fileName, "song");
    f.engine.midiPath = "/music/song.mid";
    f.engine.pageCount = 5;
    const std::time_t when = 1714566896; // 2024-05-01 12:34:56 UTC
    f.engine.clock = [when] { return when; };
    const std::string time = GetDateTimeText(when).substr(11, 8);
    struct Case {
        const char* text;
        std::string expanded;
    } cases[] = {
        {"%%title", "%Song"},
        {"%foo 100%", "%foo 100%"},
        {"of %max", "of 5"},
        {"[%filename] %fullname", "[song] /music/song.mid"},
        {"%time", time},
        {"%year", std::to_string(GetToday(when).year)},
        {"%month/%day", std::to_string(GetToday(when).month) + "/" + std::to_string(GetToday(when).day)},
    };
    for (const Case& c : cases) {
        setPageText(f.settings(), 5, c.text);
        EXPECT_EQ(ExpandPageMacros(&f.engine, 5), c.expanded) << c.text;
    }
}

TEST(PageDrawMacros, AnExpansionIsCutAt519BytesOnACharacterBoundary)
{
    DrawFixture f;
    // 255 bytes of title, then a double-byte character straddling the cut.
    std::string title(254, 'a');
    title += "\x82\xA0"; // あ
    std::memcpy(f.engine.system->song->title, title.data(), title.size());
    setPageText(f.settings(), 0, "xxxxxxxxx%title%title");
    const std::string out = ExpandPageMacros(&f.engine, 0);
    // 9 + 256 + 254 = 519 fit; the second character would straddle 519.
    EXPECT_EQ(out.size(), 519u);
    EXPECT_EQ(out.substr(out.size() - 3), "aaa");
    EXPECT_EQ(platform::Cp932CutLength(out, out.size()), out.size());
}

TEST(PageDrawTexts, EachBitPlacesOneTextInItsFontAndCorner)
{
    DrawFixture f;
    for (int k = 0; k < 6; ++k)
        setPageText(f.settings(), k, "ab");
    f.settings().pageTextSwitch = 0;
    DrawPageTexts(&f.engine);
    EXPECT_TRUE(f.texts().empty());

    f.settings().pageTextSwitch = 63;
    DrawPageTexts(&f.engine);
    const auto t = f.texts();
    ASSERT_EQ(t.size(), 6u);
    // 9 points at 360 dpi: 45 high, letters 23 wide.
    const int W = 2000, H = 3000, w = 46, h = 45;
    const int expect[6][3] = {{16, 0, -h},          {17, W / 2 - w / 2, -h}, {18, W - w, -h},
                              {19, 0, H},           {20, W / 2 - w / 2, H},  {21, W - w, H}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(t[k].font, expect[k][0]);
        EXPECT_EQ(t[k].x, expect[k][1]) << k;
        EXPECT_EQ(t[k].y, expect[k][2]) << k;
    }
}

// ---------------------------------------------------------------------------
// Hit rectangles

TEST(PageDrawHitTest, LyricsFirstThenMarkersThenChordsAndTheGapBelowAChord)
{
    DrawFixture f;
    f.settings().leftMargin = 10;
    f.settings().topMargin = 20;
    // Measure 1, row 0: marker over the chord name, the lyric lower down.
    AddWordsRect(&f.engine, kWordsRectMarker, 0, 1, 100, 280, 200, 30);  // page 110..310 x 300..330
    AddWordsRect(&f.engine, kWordsRectChord, 0, 1, 100, 300, 200, 40);  // 320..360
    AddWordsRect(&f.engine, kWordsRectLyric, 0, 1, 100, 500, 200, 40);  // 520..560
    AddWordsRect(&f.engine, kWordsRectLyric, 2, 4, 400, 300, 100, 40);  // another row and measure
    struct Case {
        int x, y, result, row, measure;
    } cases[] = {
        {150, 540, kWordsRectLyric, 0, 1},   // on the lyric
        {150, 325, kWordsRectMarker, 0, 1},  // marker and chord overlap: the marker
        {150, 340, kWordsRectChord, 0, 1},   // the chord alone
        {310, 360, kWordsRectChord, 0, 1},   // edges count
        {150, 400, kWordsBelowChord, 0, 1},  // between the chord and its lyric
        {450, 330, kWordsRectLyric, 2, 4},
        {150, 600, 0, -7, -7}, // below everything
        {50, 400, 0, -7, -7},  // left of the chord
    };
    for (const Case& c : cases) {
        int row = -7, measure = -7;
        EXPECT_EQ(HitTestWordsRect(&f.engine, c.x, c.y, &row, &measure), c.result) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(measure, c.measure) << c.x << "," << c.y;
    }
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(GetWordsRect(&f.engine, kWordsRectChord, 0, 1, &l, &t, &r, &b));
    EXPECT_EQ(l, 110);
    EXPECT_EQ(t, 320);
    EXPECT_EQ(r, 310);
    EXPECT_EQ(b, 360);
    int untouched = 99;
    EXPECT_FALSE(GetWordsRect(&f.engine, kWordsRectChord, 0, 2, &untouched, nullptr, nullptr, nullptr));
    EXPECT_EQ(untouched, 99);
    ClearWordsRects(&f.engine);
    EXPECT_EQ(HitTestWordsRect(&f.engine, 150, 540, nullptr, nullptr), 0);
}

TEST(PageDrawHitTest, LyricsOfARepeatedMeasureStackAndRowsMapThroughTheMask)
{
    DrawFixture f(10);
    auto* model = new NMidiText(&f.engine);
    f.engine.SetMidiText(model);
    model->GetMeasure(5)->source = 2;
    model->GetMeasure(8)->source = 2;
    model->GetMeasure(9)->source = 3;
    AddWordsRect(&f.engine, kWordsRectLyric, 0, 2, 100, 500, 200, 40);
    AddWordsRect(&f.engine, kWordsRectChord, 0, 2, 100, 300, 200, 40);
    std::vector<std::pair<int, int>> lyric;
    for (const NWordsRect* r = f.engine.wordsRects[kWordsRectLyric - 1]; r; r = r->next)
        lyric.emplace_back(r->measure, r->top);
    EXPECT_EQ(lyric, (std::vector<std::pair<int, int>>{{2, 500}, {5, 540}, {8, 580}}));
    int count = 0;
    for (const NWordsRect* r = f.engine.wordsRects[kWordsRectChord - 1]; r; r = r->next)
        ++count;
    EXPECT_EQ(count, 1); // chord names are not repeated

    // Rows 1 and 3 selected: the second row laid out is the song's row 3.
    RowMask mask{};
    mask.set(1);
    mask.set(3);
    SetRowMask(&f.engine, &mask);
    f.engine.workRowMask = mask;
    AddWordsRect(&f.engine, kWordsRectMarker, 1, 7, 0, 0, 10, 10);
    int row = -1, measure = -1;
    EXPECT_EQ(HitTestWordsRect(&f.engine, 5, 5, &row, &measure), kWordsRectMarker);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(measure, 7);
}

// ---------------------------------------------------------------------------
// The staff row

namespace {

std::vector<DrawnImage> sortedByX(std::vector<DrawnImage> v)
{
    std::stable_sort(v.begin(), v.end(), [](const DrawnImage& a, const DrawnImage& b) { return a.x < b.x; });
    return v;
}

} // namespace

TEST(PageDrawStaff, AKeyChangeCancelsTheOldKeyDrawsADoubleBarAndTheNewKey)
{
    DrawFixture f(2);
    Key d{};
    d.keyIndex = 9; // two sharps
    Key fmaj{};
    fmaj.tick = 1920;
    fmaj.keyIndex = 6; // one flat
    f.measure(0)->key = AddKey(&f.engine, d);
    f.measure(1)->key = AddKey(&f.engine, fmaj);
    f.engine.system->rowMeasures = 2;
    draw_score(&f.engine, 0, 0, 0);
    const auto sharps = sortedByX(f.imagesOf(GLYPH_SHARP));
    const auto naturals = sortedByX(f.imagesOf(GLYPH_NATURAL));
    const auto flats = f.imagesOf(GLYPH_FLAT);
    ASSERT_EQ(sharps.size(), 2u);
    ASSERT_EQ(naturals.size(), 2u);
    ASSERT_EQ(flats.size(), 1u);
    // Top line at 100: F# (position 10) at 80, C# (7) at 110; the naturals
    // stand where the sharps stood.
    EXPECT_EQ(sharps[0].y, 80);
    EXPECT_EQ(sharps[1].y, 110);
    EXPECT_EQ(naturals[0].y, 80);
    EXPECT_EQ(naturals[1].y, 110);
    EXPECT_EQ(flats[0].y, 100 + 100 - 60 - 20); // B flat on the middle line
    // Naturals, then a double bar, then the flat.
    const int barX = naturals[1].x + naturals[1].width;
    EXPECT_EQ(f.verticalLinesAt(barX), 1);
    EXPECT_EQ(f.verticalLinesAt(barX + 5), 1);
    EXPECT_GT(flats[0].x, barX + 5);
}

TEST(PageDrawStaff, MetresDrawAsSignsOrAsEveryDigit)
{
    struct Case {
        int numerator, denominator, mode;
        std::vector<int> glyphs;
    } cases[] = {
        {4, 4, 0, {GLYPH_COMMON_TIME}},
        {4, 4, PrintMode44, {GLYPH_DIGIT0 + 4, GLYPH_DIGIT0 + 4}},
        {12, 8, 0, {GLYPH_DIGIT0 + 1, GLYPH_DIGIT0 + 2, GLYPH_DIGIT0 + 8}},
        {120, 8, 0, {GLYPH_DIGIT0 + 1, GLYPH_DIGIT0 + 2, GLYPH_DIGIT0, GLYPH_DIGIT0 + 8}},
    };
    for (const Case& c : cases) {
        DrawFixture f(1);
        Meter* m = GetMeter(&f.engine, 0);
        m->numerator = static_cast<uint8_t>(c.numerator);
        m->denominator = static_cast<uint8_t>(c.denominator);
        f.settings().printMode = c.mode;
        draw_score(&f.engine, 0, 0, 0);
        std::vector<int> ids;
        for (const DrawnImage& g : f.images())
            if ((g.id >= GLYPH_DIGIT0 && g.id <= GLYPH_DIGIT0 + 9) || g.id == GLYPH_COMMON_TIME)
                ids.push_back(g.id);
        EXPECT_EQ(ids, c.glyphs) << c.numerator << "/" << c.denominator;
        if (c.numerator == 12) {
            // Numerator centred on the second line, denominator on the fourth.
            const auto g = f.images();
            const auto one = std::find_if(g.begin(), g.end(), [](const DrawnImage& i) { return i.id == GLYPH_DIGIT0 + 1; });
            const auto eight = std::find_if(g.begin(), g.end(), [](const DrawnImage& i) { return i.id == GLYPH_DIGIT0 + 8; });
            EXPECT_EQ(one->y + one->height / 2, 120);
            EXPECT_EQ(eight->y + eight->height / 2, 160);
            EXPECT_EQ(eight->x, one->x + one->width / 2); // the 8 centred under "12"
        }
    }
}

TEST(PageDrawStaff, TheSongsLastMeasureEndsWithAThinLineAndAFilledBar)
{
    DrawFixture f(2, 1, 1, 200);
    f.engine.system->rowMeasures = 2;
    draw_score(&f.engine, 0, 0, 0);
    const auto rects = f.imagesOf(GLYPH_RECT);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width, 6);
    EXPECT_EQ(rects[0].y, 100);
    EXPECT_EQ(rects[0].height, 81); // the staff's height, both lines included
    EXPECT_EQ(f.verticalLinesAt(rects[0].x - 5), 1);
    // The staff lines run to the filled bar's right edge.
    int longest = 0;
    for (const DrawnLine& l : f.lines())
        if (l.y1 == 100 && l.y2 == 100)
            longest = std::max(longest, l.x2);
    EXPECT_EQ(longest, rects[0].x + 5);
}

TEST(PageDrawStaff, RepeatsDrawThickAndThinBarsWithDots)
{
    DrawFixture f(4);
    f.measure(1)->flags |= kMeasureRepeatStart;
    f.measure(2)->flags |= kMeasureRepeatEnd;
    f.engine.system->rowMeasures = 4;
    draw_score(&f.engine, 0, 0, 0);
    const auto dots = sortedByX(f.imagesOf(GLYPH_DOT));
    ASSERT_EQ(dots.size(), 4u);
    for (const DrawnImage& d : dots) {
        const int cy = d.y + d.height / 2;
        EXPECT_TRUE(cy == 130 || cy == 150) << cy;
    }
    // The start: a thick bar (five lines side by side) left of its dots.
    int run = 0, best = 0;
    for (int x = 0; x < dots[0].x; ++x) {
        run = f.verticalLinesAt(x) > 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    EXPECT_EQ(best, 5);
    // The end: the dots come before the thick bar.
    run = best = 0;
    for (int x = dots[2].x; x < dots[2].x + 60; ++x) {
        run = f.verticalLinesAt(x) > 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    EXPECT_EQ(best, 5);
}

TEST(PageDrawStaff, ASongThatEndsARepeatEndsWithTheRepeatSign)
{
    DrawFixture f(4);
    f.measure(1)->flags |= kMeasureRepeatStart;
    f.measure(3)->flags |= kMeasureRepeatEnd;
    draw_score(&f.engine, 0, 0, 0);
    // Dots before the start's thick bar and before the end's: no plain
    // final bar after the repeat.
    EXPECT_EQ(f.imagesOf(GLYPH_DOT).size(), 4u);
    EXPECT_TRUE(f.imagesOf(GLYPH_RECT).empty());
    const auto dots = sortedByX(f.imagesOf(GLYPH_DOT));
    int run = 0, best = 0;
    for (int x = dots[2].x; x < dots[2].x + 60; ++x) {
        run = f.verticalLinesAt(x) > 0 ? run + 1 : 0;
        best = std::max(best, run);
    }
    EXPECT_EQ(best, 5);
    // The staff lines end at the thick bar.
    int longest = 0, barEnd = 0;
    for (const DrawnLine& l : f.lines()) {
        if (l.y1 == 100 && l.y2 == 100)
            longest = std::max(longest, l.x2);
        if (l.x1 == l.x2 && l.y1 != l.y2)
            barEnd = std::max(barEnd, l.x1);
    }
    EXPECT_GE(longest, barEnd);
}

TEST(PageDrawStaff, AGrandStaffGetsABraceAnyOtherGroupABracket)
{
    {
        DrawFixture f(1, 2, 2);
        f.dan(1).GFCT = 'F';
        f.track(1)->GFCT = 'F';
        draw_score(&f.engine, 0, 0, 0);
        EXPECT_EQ(f.imagesOf(GLYPH_BRACE_TOP).size(), 2u);
        EXPECT_EQ(f.imagesOf(GLYPH_BRACE_MIDDLE).size(), 2u);
        EXPECT_EQ(f.imagesOf(GLYPH_BRACE_BOTTOM).size(), 2u);
        EXPECT_TRUE(f.imagesOf(GLYPH_BRACKET_TOP).empty());
        // Mirrored below the middle of the group: top line 100, bottom 380.
        const auto tops = f.imagesOf(GLYPH_BRACE_TOP);
        EXPECT_EQ(tops[0].y, 80);
        EXPECT_EQ(tops[1].y + tops[1].height, 400);
        EXPECT_EQ(tops[1].flip, 1);
    }
    {
        DrawFixture f(1, 1, 1);
        draw_score(&f.engine, 0, 0, 0);
        EXPECT_EQ(f.imagesOf(GLYPH_BRACKET_TOP).size(), 2u);
        EXPECT_TRUE(f.imagesOf(GLYPH_BRACE_TOP).empty());
    }
}

TEST(PageDrawStaff, NamesFollowTheirPositionSetting)
{
    for (int pos : {0, 1, 2, 3}) {
        DrawFixture f(1);
        std::strcpy(f.dan(0).name, "Flute");
        f.settings().trackNamePos = pos;
        draw_score(&f.engine, 200, 0, 0);
        std::vector<DrawnText> names;
        for (const DrawnText& t : f.texts())
            if (t.font == 2)
                names.push_back(t);
        if (pos == 0) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 1u) << pos;
        EXPECT_EQ(names[0].text, "Flute");
        EXPECT_EQ(names[0].x, pos == 1 ? 0 : 210) << pos;
        if (pos == 1) {
            EXPECT_EQ(names[0].y, 140 - 45 / 2); // centred on the staff's middle
        }
        if (pos == 2) {
            EXPECT_EQ(names[0].y, 100 - 40 - 45); // above the clef's room
        }
    }
}

TEST(PageDrawStaff, ATablatureStaffShowsTabAndNoKeyYetItsNotesLineUp)
{
    DrawFixture f(1, 2, 2);
    Key d{};
    d.keyIndex = 10; // three sharps
    f.measure(0)->key = AddKey(&f.engine, d);
    f.dan(1).GFCT = 'T';
    f.dan(1).lines = 6;
    Track* tab = f.track(1);
    tab->GFCT = 'T';
    tab->tab = 6;
    tab->base_channel = 1;
    f.settings().tabLineRatio = 100;
    Note* a = f.note(0, 0, 480, 4);
    Note* b = f.note(1, 0, 480, 6);
    b->channel = 3;
    b->bend = 67;
    tab->tuning[2] = 55; // G string: fret 12
    draw_score(&f.engine, 0, 0, 0);
    std::vector<std::string> letters, frets;
    for (const DrawnText& t : f.texts()) {
        if (t.font == 10)
            letters.push_back(t.text);
        if (t.font == 11)
            frets.push_back(t.text);
    }
    EXPECT_EQ(letters, (std::vector<std::string>{"T", "A", "B"}));
    EXPECT_EQ(frets, (std::vector<std::string>{"12"}));
    EXPECT_EQ(f.imagesOf(GLYPH_SHARP).size(), 3u); // only on the normal staff
    EXPECT_EQ(a->drawX, b->drawX);
}

// ---------------------------------------------------------------------------
// Notes

// The staff's lines are at positions 2 to 10 (y = 200 - 10 x position):
// a note below them gets a ledger line at every even position from 0 down to
// its own, one above from 12 up to its own; a note on a ledger line gets
// that line, one in a space stops at the line next to the staff's side.
TEST(PageDrawNotes, LedgerLinesRunFromTheNoteToTheStaff)
{
    struct Case {
        const char* what;
        int step;
        uint8_t type;
        std::vector<int> ledgers; // the positions of the lines, in drawing order
    } cases[] = {
        {"in the staff", 6, kGlyphFilled, {}},
        {"in the space under the staff", 1, kGlyphFilled, {}},
        {"on the first line below", 0, kGlyphFilled, {0}},
        {"in the space under it", -1, kGlyphFilled, {0}},
        {"on the second line below", -2, kGlyphFilled, {0, -2}},
        {"in the space under the second", -3, kGlyphHalf, {0, -2}},
        {"on the third line below", -4, kGlyphFilled, {0, -2, -4}},
        {"in the space over the staff", 11, kGlyphFilled, {}},
        {"on the first line above", 12, kGlyphFilled, {12}},
        {"in the space over it, whole", 13, kGlyphWhole, {12}},
        {"on the second line above", 14, kGlyphFilled, {12, 14}},
        {"in the space over the second", 15, kGlyphHalf, {12, 14}},
        {"on the third line above, whole", 16, kGlyphWhole, {12, 14, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawFixture f;
        Note* n = f.note(0, 0, 480, c.step, c.type, c.step < 6 ? 1 : -1, 70, 20);
        DrawNote(&f.engine, 100, 200, f.track(), 0, n, 0);
        // A whole note's line is wider.
        const auto drawn = f.horizontalLinesAround(100, c.type == kGlyphWhole ? 28 : 23);
        std::vector<int> positions;
        for (const auto& l : drawn)
            positions.push_back((200 - l.y1) / 10);
        EXPECT_EQ(positions, c.ledgers);
        for (const auto& l : drawn)
            EXPECT_EQ((200 - l.y1) % 10, 0) << "a line off the staff's grid at y " << l.y1;
    }
}

TEST(PageDrawNotes, ADotSitsInTheSpaceAboveALineNoteAndBesideASpaceNote)
{
    DrawFixture f;
    Note* onLine = f.note(0, 0, 1440, 4, kGlyphHalf);
    Note* inSpace = f.note(0, 1440, 480, 5, kGlyphHalf);
    onLine->flags |= kNoteDotted;
    inSpace->flags |= kNoteDotted;
    DrawNote(&f.engine, 100, 200, f.track(), 0, onLine, 0);
    DrawNote(&f.engine, 300, 200, f.track(), 1, inSpace, 0);
    const auto dots = sortedByX(f.imagesOf(GLYPH_DOT));
    ASSERT_EQ(dots.size(), 2u);
    // Line note at 160: dot centre 160 + 2 - 10; space note at 150: 150 + 2.
    EXPECT_EQ(dots[0].y + dots[0].height / 2, 152);
    EXPECT_EQ(dots[1].y + dots[1].height / 2, 152);
    EXPECT_EQ(dots[0].x + dots[0].width / 2, 100 - 4 + 25);
}

TEST(PageDrawNotes, RestsSitOnTheirLines)
{
    DrawFixture f;
    Note* whole = f.note(0, 0, 1920, 6, 7, 1, 0);
    whole->flags |= kNoteRest;
    DrawNote(&f.engine, 100, 200, f.track(), 0, whole, 0);
    const auto rects = f.imagesOf(GLYPH_RECT);
    ASSERT_EQ(rects.size(), 1u);
    // Hangs from the fourth line (120) down to half an interval.
    EXPECT_EQ(rects[0].x, 85);
    EXPECT_EQ(rects[0].y, 120);
    EXPECT_EQ(rects[0].width, 31);
    EXPECT_EQ(rects[0].height, 10);
    EXPECT_TRUE(f.lines().empty()); // no stem, no ledger line

    // A track without rests draws none.
    f.clear();
    f.track()->skip_proc |= kTrackNoRests;
    DrawNote(&f.engine, 100, 200, f.track(), 0, whole, 0);
    EXPECT_TRUE(f.images().empty());
}

TEST(PageDrawNotes, BeamsJoinStemEndsAndStubsPointAtTheirPartner)
{
    DrawFixture f;
    Note* a = f.note(0, 0, 240, 4, kGlyphFilled, 1, 70, 20);
    Note* b = f.note(0, 240, 120, 4, kGlyphFilled, 1, 70, 60);
    Note* c = f.note(0, 360, 120, 4, kGlyphFilled, 1, 70, 100);
    a->beamFlags = 0x01 | 0x02;
    a->beamNext = 1;
    b->beamFlags = 0x01 | 0x04;
    b->beamPrev = -1;
    b->beamNext = 1;
    c->beamFlags = 0x01;
    c->beamPrev = -1;
    DrawMeasureNotes(&f.engine, 100, 200, f.track(), 0, 0);
    // Stems up at x + 12 from 160 to 90. Each beam is the band of 8 lines
    // from its level: one line 8 wide through the band's middle, its round
    // ends 4 inside the band's ends.
    auto beam = [&](int x1, int x2, int y) {
        int n = 0;
        for (const NDrawingObjectLine* l = f.engine.display.lines; l; l = l->next)
            if (l->x1 == x1 + 4 && l->x2 == x2 - 4 && l->y1 == y + 3 && l->y2 == y + 3 && l->width == 8)
                ++n;
        return n;
    };
    EXPECT_EQ(beam(132, 172, 90), 1);
    EXPECT_EQ(beam(172, 212, 90), 1);
    EXPECT_EQ(beam(172, 212, 108), 1); // full second beam b-c
    EXPECT_EQ(beam(132, 150, 108), 1); // a's stub toward b, 18 long
    EXPECT_EQ(beam(132, 172, 108), 0);
}

TEST(PageDrawNotes, ATieIntoTheNextRowIsDrawnInTwoParts)
{
    DrawFixture f(3, 1, 1, 300);
    Note* last = f.note(0, 1920, 1920, 4, kGlyphWhole, -1, 0, 20);  // measure 1
    Note* next = f.note(0, 3840, 1920, 4, kGlyphWhole, -1, 0, 20);  // measure 2
    next->tie = -1;
    f.engine.system->rowMeasures = 2; // the row holds measures 0 and 1
    draw_score(&f.engine, 0, 0, 0);
    auto s = f.slurs();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].x, last->drawX + 12);
    EXPECT_GT(s[0].width, s[0].x); // runs on to the row's end
    int rowEnd = 0;
    for (const DrawnLine& l : f.lines())
        if (l.y1 == 100 && l.y2 == 100)
            rowEnd = std::max(rowEnd, l.x2);
    EXPECT_LE(s[0].width, rowEnd);

    // The next row begins with measure 2; the earlier note is not in its list.
    f.clear();
    f.track()->notes = next;
    next->prev = nullptr;
    f.engine.system->rowMeasures = 1;
    draw_score(&f.engine, 0, 0, 2);
    s = f.slurs();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].x, next->drawX - 88);
    EXPECT_EQ(s[0].width, next->drawX - 12);
    EXPECT_EQ(s[0].y, next->drawY - 12); // above the heads (stems down: t = 1)
}

TEST(PageDrawNotes, ATieIntoTheNextRowEndsBeforeTheRowsLastBarLine)
{
    const struct {
        const char* what;
        int lastX;  // the tied note's place in its measure (300 wide)
        int nextX;  // the note it is tied to, in the next measure
    } cases[] = {
        {"both at their measures' starts", 20, 20},
        {"the earlier note close to the bar line", 290, 20},
        {"the later note far into its measure", 20, 90},
        {"both", 285, 120},
    };
    for (const auto& c : cases) {
        DrawFixture f(3, 1, 1, 300);
        Note* last = f.note(0, 1920, 1920, 4, kGlyphWhole, -1, 0, c.lastX); // measure 1
        Note* next = f.note(0, 3840, 1920, 4, kGlyphWhole, -1, 0, c.nextX); // measure 2
        next->tie = -1;
        f.engine.system->rowMeasures = 2; // the row ends with measure 1
        draw_score(&f.engine, 0, 0, 0);
        // The row's last bar line: the rightmost line across the staff.
        int bar = 0;
        for (const DrawnLine& l : f.lines())
            if (l.x1 == l.x2 && l.y1 <= 100 && l.y2 >= 180)
                bar = std::max(bar, l.x1);
        const auto s = f.slurs();
        ASSERT_EQ(s.size(), 1u) << c.what;
        EXPECT_LT(s[0].width, bar) << c.what;            // ends before the bar line
        EXPECT_GE(s[0].width, bar - 12) << c.what;       // and reaches up to it
        EXPECT_GE(s[0].width - s[0].x, 20) << c.what;    // long enough to be seen
        EXPECT_GE(s[0].x, last->drawX) << c.what;        // from the note on
    }
}

TEST(PageDrawNotes, ColourModesPaintTheHead)
{
    struct Case {
        int mode;
        uint32_t color;
    } cases[] = {{0, 0}, {1, platform::Rgb(1, 2, 3)}, {2, 0xffff00}, {3, 0x8000}};
    for (const Case& c : cases) {
        DrawFixture f;
        f.engine.display.fColor = c.mode;
        Note* n = f.note(0, 0, 480, 4, kGlyphFilled);
        n->pitch = 61;
        n->red = 1;
        n->green = 2;
        n->blue = 3;
        DrawMeasureNotes(&f.engine, 100, 200, f.track(), 0, 0);
        const auto heads = f.imagesOf(GLYPH_QUARTER);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].color, c.color) << c.mode;
    }
}

// ---------------------------------------------------------------------------
// Measure texts

TEST(PageDrawText, ChordRootsAreRespelledForACapo)
{
    struct Case {
        const char* text;
        int key, capo;
        std::string out;
    } cases[] = {
        {"G7", 10, 2, "F7"},
        {"Bbm7/Eb", 7, 3, "Gm7/C"},
        {"Cb", 10, 2, "Cb"},               // not a root of the key: kept
        {"E#", 12, 2, "Eb"},               // the table's own spelling, kept as it stands
        {"\x83\x43" "G", 10, 2, "\x83\x43" "F"}, // "イ" holds a C as its trail byte
        {"Am", 7, 0, "Am"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransposeChordName(c.text, c.key, c.capo), c.out) << c.text;
}

TEST(PageDrawText, SemicolonsPutSyllablesOnNotesAndPassTiedNotes)
{
    DrawFixture f;
    f.note(0, 0, 480, 4, kGlyphFilled, 1, 70, 20);
    Note* tied = f.note(0, 480, 480, 4, kGlyphFilled, 1, 70, 80);
    tied->tie = -1;
    f.note(0, 960, 480, 4, kGlyphFilled, 1, 70, 140);
    f.note(0, 1440, 480, 4, kGlyphFilled, 1, 70, 200);
    DrawMeasureText(&f.engine, kMeasureTextLyric, f.track()->notes, ";a;b;c", 0, 100, 300, f.track());
    const auto t = f.texts();
    ASSERT_EQ(t.size(), 3u);
    // One-byte pieces are centred on their note (23 wide: 11 left of it).
    EXPECT_EQ(t[0].x, 100 + 20 - 11);
    EXPECT_EQ(t[1].x, 100 + 140 - 11);
    EXPECT_EQ(t[2].x, 100 + 200 - 11);
    for (const DrawnText& x : t)
        EXPECT_EQ(x.font, 4);
}

TEST(PageDrawText, APieceOfAnyLengthStaysWhole)
{
    DrawFixture f;
    f.note(0, 0, 480, 4);
    const std::string longPiece(300, 'w');
    DrawMeasureText(&f.engine, kMeasureTextLyric, f.track()->notes, (longPiece + "|x").c_str(), 0, 100, 300, f.track());
    const auto t = f.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, longPiece);
    EXPECT_EQ(t[1].text, "x");
    EXPECT_GE(t[1].x, t[0].x + TextWidth(&f.engine, 4, longPiece.c_str())); // never left of the piece before
}

TEST(PageDrawText, APieceTooWideForTheStavesFoldsFromItsNoteAndWhatNoLineTakesIsCutAndSaid)
{
    // Along a row, a marker or lyric piece wider than the staves leave it
    // from its note folds at their end: every part on a line of its own
    // from the same place, a marker's up to its line (which keeps the
    // pieces after it), a lyric's from its line down; the text comes back
    // so folded. What 64 lines cannot take is cut, and said once.
    std::vector<LeftOut> heard;
    struct Case {
        const char* what;
        int kind;
        int letters;
        const char* after; // pieces after the long one
        size_t lines;      // of the text as folded (0: cut to the most)
    } cases[] = {
        {"a marker alone", kMeasureTextMarker, 40, "", 4},
        {"a marker before a piece on the next note", kMeasureTextMarker, 40, ";n", 5},
        {"a lyric before a piece on the next note", kMeasureTextLyric, 40, ";n", 5},
        {"a marker past what 64 lines take", kMeasureTextMarker, 1000, "", 0},
        {"a lyric past what 64 lines take", kMeasureTextLyric, 1000, ";n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawFixture f;
        f.engine.leftOutSink = [&](const LeftOut& n) { heard.push_back(n); };
        heard.clear();
        f.note(0, 0, 480, 4, kGlyphFilled, 1, 70, 20);
        f.note(0, 480, 480, 4, kGlyphFilled, 1, 70, 200);
        const int font = c.kind == kMeasureTextMarker ? 13 : 4;
        const int letter = TextWidth(&f.engine, font, "x");
        RowTextEnds row;
        row.left = 50;
        row.right = 100 + 10 * letter; // room for ten letters from the text's start
        std::string piece;
        for (int k = 0; k < c.letters; ++k)
            piece += static_cast<char>('a' + k % 26);
        const std::string folded = DrawMeasureText(&f.engine, c.kind, f.track()->notes, (piece + c.after).c_str(), 0,
                                                   100, 300, f.track(), &row);
        size_t lines = 1;
        for (size_t at = folded.find("\\n"); at != std::string::npos; at = folded.find("\\n", at + 2))
            ++lines;
        std::string drawn;
        std::vector<int> tops;
        for (const DrawnText& t : f.texts()) {
            if (t.text == "n")
                continue;
            EXPECT_EQ(t.x, 100) << t.text;
            EXPECT_LE(t.x + TextWidth(&f.engine, font, t.text.c_str()), row.right) << t.text;
            tops.push_back(t.y);
            drawn += t.text;
        }
        EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end())) << "the parts read down";
        if (c.lines > 0) {
            EXPECT_EQ(lines, c.lines) << folded;
            EXPECT_EQ(drawn, piece);
            EXPECT_TRUE(heard.empty());
        } else {
            EXPECT_EQ(lines, 64u) << folded;
            EXPECT_EQ(drawn, piece.substr(0, drawn.size()));
            EXPECT_LT(drawn.size(), piece.size());
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].kind, ScoreLimit::TextLines);
            EXPECT_EQ(heard[0].measure, 1);
            EXPECT_EQ(heard[0].limit, 64);
        }
        // The piece after it stays on the line the text stands on, the
        // marker's parts above it, the lyric's under it.
        if (*c.after && c.lines > 0) {
            int pieceTop = 0;
            for (const DrawnText& t : f.texts())
                if (t.text == "n")
                    pieceTop = t.y;
            if (c.kind == kMeasureTextMarker) {
                EXPECT_GT(pieceTop, tops.back());
            } else {
                EXPECT_LT(pieceTop, tops.front());
            }
        }
    }
}

TEST(PageDrawText, TrailBytesAreNoSeparatorsAndLinesStackDown)
{
    DrawFixture f;
    f.note(0, 0, 480, 4, kGlyphFilled, 1, 70, 20);
    // "ポ" ends in 0x7C ('|'), "ソ" in 0x5C ('\'): neither cuts the text.
    DrawMeasureText(&f.engine, kMeasureTextMarker, f.track()->notes, "\x83\x7C\x83\x5Cn \\nxyz", 0, 100, 300, f.track());
    const auto t = f.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "\x83\x7C\x83\x5Cn"); // the blank before the line break is dropped
    EXPECT_EQ(t[1].text, "xyz");
    EXPECT_EQ(t[1].y, 345);
    EXPECT_EQ(t[0].font, 13);
}

// ---------------------------------------------------------------------------
// Whole pages from hand-made snapshots

namespace {

// Keeps a row of the fixture's staff table as a snapshot.
void keepRow(DrawFixture& f, int page, int firstMeasure, int height, int measures = 1)
{
    if (!f.engine.pageStates)
        StartPageStates(&f.engine);
    PageState v{};
    v.page = page;
    v.firstMeasure = firstMeasure;
    v.rowHeight = height;
    v.rowWidth = 800;
    v.measures = measures;
    SavePageState(&f.engine, f.engine.pageStates, v);
}

// The y of every staff's top line drawn on the device (staff lines start at
// x = 10 and are horizontal).
std::vector<int> staffTops(const platform::RecordingDC& dc)
{
    std::vector<int> ys;
    for (const auto& r : dc.recordsOf("line"))
        if (r.args[0] == 10 && r.args[1] == r.args[3] && r.args[2] > 10)
            ys.push_back(r.args[1]);
    std::sort(ys.begin(), ys.end());
    std::vector<int> tops;
    for (size_t i = 0; i < ys.size(); i += 5)
        tops.push_back(ys[i]);
    return tops;
}

std::vector<std::string> deviceTexts(const platform::RecordingDC& dc)
{
    std::vector<std::string> out;
    for (const auto& r : dc.recordsOf("text"))
        out.push_back(r.text);
    return out;
}

} // namespace

TEST(PageDrawPage, LowerRowsGrowTowardTheHighestAndTheRestStaysAtTheBottom)
{
    struct Case {
        int first, second;
        std::vector<int> tops;
    } cases[] = {
        // Equal rows: nothing moves (rows 300 high, 100 apart).
        {300, 300, {100, 500}},
        // The first row grows by 100 toward the second; its staff moves down.
        {300, 400, {200, 600}},
    };
    for (const Case& c : cases) {
        DrawFixture f(4);
        f.engine.SetCanvas(&f.dc);
        f.settings().rowSpacing = 100;
        keepRow(f, 1, 0, c.first);
        keepRow(f, 1, 1, c.second);
        keepRow(f, 2, 2, 300);
        DrawPage(&f.engine, 1);
        EXPECT_EQ(staffTops(f.dc), c.tops) << c.first << "/" << c.second;
        EXPECT_EQ(GetDrawingPageFirstMeasure(&f.engine), 1);
        EXPECT_EQ(f.engine.drawing, 1);
        EXPECT_EQ(f.engine.display.lines, nullptr); // flushed
    }
}

TEST(PageDrawPage, TheTitleGoesAboveTheFirstSystemOnlyAndPrintingEndsAtTheEndMeasure)
{
    DrawFixture f(4);
    f.engine.SetCanvas(&f.dc);
    std::strcpy(f.engine.system->song->title, "Title");
    f.settings().countIn = 2; // rows starting at 0 and 2 both lie within it
    f.settings().printEnd = 3; // the last measure printed is measure 3 (index 2)
    keepRow(f, 1, 0, 300);
    keepRow(f, 1, 2, 300);
    keepRow(f, 1, 3, 300);
    DrawPage(&f.engine, 1);
    const auto texts = deviceTexts(f.dc);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Title"), 1);
    EXPECT_EQ(staffTops(f.dc).size(), 2u); // the row starting at index 3 is not drawn

    // Printing from a measure after the count-in: no title at all.
    f.dc.clear();
    f.settings().countIn = 0;
    f.settings().printStart = 2;
    DrawPage(&f.engine, 1);
    const auto later = deviceTexts(f.dc);
    EXPECT_EQ(std::count(later.begin(), later.end(), "Title"), 0);
}

TEST(PageDrawPage, PageTextsShowThePageAndAPageWithoutRowsDrawsNothing)
{
    DrawFixture f(4);
    f.engine.SetCanvas(&f.dc);
    f.engine.pageCount = 5;
    f.settings().pageTextSwitch = 32;
    setPageText(f.settings(), 5, "P.%page/%max");
    keepRow(f, 1, 0, 300);
    keepRow(f, 2, 1, 300);
    DrawPage(&f.engine, 2);
    EXPECT_EQ(deviceTexts(f.dc), (std::vector<std::string>{"P.2/5"}));
    EXPECT_EQ(GetDrawingPage(&f.engine), 2);
    EXPECT_EQ(GetDrawingPageFirstMeasure(&f.engine), 2);

    f.dc.clear();
    DrawPage(&f.engine, 7);
    EXPECT_TRUE(f.dc.records().empty());
}
