/*
 * Tests the music-glyph font: its built-in table of 55 glyphs (box, CP932 name, entry count, point
 * lists), the binary file image, and the loading of damaged files glyph by glyph. It also covers
 * GetGlyph lookups including sheet cells, SetGlyphPoints, and drawing through PutBMP, SlurBMP,
 * GlyphPlacementScale and per-engine fonts. The file image holds 64-byte headers followed by the
 * point lists in glyph order, each entry two little-endian 32-bit values ending with a {-1, -1}
 * closing entry. The MusicFont fixture resets the shared TestMusicFont before and after every
 * test, because loads and edits change it in place. The helpers read and write little-endian
 * fields, build synthetic font files, and render a glyph into a RecordingDC.
 */
#include "engine/draw/glyphs.h"
#include "engine/draw/pagedraw.h"
#include "engine/model/settings.h"

#include "enginefixture.h"
#include "platform/cp932.h"
#include "platform/recdc.h"
#include "testfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using platform::DcPoint;
using platform::RecordingDC;

namespace {

// Every test starts and ends with the built-in font.
class MusicFont : public testing::Test {
protected:
    // TestMusicFont() is one shared instance, so a test that loads or edits it would otherwise
    // carry its changes into the next test.
    void SetUp() override { TestMusicFont().Reset(); }
    void TearDown() override { TestMusicFont().Reset(); }
};

// One row per glyph id. The name is written in UTF-8 here and converted to CP932 before it is
// compared with the font.
struct Expected {
    const char* name; // UTF-8
    int left, top, width, height, count;
};

// The glyph table the font file and the score rely on.
const Expected kTable[kGlyphCount] = {
    {"矩形", 224, 0, 8, 5, 4},
    {"装飾音符(上向き)", 356, 81, 40, 50, 50},
    {"装飾音符(下向き)", 312, 81, 40, 50, 46},
    {"装飾音符２(上向き)", 356, 81, 40, 36, 39},
    {"装飾音符２(下向き)", 312, 95, 40, 36, 36},
    {"４分音符", 0, 0, 25, 19, 18},
    {"２分音符", 32, 0, 25, 19, 33},
    {"全音符", 64, 0, 33, 19, 34},
    {"８分音符", 0, 24, 32, 60, 23},
    {"16分音符", 36, 24, 32, 60, 35},
    {"32分音符", 72, 24, 32, 60, 47},
    {"４分休符", 108, 24, 48, 60, 29},
    {"８分休符", 160, 24, 48, 40, 26},
    {"16分休符", 212, 24, 28, 40, 37},
    {"32分休符", 380, 0, 28, 40, 49},
    {"フラット", 0, 88, 24, 40, 23},
    {"ナチュラル", 32, 88, 24, 40, 19},
    {"シャープ", 64, 88, 24, 40, 39},
    {"ト音記号", 244, 0, 64, 160, 153},
    {"ヘ音記号", 312, 0, 64, 80, 74},
    {"ハ音記号", 0, 132, 64, 80, 108},
    {"スタッカート", 214, 11, 7, 7, 2},
    {"タイ", 92, 88, 133, 25, 40},
    {"4/4拍子", 416, 0, 40, 40, 35},
    {"2/2拍子", 456, 0, 40, 40, 48},
    {"０", 496, 0, 40, 40, 42},
    {"１", 536, 0, 40, 40, 16},
    {"２", 416, 40, 40, 40, 35},
    {"３", 456, 40, 40, 40, 60},
    {"４", 496, 40, 40, 40, 22},
    {"５", 536, 40, 40, 40, 44},
    {"６", 416, 80, 40, 40, 47},
    {"７", 456, 80, 40, 40, 16},
    {"８", 496, 80, 40, 40, 57},
    {"９", 536, 80, 40, 40, 45},
    {"４分音符（シンバル）", 128, 0, 25, 19, 4},
    {"２分音符（シンバル）", 100, 0, 25, 19, 13},
    {"オープンハイハット", 184, 0, 25, 19, 5},
    {"クローズドハイハット", 156, 0, 25, 19, 17},
    {"", 224, 0, 8, 1, 0},
    {"大譜表(上)", 546, 128, 30, 20, 7},
    {"大譜表(中)", 546, 148, 30, 30, 4},
    {"大譜表(下)", 546, 178, 30, 10, 4},
    {"ピアノ(上)", 514, 128, 30, 20, 11},
    {"ピアノ(中)", 514, 148, 30, 30, 21},
    {"ピアノ(下)", 514, 178, 30, 10, 7},
    {"アクセント記号", 380, 41, 28, 36, 9},
    {"セーニョ", 158, 132, 80, 80, 99},
    {"ダルセーニョ", 69, 132, 60, 40, 77},
    {"to Coda", 312, 137, 104, 80, 125},
    {"Coda", 366, 137, 141, 80, 222},
    {"装飾音符３(上向き)", 356, 117, 40, 14, 14},
    {"装飾音符３(上向き)", 312, 81, 40, 14, 14},
    {"", 0, 132, 28, 56, 0},
    {"", 0, 412, 28, 56, 0},
};

// Bytes are joined least significant first. The top byte is widened to uint32 before the shift by
// 24, and the final cast makes 0xFFFFFFFF read as -1.
int32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The cast to int16_t makes stored values such as 0xFFFD read back as negative (-3).
int16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}

// Shifting through uint32 writes a negative value such as -1 as four 0xFF bytes.
void put32(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

void put16(std::vector<uint8_t>& b, size_t at, int16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// A glyph id and a square box given by its left, its top and its side length.
struct Square {
    int id, left, top, size;
};

// A font file whose glyphs all have count 0 but the given squares (one
// contour of four points each, named "square").
std::vector<uint8_t> fontFile(std::initializer_list<Square> squares)
{
    // The header area starts zero-filled, so unset fields and the name's trailing bytes stay 0.
    // The point lists are collected separately and appended at the end.
    std::vector<uint8_t> b(kGlyphHeadersSize, 0);
    std::vector<uint8_t> lists;
    auto add32 = [&](int32_t v) {
        lists.resize(lists.size() + 4);
        put32(lists, lists.size() - 4, v);
    };
    for (int g = 0; g < kGlyphCount; ++g) {
        // Header layout: int16 left, top, width and height at offsets 0 to 7, the name from offset
        // 8, and an int32 count at 56.
        const size_t h = static_cast<size_t>(g) * 64;
        // A glyph without a square still gets a 10 by 10 box, but its count stays 0 and its list
        // is just one closing entry.
        put16(b, h + 4, 10);
        put16(b, h + 6, 10);
        const Square* sq = nullptr;
        // If an id is given twice, the last square wins.
        for (const Square& s : squares)
            if (s.id == g)
                sq = &s;
        if (!sq) {
            add32(-1);
            add32(-1);
            continue;
        }
        put16(b, h, static_cast<int16_t>(sq->left));
        put16(b, h + 2, static_cast<int16_t>(sq->top));
        put16(b, h + 4, static_cast<int16_t>(sq->size));
        put16(b, h + 6, static_cast<int16_t>(sq->size));
        // The name is copied without a terminator; the zero-filled bytes after it end the string.
        std::memcpy(&b[h + 8], "square", 6);
        put32(b, h + 56, 4);
        // Corners go top-left, top-right, bottom-right, bottom-left, followed by the closing
        // entry, matching count 4.
        for (int v : {sq->left, sq->top, sq->left + sq->size, sq->top, sq->left + sq->size, sq->top + sq->size,
                      sq->left, sq->top + sq->size, -1, -1})
            add32(v);
    }
    // The lists follow the headers directly, so where a glyph's list starts depends on the counts
    // of every glyph before it.
    b.insert(b.end(), lists.begin(), lists.end());
    return b;
}

// Draws glyph id into a w by h box at x,y on a fresh device. It returns the contours of the first
// recorded path, or nothing when no path is drawn (ellipse glyphs, empty glyphs, invalid ids).
std::vector<std::vector<DcPoint>> drawnContours(int id, int x, int y, int w, int h, int flip)
{
    RecordingDC dc(1000, 1000, 360, 360);
    PutBMP(TestMusicFont(), &dc, x, y, w, h, flip, platform::kBlack, id);
    auto paths = dc.recordsOf("path");
    return paths.empty() ? std::vector<std::vector<DcPoint>>{} : paths[0].contours;
}

} // namespace

TEST_F(MusicFont, BuiltInGlyphsHaveTheBoxesNamesAndCountsOfTheFont)
{
    // Each list holds count entries plus the final closing one.
    int entries = 0;
    for (int id = 0; id < kGlyphCount; ++id) {
        const Expected& e = kTable[id];
        const GlyphHeader& h = TestMusicFont().Header(id);
        EXPECT_EQ(GlyphName(h), platform::Utf8ToCp932(e.name)) << id;
        EXPECT_EQ(h.left, e.left) << id;
        EXPECT_EQ(h.top, e.top) << id;
        EXPECT_EQ(h.width, e.width) << id;
        EXPECT_EQ(h.height, e.height) << id;
        EXPECT_EQ(h.count, e.count) << id;
        entries += h.count + 1;
    }
    // 2139 entries of 8 bytes plus 55 headers of 64 bytes give 17112 + 3520 = 20632, the image
    // size checked below.
    EXPECT_EQ(entries, 2139);
}

TEST_F(MusicFont, BuiltInOutlinesAreClosedAndStayInTheirBoxes)
{
    for (int id = 0; id < kGlyphCount; ++id) {
        const GlyphHeader& h = TestMusicFont().Header(id);
        const std::vector<GlyphPoint>& pts = TestMusicFont().Points(id);
        // Points includes the final closing entry, so it has count + 1 elements and must fit
        // within kGlyphMaxEntries.
        ASSERT_EQ(static_cast<int>(pts.size()), h.count + 1) << id;
        ASSERT_LE(pts.size(), static_cast<size_t>(kGlyphMaxEntries)) << id;
        EXPECT_EQ(pts.back().x, -1) << id << ": the list ends with a closing entry";
        // run counts the real points since the last closing entry, which is the length of the
        // current contour.
        int run = 0;
        for (const GlyphPoint& p : pts) {
            if (p.x == -1) {
                // Ellipse glyphs hold corner pairs; every other contour is a
                // polygon; a glyph without points is its closing entry alone.
                if (h.count > 0) {
                    // The dot and the open hi-hat store ellipses as corner pairs, so two points
                    // are enough for them; a polygon needs three.
                    EXPECT_GE(run, (id == GLYPH_DOT || id == GLYPH_OPEN_HIHAT) ? 2 : 3) << id;
                }
                run = 0;
                continue;
            }
            ++run;
            EXPECT_GE(p.x, h.left) << id;
            EXPECT_LE(p.x, h.left + h.width) << id;
            EXPECT_GE(p.y, h.top) << id;
            EXPECT_LE(p.y, h.top + h.height) << id;
        }
    }
}

TEST_F(MusicFont, FontFileHasTheLayoutAndReloadsToTheSameBytes)
{
    enginetest::TestHome home;
    const std::vector<uint8_t> image = TestMusicFont().Image();
    ASSERT_EQ(image.size(), 20632u);
    // Header of the G clef: box, CP932 name, count, and a points field of 0.
    const size_t g = 18 * 64;
    EXPECT_EQ(le16(image, g), 244);
    EXPECT_EQ(le16(image, g + 2), 0);
    EXPECT_EQ(le16(image, g + 4), 64);
    EXPECT_EQ(le16(image, g + 6), 160);
    const std::string name = platform::Utf8ToCp932("ト音記号");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[g + 8]), name.size()), name);
    EXPECT_EQ(image[g + 8 + name.size()], 0);
    EXPECT_EQ(le32(image, g + 56), 153);
    EXPECT_EQ(le32(image, g + 60), 0);
    // The first point list starts at 3520; glyph 1's list follows glyph 0's 5 entries.
    const std::vector<GlyphPoint>& rect = TestMusicFont().Points(0);
    // The headers end at 55 × 64 = 3520. Glyph 0 has count 4, so its 5 entries of 8 bytes come
    // before glyph 1's list.
    EXPECT_EQ(le32(image, 3520), rect[0].x);
    EXPECT_EQ(le32(image, 3524), rect[0].y);
    EXPECT_EQ(le32(image, 3520 + 5 * 8), TestMusicFont().Points(1)[0].x);

    // Saving writes the image to the file named by the settings. Matching its size and bytes, and
    // getting the same image back after Reset and Load, shows the round trip is exact.
    ASSERT_TRUE(SaveMusicFont(home.settings(), TestMusicFont()));
    const std::string written = testutil::ReadFile(home.settings().GetFontFileName());
    ASSERT_EQ(written.size(), 20632u);
    EXPECT_EQ(written, std::string(image.begin(), image.end()));
    TestMusicFont().Reset();
    ASSERT_TRUE(LoadMusicFont(home.settings(), TestMusicFont()));
    EXPECT_EQ(TestMusicFont().Image(), image);
    // A changed glyph reaches the file and comes back from it.
    GlyphPoint moved[5];
    std::copy_n(TestMusicFont().Points(0).begin(), 5, moved);
    // SetGlyphPoints takes the whole list including its closing entry: 5 entries for count 4.
    moved[2] = {231, 4};
    ASSERT_TRUE(SetGlyphPoints(TestMusicFont(), 0, moved, 5));
    ASSERT_TRUE(SaveMusicFont(home.settings(), TestMusicFont()));
    TestMusicFont().Reset();
    ASSERT_TRUE(LoadMusicFont(home.settings(), TestMusicFont()));
    EXPECT_EQ(TestMusicFont().Points(0)[2], (GlyphPoint{231, 4}));
}

TEST_F(MusicFont, DamagedFilesGiveOnlyTheGlyphsTheyHold)
{
    // Snapshot of the built-in image. Every rejected load below must leave the font exactly like
    // this.
    const std::vector<uint8_t> builtIn = TestMusicFont().Image();

    // Headers that all say 0 change nothing.
    std::vector<uint8_t> zero = fontFile({});
    // LoadImage returns the number of glyphs it took. A header with count 0 is not taken, so a
    // file of such headers changes nothing.
    EXPECT_EQ(TestMusicFont().LoadImage(zero.data(), zero.size()), 0);
    EXPECT_EQ(TestMusicFont().Image(), builtIn);

    // Squares at glyphs 7 and 30 are taken; trailing bytes are ignored.
    std::vector<uint8_t> good = fontFile({{7, 64, 0, 10}, {30, 536, 40, 12}});
    good.insert(good.end(), 100, 0xAB);
    EXPECT_EQ(TestMusicFont().LoadImage(good.data(), good.size()), 2);
    EXPECT_EQ(TestMusicFont().Header(7).count, 4);
    // Entry 2 is the bottom-right corner: 64 + 10, 0 + 10.
    EXPECT_EQ(TestMusicFont().Points(7)[2], (GlyphPoint{74, 10}));
    // The same corner for glyph 30: 536 + 12, 40 + 12.
    EXPECT_EQ(TestMusicFont().Points(30)[2], (GlyphPoint{548, 52}));
    EXPECT_EQ(GlyphName(TestMusicFont().Header(7)), "square");

    // Glyph 7 damaged: neither it nor glyph 30 after it is taken.
    const size_t list7 = kGlyphHeadersSize + 7 * 8;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"count above 249", [](std::vector<uint8_t>& b) { put32(b, 7 * 64 + 56, 250); }},
        {"negative count", [](std::vector<uint8_t>& b) { put32(b, 7 * 64 + 56, -1); }},
        {"list past the end", [&](std::vector<uint8_t>& b) { b.resize(list7 + 20); }},
        {"box without width", [](std::vector<uint8_t>& b) { put16(b, 7 * 64 + 4, 0); }},
        {"box without height", [](std::vector<uint8_t>& b) { put16(b, 7 * 64 + 6, -3); }},
        {"only the headers", [](std::vector<uint8_t>& b) { b.resize(kGlyphHeadersSize); }},
        {"cut inside the headers", [](std::vector<uint8_t>& b) { b.resize(7 * 64 + 30); }},
        {"a few bytes", [](std::vector<uint8_t>& b) { b.resize(3); }},
    };
    for (const Case& c : cases) {
        TestMusicFont().Reset();
        std::vector<uint8_t> b = fontFile({{7, 64, 0, 10}, {30, 536, 40, 12}});
        c.damage(b);
        // A copy of exactly the damaged size, so that a read past its end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size()]);
        std::copy(b.begin(), b.end(), exact.get());
        // Each damaged file must yield no glyphs and leave the image unchanged.
        EXPECT_EQ(TestMusicFont().LoadImage(exact.get(), b.size()), 0) << c.what;
        EXPECT_EQ(TestMusicFont().Image(), builtIn) << c.what;
    }

    // Nothing at all, or a file that is not there.
    TestMusicFont().Reset();
    // A null buffer of size 0 is accepted and yields nothing.
    EXPECT_EQ(TestMusicFont().LoadImage(nullptr, 0), 0);
    enginetest::TestHome home;
    // A fresh home has no font file, so the load fails and the built-in font stays.
    EXPECT_FALSE(LoadMusicFont(home.settings(), TestMusicFont()));
    EXPECT_EQ(TestMusicFont().Image(), builtIn);
}

TEST_F(MusicFont, GlyphsAfterADamagedOneKeepTheirForm)
{
    // Glyph 3 is good; glyph 5's list would run past the end: 3 is taken,
    // 5 and 9 are not.
    std::vector<uint8_t> b = fontFile({{3, 356, 81, 9}, {9, 36, 24, 20}});
    // Glyph 5's list holds only its closing entry, at 8 entries (64 bytes) into the list area of
    // 63 entries (504 bytes). A count of 200 would read 201 entries (1608 bytes) from there, far
    // past the end.
    put32(b, 5 * 64 + 56, 200);
    // Glyph 5 is GLYPH_QUARTER and glyph 9 is GLYPH_FLAG16; their built-in counts are 18 and 35 in
    // kTable.
    const auto quarter = TestMusicFont().Points(GLYPH_QUARTER);
    EXPECT_EQ(TestMusicFont().LoadImage(b.data(), b.size()), 1);
    EXPECT_EQ(TestMusicFont().Header(3).count, 4);
    EXPECT_EQ(TestMusicFont().Points(GLYPH_QUARTER), quarter);
    EXPECT_EQ(TestMusicFont().Header(GLYPH_QUARTER).count, 18);
    EXPECT_EQ(TestMusicFont().Header(GLYPH_FLAG16).count, 35);
}

TEST_F(MusicFont, SheetCellsLandOnTheirBox)
{
    // With the built-in font the sheets are empty: nothing is drawn.
    EXPECT_TRUE(drawnContours(53, 0, 0, 28, 56, 0).empty());
    EXPECT_TRUE(drawnContours(53 + 21, 0, 0, 28, 56, 0).empty());
    EXPECT_TRUE(drawnContours(GLYPH_EMPTY, 0, 0, 8, 1, 0).empty());

    // A sheet 54 whose cell (row 1, column 2) holds a square: that cell drawn
    // into a box puts the square on the box.
    const int cellLeft = 2 * 28, cellTop = 412 + 56;
    // fontFile places a 28 by 28 square at glyph 54 (sheet 54). The header height is then set to
    // 56, and its four points are replaced by the rectangle of one 28 by 56 cell.
    std::vector<uint8_t> b = fontFile({{54, 0, 412, 28}});
    // The sheet is 28 x 56 a cell; its one square fills cell (1, 2).
    put16(b, 54 * 64 + 6, 56);
    // Glyphs 0 to 53 each hold only a closing entry, so glyph 54's list starts 54 × 8 bytes after
    // the headers.
    const size_t list = kGlyphHeadersSize + 54 * 8;
    const int pts[] = {cellLeft, cellTop, cellLeft + 28, cellTop, cellLeft + 28, cellTop + 56, cellLeft, cellTop + 56};
    // Only the 8 coordinates of the four corners are overwritten; the closing entry after them
    // stays.
    for (int i = 0; i < 8; ++i)
        put32(b, list + 4 * i, pts[i]);
    ASSERT_EQ(TestMusicFont().LoadImage(b.data(), b.size()), 1);

    // With flag 0, id 53 + 20 × row + column picks a cell of sheet 54. For row 1 and column 2 its
    // box is 0 + 2 × 28 = 56 left and 412 + 1 × 56 = 468 top.
    const GlyphCopy cell = GetGlyph(TestMusicFont(), 0, 53 + 20 * 1 + 2);
    EXPECT_EQ(cell->left, cellLeft);
    EXPECT_EQ(cell->top, cellTop);
    // The cell's rectangle fills the cell exactly, so drawing the cell into a 28 by 56 box at
    // 100,200 gives the box's own corners.
    auto c = drawnContours(53 + 20 + 2, 100, 200, 28, 56, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0], (std::vector<DcPoint>{{100, 200}, {128, 200}, {128, 256}, {100, 256}}));
    // Sheet 53 is chosen by the flag; its built-in form is empty.
    EXPECT_EQ(GetGlyph(TestMusicFont(), kGlyphSheet53, 60)->count, 0);
}

TEST_F(MusicFont, LookupsOfIdsThatNameNoGlyphAreEmpty)
{
    // Negative ids, a cell 10000 rows down and a huge id all give an empty copy and draw nothing.
    for (int id : {-1, -100, 53 + 20 * 10000, 2000000000}) {
        const GlyphCopy g = GetGlyph(TestMusicFont(), 0, id);
        EXPECT_EQ(g->count, 0) << id;
        EXPECT_TRUE(drawnContours(id, 0, 0, 10, 10, 0).empty()) << id;
    }
    // The result is a copy: changing it changes nothing in the font.
    GlyphCopy g = GetGlyph(TestMusicFont(), 0, GLYPH_QUARTER);
    g->points[0].x = 9999;
    EXPECT_NE(GetGlyph(TestMusicFont(), 0, GLYPH_QUARTER)->points[0].x, 9999);
}

TEST_F(MusicFont, SetGlyphPointsReplacesTheListAndRefusesBadSizes)
{
    // Three points plus the closing entry: 4 entries, so the count becomes 3.
    const GlyphPoint tri[] = {{0, 0}, {25, 0}, {12, 19}, {-1, -1}};
    EXPECT_TRUE(SetGlyphPoints(TestMusicFont(), GLYPH_QUARTER, tri, 4));
    EXPECT_EQ(GetGlyph(TestMusicFont(), 0, GLYPH_QUARTER)->count, 3);
    auto c = drawnContours(GLYPH_QUARTER, 10, 10, 25, 19, 0);
    ASSERT_EQ(c.size(), 1u);
    // The built-in quarter box starts at 0,0 and is drawn at its own 25 by 19 size, so each point
    // just moves by 10,10.
    EXPECT_EQ(c[0], (std::vector<DcPoint>{{10, 10}, {35, 10}, {22, 29}}));

    // 251 entries, 0 entries and ids 55 and -1 are all refused, and a refused call leaves the last
    // good list (count 3) in place.
    std::vector<GlyphPoint> big(251, GlyphPoint{1, 1});
    EXPECT_FALSE(SetGlyphPoints(TestMusicFont(), GLYPH_QUARTER, big.data(), 251));
    EXPECT_FALSE(SetGlyphPoints(TestMusicFont(), GLYPH_QUARTER, tri, 0));
    EXPECT_FALSE(SetGlyphPoints(TestMusicFont(), 55, tri, 4));
    EXPECT_FALSE(SetGlyphPoints(TestMusicFont(), -1, tri, 4));
    EXPECT_EQ(GetGlyph(TestMusicFont(), 0, GLYPH_QUARTER)->count, 3);
    // 250 entries is the most a glyph holds.
    big.back() = {-1, -1};
    // The last of 250 entries is now a closing one; the count is the entries minus that one, 249.
    EXPECT_TRUE(SetGlyphPoints(TestMusicFont(), GLYPH_QUARTER, big.data(), 250));
    EXPECT_EQ(GetGlyph(TestMusicFont(), 0, GLYPH_QUARTER)->count, 249);
}

TEST_F(MusicFont, AFlippedGlyphIsMirroredInsideItsBox)
{
    for (int id : {GLYPH_G_CLEF, GLYPH_FLAG8, GLYPH_HALF}) {
        const GlyphHeader g = GetGlyph(TestMusicFont(), 0, id).header;
        const int x = 300, y = 400;
        // Drawn at design size, so the scale is 1 and flipped points can be compared with
        // unflipped ones directly.
        auto up = drawnContours(id, x, y, g.width, g.height, 0);
        auto down = drawnContours(id, x, y, g.width, g.height, 1);
        ASSERT_FALSE(up.empty()) << id;
        ASSERT_EQ(up.size(), down.size()) << id;
        for (size_t c = 0; c < up.size(); ++c) {
            ASSERT_EQ(up[c].size(), down[c].size());
            for (size_t i = 0; i < up[c].size(); ++i) {
                EXPECT_EQ(down[c][i].x, up[c][i].x) << id;
                // Drawn at its own size: each point lands as far above the
                // box's bottom as it lay below its top.
                EXPECT_EQ(down[c][i].y - y, y + g.height - up[c][i].y) << id;
                EXPECT_GE(up[c][i].y, y);
                EXPECT_LE(up[c][i].y, y + g.height);
            }
        }
    }
}

TEST_F(MusicFont, GlyphsAreScaledIntoTheirBoxInTheirColour)
{
    RecordingDC dc(1000, 1000, 360, 360);
    dc.SetBrush({platform::BrushStyle::Solid, 0x123456});
    // The 50 by 38 box is twice the quarter's 25 by 19 design box, so each point lands at the box
    // origin plus 2 × (point − glyph origin).
    PutBMP(TestMusicFont(), &dc, 10, 20, 50, 38, 0, 0x0000FF, GLYPH_QUARTER); // twice its size
    auto paths = dc.recordsOf("path");
    ASSERT_EQ(paths.size(), 1u);
    // The fill uses the colour passed in, not the device's brush, with the even-odd (ALTERNATE)
    // rule.
    EXPECT_EQ(paths[0].state.brush.color, 0x0000FFu);
    EXPECT_EQ(paths[0].state.polyFillMode, platform::ALTERNATE);
    const GlyphCopy g = GetGlyph(TestMusicFont(), 0, GLYPH_QUARTER);
    for (int i = 0; i < g->count; ++i) {
        const DcPoint& p = paths[0].contours[0][i];
        EXPECT_EQ(p.x, 10 + 2 * (g->points[i].x - g->left));
        EXPECT_EQ(p.y, 20 + 2 * (g->points[i].y - g->top));
    }
    // The brush the canvas had comes back.
    EXPECT_EQ(dc.GetBrush().color, 0x123456u);
}

TEST_F(MusicFont, DotAndOpenHiHatAreDrawnAsEllipses)
{
    RecordingDC dc(1000, 1000, 360, 360);
    PutBMP(TestMusicFont(), &dc, 100, 100, 14, 14, 0, 0xFF, GLYPH_DOT);
    EXPECT_TRUE(dc.recordsOf("path").empty());
    auto e = dc.recordsOf("ellipse");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].args, (std::vector<int>{100, 100, 114, 114}));
    EXPECT_EQ(e[0].state.brush.color, 0xFFu);

    dc.clear();
    PutBMP(TestMusicFont(), &dc, 0, 0, 25, 19, 1, 0, GLYPH_OPEN_HIHAT);
    e = dc.recordsOf("ellipse");
    ASSERT_EQ(e.size(), 2u);
    for (const auto& r : e) {
        EXPECT_LT(r.args[0], r.args[2]);
        EXPECT_LT(r.args[1], r.args[3]);
        EXPECT_GE(r.args[1], 0);
        EXPECT_LE(r.args[3], 19);
    }
}

TEST_F(MusicFont, SlursStretchAndShearTheTie)
{
    // Returns the first contour of the first recorded path, or nothing if no path is drawn.
    auto slur = [](int x1, int y1, int x2, int y2, int flip) {
        RecordingDC dc(2000, 2000, 360, 360);
        SlurBMP(TestMusicFont(), &dc, x1, y1, x2, y2, flip, 0);
        auto paths = dc.recordsOf("path");
        return paths.empty() ? std::vector<DcPoint>{} : paths[0].contours[0];
    };
    const GlyphHeader tie = GetGlyph(TestMusicFont(), 0, GLYPH_TIE).header;
    const std::vector<DcPoint> flat = slur(100, 500, 400, 500, 0);
    ASSERT_FALSE(flat.empty());
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    for (const DcPoint& p : flat) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The left end sits exactly at x1, and rounding may leave the right end one short of x2.
    EXPECT_EQ(minX, 100);
    EXPECT_GE(maxX, 399);
    EXPECT_GE(minY, 500);                  // hangs down from the line
    EXPECT_LE(maxY, 500 + tie.height);     // keeping its design height

    // Flipped, it rises above the line.
    for (const DcPoint& p : slur(100, 500, 400, 500, 1))
        EXPECT_LE(p.y, 500);

    // x2 = x1 collapses it to no width.
    for (const DcPoint& p : slur(250, 300, 250, 300, 0))
        EXPECT_EQ(p.x, 250);

    // y2 below y1: each point sinks in proportion to how far along it lies.
    const std::vector<DcPoint> sheared = slur(100, 500, 400, 560, 0);
    ASSERT_EQ(sheared.size(), flat.size());
    for (size_t i = 0; i < flat.size(); ++i) {
        EXPECT_EQ(sheared[i].x, flat[i].x);
        const double along = (flat[i].x - 100) / 300.0;
        EXPECT_NEAR(sheared[i].y - flat[i].y, 60 * along, 1.5) << i;
    }
}

TEST_F(MusicFont, GlyphsArePlacedFromADevicesOutlinesUnlessTheyAreEllipses)
{
    // GlyphPlacementScale tells whether a glyph is placed from its outlines and returns the scale
    // from its design box to the requested box.
    double sx = 0, sy = 0;
    for (int id = 0; id <= GLYPH_GRACE3_DOWN; ++id) {
        const GlyphHeader& g = TestMusicFont().Header(id);
        // Ellipse glyphs and glyphs with fewer than two entries are not placed from outlines.
        // Asking for twice the width at the same height gives sx 2 and sy 1.
        const bool expected = id != GLYPH_DOT && id != GLYPH_OPEN_HIHAT && g.count >= 2;
        EXPECT_EQ(GlyphPlacementScale(TestMusicFont(), id, 2 * g.width, g.height, 0, &sx, &sy), expected) << id;
        if (expected) {
            EXPECT_DOUBLE_EQ(sx, 2.0);
            EXPECT_DOUBLE_EQ(sy, 1.0);
        }
    }
    // With flip set, a 38-high box for a 19-high glyph gives sy −2: doubled and mirrored
    // vertically.
    EXPECT_TRUE(GlyphPlacementScale(TestMusicFont(), GLYPH_QUARTER, 25, 38, 1, &sx, &sy));
    EXPECT_DOUBLE_EQ(sy, -2.0);
    // Sheet cells are not in it.
    EXPECT_FALSE(GlyphPlacementScale(TestMusicFont(), GLYPH_SHEET53, 10, 10, 0, &sx, &sy));
    EXPECT_FALSE(GlyphPlacementScale(TestMusicFont(), GLYPH_SHEET53 + 3, 10, 10, 0, &sx, &sy));

    // A quarter head made a bow tie (as a font file may bring): its
    // outline, edges crossing, is placed too (a device fills it even-odd,
    // as its polygons are), and its new points are what the device gets.
    const GlyphHeader& q = TestMusicFont().Header(GLYPH_QUARTER);
    // Relative to the box, the points run 0,0 to 20,15 to 20,0 to 0,15, so two edges cross.
    const GlyphPoint tie[] = {{q.left, q.top},           {q.left + 20, q.top + 15}, {q.left + 20, q.top},
                              {q.left, q.top + 15},      {-1, -1}};
    ASSERT_TRUE(SetGlyphPoints(TestMusicFont(), GLYPH_QUARTER, tie, 5));
    EXPECT_TRUE(GlyphPlacementScale(TestMusicFont(), GLYPH_QUARTER, q.width, q.height, 0, &sx, &sy));
    std::vector<std::vector<DcPoint>> contours;
    int width = 0;
    // Contours returns box-relative contours and the glyph width. It gives the bow tie after the
    // edit and the built-in outline after Reset, so it follows the font's current points.
    ASSERT_TRUE(MusicGlyphOutlines(TestMusicFont()).Contours(GLYPH_QUARTER, contours, width));
    const std::vector<std::vector<DcPoint>> bow{{{0, 0}, {20, 15}, {20, 0}, {0, 15}}};
    EXPECT_EQ(contours, bow);
    TestMusicFont().Reset();
    EXPECT_TRUE(GlyphPlacementScale(TestMusicFont(), GLYPH_QUARTER, q.width, q.height, 0, &sx, &sy));
    ASSERT_TRUE(MusicGlyphOutlines(TestMusicFont()).Contours(GLYPH_QUARTER, contours, width));
    EXPECT_EQ(width, q.width);
    ASSERT_FALSE(contours.empty());
    EXPECT_NE(contours, bow);
}

TEST_F(MusicFont, EachEngineMeasuresAndDrawsTheFontItIsGiven)
{
    // A font whose quarter head is a square of 30 units.
    SvxFontManager square;
    // A separate manager whose quarter head is a 30-unit square; TestMusicFont is left as built.
    const std::vector<uint8_t> file = fontFile({{GLYPH_QUARTER, 64, 0, 30}});
    ASSERT_EQ(square.LoadImage(file.data(), file.size()), 1);
    const GlyphHeader& builtIn = TestMusicFont().Header(GLYPH_QUARTER);
    ASSERT_NE(builtIn.width, 30);

    SVX_ENGN given, without;
    given.musicFont = &square;
    // An engine given a musicFont measures with it. One without a musicFont falls back to the
    // built-in font, as the next two checks show.
    EXPECT_EQ(GlyphWidth(&given, GLYPH_QUARTER), 30);
    EXPECT_EQ(GlyphHeight(&given, GLYPH_QUARTER), 30);
    EXPECT_EQ(GlyphWidth(&without, GLYPH_QUARTER), builtIn.width);
    EXPECT_EQ(GlyphHeight(&without, GLYPH_QUARTER), builtIn.height);

    // Drawn: the given font's one contour of four corners; the other engine
    // the built-in head. A point the glyph editor moves later in the given
    // font is drawn there by that engine.
    auto drawn = [](SVX_ENGN& engine) {
        RecordingDC dc(1000, 1000, 360, 360);
        engine.SetCanvas(&dc);
        engine.display.AddImage(0, 0, 30, 30, GLYPH_QUARTER, 0);
        engine.display.FlushCanvas(engine.fonts, engine.MusicFont());
        engine.SetCanvas(nullptr);
        auto paths = dc.recordsOf("path");
        return paths.empty() ? std::vector<std::vector<DcPoint>>{} : paths[0].contours;
    };
    EXPECT_EQ(drawn(given), (std::vector<std::vector<DcPoint>>{{{0, 0}, {30, 0}, {30, 30}, {0, 30}}}));
    const auto builtInDrawn = drawn(without);
    EXPECT_EQ(builtInDrawn, drawnContours(GLYPH_QUARTER, 0, 0, 30, 30, 0));
    EXPECT_NE(builtInDrawn, drawn(given));
    // The header box stays 30 wide, so points 15 units apart drawn into a 30 by 30 box land 15
    // apart: the drawing scales by the header box, not by the points' extent.
    const GlyphPoint moved[] = {{64, 0}, {79, 0}, {79, 30}, {64, 30}, {-1, -1}};
    ASSERT_TRUE(SetGlyphPoints(square, GLYPH_QUARTER, moved, 5));
    EXPECT_EQ(drawn(given), (std::vector<std::vector<DcPoint>>{{{0, 0}, {15, 0}, {15, 30}, {0, 30}}}));
    // The edit reaches only the engine that holds that font; the other still draws the built-in
    // head.
    EXPECT_EQ(drawn(without), builtInDrawn);
}
