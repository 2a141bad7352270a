// The PDF writer without Qt: a document parses back (cross reference
// offsets, pages, fonts holding the glyphs drawn), a font subset keeps the
// parts of composite glyphs, numbers are written as the pages need them,
// and a file that cannot be written says so.
#include "outlinefont.h"
#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/pdfnumber.h"
#include "platform/pdf/truetype.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <fstream>
#include <sstream>

using namespace platform;
using namespace platform::pdf;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A parsed file: its objects by number, as the cross reference table
// places them.
struct Parsed {
    std::string bytes;
    std::vector<size_t> offsets; // by object number
    std::string error;

    // The text of object `n` up to its "endobj".
    std::string Object(int n) const
    {
        const size_t at = offsets.at(static_cast<size_t>(n));
        return bytes.substr(at, bytes.find("endobj", at) - at);
    }
    // The number after `key` in `text` ("/Length 12" -> 12), else -1.
    static long NumberAfter(const std::string& text, const std::string& key)
    {
        const size_t at = text.find(key + " ");
        return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size() + 1));
    }
    // The stream of object `n`, inflated when it is compressed.
    std::string Stream(int n) const
    {
        const std::string obj = Object(n);
        const long length = NumberAfter(obj, "/Length");
        const size_t data = obj.find("stream\n") + 7;
        std::string raw = obj.substr(data, static_cast<size_t>(length));
        if (obj.find("/FlateDecode") == std::string::npos)
            return raw;
        std::string out(raw.size() * 20 + 4096, '\0');
        uLongf size = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                       raw.size()) != Z_OK)
            return "<inflate failed>";
        out.resize(size);
        return out;
    }
};

Parsed Parse(const std::string& path)
{
    Parsed p;
    p.bytes = ReadFile(path);
    const size_t start = p.bytes.rfind("startxref\n");
    if (p.bytes.rfind("%PDF-1.", 0) != 0 || start == std::string::npos) {
        p.error = "no header or no startxref";
        return p;
    }
    const size_t xref = std::stoul(p.bytes.substr(start + 10));
    if (p.bytes.compare(xref, 7, "xref\n0 ") != 0) {
        p.error = "startxref does not point at the table";
        return p;
    }
    const size_t count = std::stoul(p.bytes.substr(xref + 7));
    size_t line = p.bytes.find('\n', xref + 7) + 1;
    for (size_t i = 0; i < count; ++i, line += 20) {
        const size_t offset = std::stoul(p.bytes.substr(line, 10));
        p.offsets.push_back(offset);
        const std::string head = std::to_string(i) + " 0 obj";
        if (i > 0 && p.bytes.compare(offset, head.size(), head) != 0) {
            p.error = "entry " + std::to_string(i) + " points at no object " + std::to_string(i);
            return p;
        }
    }
    return p;
}

// Two glyphs: a square with a square hole, and a triangle.
std::vector<OutlineGlyph> TwoGlyphs()
{
    std::vector<OutlineGlyph> g(2);
    g[0].contours = {{{0, 0}, {400, 0}, {400, 400}, {0, 400}}, {{100, 100}, {100, 300}, {300, 300}, {300, 100}}};
    g[0].advance = 450;
    g[1].contours = {{{0, 0}, {300, 0}, {150, 260}}};
    g[1].advance = 320;
    return g;
}

TEST(PdfWriter, ADocumentParsesBackWithItsPagesFontsAndOffsets)
{
    testutil::TempDir dir;
    const std::string path = dir.file("doc.pdf");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> fontFile = BuildOutlineFont("Test", TwoGlyphs(), 1024);
    auto font = TrueTypeFont::FromFile(fontFile);
    ASSERT_TRUE(font);
    {
        Document doc(fd);
        doc.SetTitle("きらきら星");
        doc.SetCreator("SCORVEX");
        const int f = doc.AddFont(std::move(font), "Test Glyphs");
        doc.BeginPage(595, 842);
        doc.Content() += "BT " + doc.FontResource(f) + " 12 Tf <";
        EXPECT_EQ(doc.UseGlyph(f, 2, u"\uE001"), 1u) << "codes count from 1 in the order of first use";
        EXPECT_EQ(doc.UseGlyph(f, 2, u"x"), 1u);
        doc.Content() += "0001> Tj ET\n";
        doc.EndPage();
        doc.BeginPage(595, 842);
        doc.Content() += "0 0 m 10 10 l S\n";
        doc.EndPage();
        ASSERT_TRUE(doc.Finish());
    }
    ::close(fd);

    const Parsed pdf = Parse(path);
    ASSERT_EQ(pdf.error, "");
    const std::string& s = pdf.bytes;
    const int root = static_cast<int>(Parsed::NumberAfter(s.substr(s.rfind("trailer")), "/Root"));
    ASSERT_GT(root, 0);
    const int pages = static_cast<int>(Parsed::NumberAfter(pdf.Object(root), "/Pages"));
    EXPECT_NE(pdf.Object(pages).find("/Count 2"), std::string::npos);
    EXPECT_NE(s.find("/Title <FEFF304D3089304D3089661F>"), std::string::npos) << "the title in UTF-16";
    EXPECT_NE(s.find("/Creator <FEFF00530043004F0052005600450058>"), std::string::npos);

    // The font: a subset of the one glyph used (and the empty glyph 0),
    // outlines as they were, and the code mapped to what it stands for.
    const long file = Parsed::NumberAfter(s, "/FontFile2");
    ASSERT_GT(file, 0);
    const std::string program = pdf.Stream(static_cast<int>(file));
    auto subset = TrueTypeFont::FromFile(std::vector<uint8_t>(program.begin(), program.end()));
    ASSERT_TRUE(subset);
    EXPECT_EQ(subset->GlyphCount(), 2);
    EXPECT_EQ(subset->AdvanceOf(1), 320) << "code 1 is the triangle";
    auto original = TrueTypeFont::FromFile(fontFile);
    std::vector<int> same{0, 2};
    EXPECT_EQ(original->Subset(same), std::vector<uint8_t>(program.begin(), program.end()));
    const long cmap = Parsed::NumberAfter(s, "/ToUnicode");
    ASSERT_GT(cmap, 0);
    EXPECT_NE(pdf.Stream(static_cast<int>(cmap)).find("<0001> <E001>"), std::string::npos);
}

// A font of three glyphs and a composite made of two of them, built as
// tables (metrics in units of 1000 to the em).
std::map<std::string, std::vector<uint8_t>> CompositeFontTables()
{
    auto u16 = [](std::vector<uint8_t>& b, int v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto simple = [&](std::vector<uint8_t>& g, std::vector<std::pair<int, int>> pts) {
        u16(g, 1); // one contour
        for (int v : {0, 0, 500, 500})
            u16(g, v);
        u16(g, static_cast<int>(pts.size()) - 1);
        u16(g, 0); // no instructions
        for (size_t i = 0; i < pts.size(); ++i)
            g.push_back(0x01); // on the curve, coordinates as words
        int last = 0;
        for (auto& p : pts)
            u16(g, (p.first - last) & 0xFFFF), last = p.first;
        last = 0;
        for (auto& p : pts)
            u16(g, (p.second - last) & 0xFFFF), last = p.second;
        while (g.size() % 4)
            g.push_back(0);
    };
    std::vector<std::vector<uint8_t>> glyphs(5);
    simple(glyphs[1], {{0, 0}, {500, 0}, {250, 500}});
    simple(glyphs[2], {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    simple(glyphs[3], {{10, 10}, {90, 10}, {50, 90}});
    // Glyph 4: glyph 3 and glyph 1, each moved.
    auto& c = glyphs[4];
    u16(c, -1 & 0xFFFF);
    for (int v : {0, 0, 600, 600})
        u16(c, v);
    u16(c, 0x0001 | 0x0002 | 0x0020); // words, x and y, more follow
    u16(c, 3);
    u16(c, 100);
    u16(c, 0);
    u16(c, 0x0001 | 0x0002);
    u16(c, 1);
    u16(c, 0);
    u16(c, 50);

    std::map<std::string, std::vector<uint8_t>> t;
    std::vector<uint8_t>& glyf = t["glyf"];
    std::vector<uint8_t>& loca = t["loca"];
    for (auto& g : glyphs) {
        const size_t at = glyf.size();
        u16(loca, static_cast<int>(at >> 16));
        u16(loca, static_cast<int>(at & 0xFFFF));
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    u16(loca, 0);
    u16(loca, static_cast<int>(glyf.size()));
    std::vector<uint8_t>& head = t["head"];
    head.assign(54, 0);
    head[18] = 1000 >> 8;
    head[19] = 1000 & 0xFF;
    head[51] = 1; // long offsets
    std::vector<uint8_t>& hhea = t["hhea"];
    hhea.assign(36, 0);
    hhea[35] = 5;
    std::vector<uint8_t>& maxp = t["maxp"];
    maxp = {0, 0, 0x50, 0, 0, 5};
    std::vector<uint8_t>& hmtx = t["hmtx"];
    for (int g = 0; g < 5; ++g) {
        u16(hmtx, 100 * (g + 1));
        u16(hmtx, g);
    }
    return t;
}

TEST(PdfWriter, ASubsetKeepsThePartsOfCompositeGlyphsRenumbered)
{
    auto font = TrueTypeFont::FromTables(CompositeFontTables());
    ASSERT_TRUE(font);
    ASSERT_EQ(font->ComponentsOf(4), (std::vector<int>{3, 1}));

    std::vector<int> order{0, 4};
    const std::vector<uint8_t> file = font->Subset(order);
    EXPECT_EQ(order, (std::vector<int>{0, 4, 3, 1})) << "the parts join the subset after what was asked for";
    auto subset = TrueTypeFont::FromFile(file);
    ASSERT_TRUE(subset);
    ASSERT_EQ(subset->GlyphCount(), 4);
    EXPECT_EQ(subset->ComponentsOf(1), (std::vector<int>{2, 3})) << "the composite names its parts' new numbers";
    EXPECT_EQ(subset->AdvanceOf(1), 500);
    EXPECT_EQ(subset->AdvanceOf(2), 400);
    EXPECT_EQ(subset->AdvanceOf(3), 200);
    EXPECT_TRUE(subset->ComponentsOf(2).empty());
}

// The contours of a glyph as lists of points, and the box of each.
std::vector<std::vector<GlyphOutline::Point>> ContoursOf(const GlyphOutline& g)
{
    std::vector<std::vector<GlyphOutline::Point>> out;
    size_t first = 0;
    for (int end : g.contourEnds) {
        out.emplace_back(g.points.begin() + static_cast<long>(first), g.points.begin() + end + 1);
        first = static_cast<size_t>(end) + 1;
    }
    return out;
}
std::array<int, 4> BoxOf(const std::vector<GlyphOutline::Point>& c)
{
    std::array<int, 4> box{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& p : c)
        box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x), std::max(box[3], p.y)};
    return box;
}

// Bold of a face without a bold style is its outlines grown: every edge
// moves out by half the width, holes shrink, the glyph's advance stays,
// its place stays, and a composite is made of its emboldened parts.
TEST(PdfWriter, AnEmboldenedSubsetGrowsEveryOutlineByHalfTheWidthOnEverySide)
{
    auto font = TrueTypeFont::FromFile(BuildOutlineFont("G", TwoGlyphs(), 1000));
    ASSERT_TRUE(font);
    std::vector<int> order{0, 1, 2};
    auto bold = TrueTypeFont::FromFile(font->Subset(order, 40));
    ASSERT_TRUE(bold);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));

    GlyphOutline regular, grown;
    // The square with a hole: the outer contour grows by 20 on every side,
    // the hole shrinks by 20 on every side; the header's box is the ink's.
    ASSERT_TRUE(font->OutlineOf(1, regular));
    ASSERT_TRUE(bold->OutlineOf(1, grown));
    const auto before = ContoursOf(regular);
    const auto after = ContoursOf(grown);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    const auto outer = BoxOf(before[0]);
    const auto hole = BoxOf(before[1]);
    EXPECT_EQ(BoxOf(after[0]), (std::array<int, 4>{outer[0] - 20, outer[1] - 20, outer[2] + 20, outer[3] + 20}));
    EXPECT_EQ(BoxOf(after[1]), (std::array<int, 4>{hole[0] + 20, hole[1] + 20, hole[2] - 20, hole[3] - 20}));
    EXPECT_EQ((std::array<int, 4>{grown.box[0], grown.box[1], grown.box[2], grown.box[3]}), BoxOf(after[0]));
    EXPECT_EQ(bold->AdvanceOf(1), font->AdvanceOf(1));

    // The triangle: every edge moved out by 20, parallel to itself.
    ASSERT_TRUE(font->OutlineOf(2, regular));
    ASSERT_TRUE(bold->OutlineOf(2, grown));
    ASSERT_EQ(grown.points.size(), regular.points.size());
    const size_t n = regular.points.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& a = regular.points[i];
        const auto& b = regular.points[(i + 1) % n];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // The distance of the moved points from the edge's line, on the
        // side away from the third point.
        const auto& other = regular.points[(i + 2) % n];
        auto side = [&](const GlyphOutline::Point& p) {
            return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / len;
        };
        const double away = side(other) > 0 ? -1 : 1;
        EXPECT_NEAR(away * side(grown.points[i]), 20, 1.5) << "edge " << i;
        EXPECT_NEAR(away * side(grown.points[(i + 1) % n]), 20, 1.5) << "edge " << i;
    }
    EXPECT_EQ(bold->AdvanceOf(2), font->AdvanceOf(2));

    // A composite keeps its parts, emboldened, and grows its box.
    auto composite = TrueTypeFont::FromTables(CompositeFontTables());
    ASSERT_TRUE(composite);
    std::vector<int> parts{0, 4};
    auto boldComposite = TrueTypeFont::FromFile(composite->Subset(parts, 40));
    ASSERT_TRUE(boldComposite);
    EXPECT_EQ(boldComposite->ComponentsOf(1), (std::vector<int>{2, 3}));
    ASSERT_TRUE(composite->OutlineOf(3, regular));
    ASSERT_TRUE(boldComposite->OutlineOf(2, grown));
    EXPECT_EQ(BoxOf(ContoursOf(grown)[0])[1], BoxOf(ContoursOf(regular)[0])[1] - 20)
        << "a part whose outer contour runs the other way round still grows outward";
    EXPECT_EQ(boldComposite->AdvanceOf(1), composite->AdvanceOf(4));
}

TEST(PdfWriter, CoordinatesAreRoundedToHundredthsAndFactorsKeepSixDigits)
{
    struct Case {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {45, 2, "45 "},
        {-1241, 2, "-1241 "},
        {0.2, 2, "0.2 "},
        {-139.59375, 2, "-139.59 "},
        {1233.859375, 2, "1233.86 "},
        {16.2, 2, "16.2 "},
        {465.7, 2, "465.7 "},
        {0.004, 2, "0 "},
        {-0.004, 2, "0 "},
        {9.996, 2, "10 "},
        {-0.05, 2, "-0.05 "},
        {1.0 / 3, 6, "0.333333 "},
        {72.0 / 203, 6, "0.35468 "},
        {static_cast<double>(128 * 257 / 65535.0f), 6, "0.501961 "},
        {1e12, 2, "4294967295 "},
        {-1e12, 2, "-4294967295 "},
        {-0.0, 2, "0 "},
        {std::nan(""), 2, "0 "},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendNumber(out, c.value, c.decimals);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

TEST(PdfWriter, PagesCompressedOnAWorkerGiveTheSameFile)
{
    testutil::TempDir dir;
    auto write = [&](const std::string& name, bool worker) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Document doc(fd, worker);
        doc.SetTitle("t");
        const int f = doc.AddFont(TrueTypeFont::FromFile(BuildOutlineFont("G", TwoGlyphs(), 1024)), "G");
        for (int p = 0; p < 12; ++p) {
            doc.BeginPage(595, 842);
            for (int i = 0; i < 2000; ++i)
                doc.Content() += std::to_string(i * p % 977) + " " + std::to_string(i) + " m 5 5 l S\n";
            doc.FontResource(f);
            doc.UseGlyph(f, 1 + p % 2, u"a");
            doc.EndPage();
        }
        EXPECT_TRUE(doc.Finish());
        ::close(fd);
        return ReadFile(path);
    };
    const std::string alone = write("alone.pdf", false);
    const std::string helped = write("helped.pdf", true);
    EXPECT_EQ(Parse(dir.file("helped.pdf")).error, "");
    EXPECT_TRUE(alone == helped) << "the worker changed the file";
}

TEST(PdfWriter, AFontProgramMadeEarlyIsUsedOnlyForTheGlyphsOfTheWholeDocument)
{
    // The early maker runs beside the pages; its program goes into the file
    // only when it was made for every glyph the document used, else the
    // program is made at the end. The two makers mark their programs, so
    // that the file tells which was used and for which glyphs. The test
    // lets each early program finish before the next page ends, except
    // where the first one is held until every page is drawn.
    struct Case {
        const char* what;
        std::vector<int> glyphByPage; // 0: the page draws no text
        bool holdFirstEarly;
        bool earlyGivesUp;
        const char* expected;
    };
    const Case cases[] = {
        {"the glyphs stop growing before the last page", {1, 2, 2, 0, 1}, false, false, "early 0 1 2"},
        {"one page", {2}, false, false, "early 0 2"},
        {"the glyphs grow while the first early program is made", {1, 1, 0, 2}, true, false, "end 0 1 2"},
        {"the early maker cannot be sure", {1, 2, 0, 0}, false, true, "end 0 1 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        const std::string path = dir.file("early.pdf");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        auto mark = [](const char* who, const std::vector<int>& glyphs) {
            std::string m = who;
            for (int g : glyphs)
                m += ' ' + std::to_string(g);
            return std::vector<uint8_t>(m.begin(), m.end());
        };
        std::mutex lock;
        std::vector<int> asked; // the glyphs of the latest early program asked for
        int calls = 0;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        {
            Document doc(fd, true);
            const int f = doc.AddFont(
                TrueTypeFont::FromFile(BuildOutlineFont("G", TwoGlyphs(), 1024)), "G",
                [&](const std::vector<int>& glyphs) { return mark("end", glyphs); },
                [&](const std::vector<int>& glyphs) {
                    bool hold;
                    {
                        std::lock_guard g(lock);
                        asked = glyphs;
                        hold = calls++ == 0 && c.holdFirstEarly;
                    }
                    if (hold)
                        released.wait();
                    return c.earlyGivesUp ? std::vector<uint8_t>{} : mark("early", glyphs);
                });
            // The document starts an early program when a page ends; one
            // still being made lets the next page try again. Empty pages
            // end until the program for the glyphs so far has been asked.
            std::vector<int> used{0};
            auto settle = [&] {
                return testutil::WaitUntil([&] {
                    {
                        std::lock_guard g(lock);
                        if (asked == used)
                            return true;
                    }
                    doc.BeginPage(595, 842);
                    doc.EndPage();
                    return false;
                });
            };
            for (int glyph : c.glyphByPage) {
                doc.BeginPage(595, 842);
                doc.Content() += "0 0 m 10 10 l S\n";
                if (glyph) {
                    doc.FontResource(f);
                    doc.UseGlyph(f, glyph, u"a");
                    if (std::find(used.begin(), used.end(), glyph) == used.end())
                        used.push_back(glyph);
                }
                doc.EndPage();
                if (!c.holdFirstEarly) {
                    EXPECT_TRUE(settle()) << "no early program was asked for the glyphs so far";
                }
            }
            release.set_value();
            ASSERT_TRUE(doc.Finish());
        }
        ::close(fd);
        const Parsed pdf = Parse(path);
        ASSERT_EQ(pdf.error, "");
        const long file = Parsed::NumberAfter(pdf.bytes, "/FontFile2");
        ASSERT_GT(file, 0);
        EXPECT_EQ(pdf.Stream(static_cast<int>(file)), c.expected);
    }
}

TEST(PdfWriter, ALongPageIsKeptInPiecesAndWrittenWholeInOrder)
{
    // Megabytes of drawing on one page (a hostile song's page holds
    // hundreds): the page is kept in pieces, and its stream is all of it,
    // in the order written, also through a reference held across appends.
    testutil::TempDir dir;
    const std::string path = dir.file("long.pdf");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Document doc(fd, true);
    doc.BeginPage(595, 842);
    std::string expected;
    for (int i = 0; i < 250000; ++i) {
        const std::string line = std::to_string(i) + " " + std::to_string(i * 7919 % 100003) + " m\n";
        doc.Content() += line;
        expected += line;
    }
    std::string& held = doc.Content();
    for (int i = 0; i < 1000; ++i) {
        held += "h\n";
        expected += "h\n";
    }
    doc.EndPage();
    ASSERT_TRUE(doc.Finish());
    ::close(fd);
    ASSERT_GT(expected.size(), size_t(3) << 20);

    const Parsed parsed = Parse(path);
    ASSERT_EQ(parsed.error, "");
    int contents = -1;
    for (size_t n = 1; n < parsed.offsets.size(); ++n) {
        const std::string obj = parsed.Object(static_cast<int>(n));
        if (obj.find("/Type /Page\n") != std::string::npos)
            contents = static_cast<int>(Parsed::NumberAfter(obj, "/Contents"));
    }
    ASSERT_GT(contents, 0);
    EXPECT_TRUE(parsed.Stream(contents) == expected) << "the page's stream is not what was drawn";
}

TEST(PdfWriter, LongPagesOneAfterAnotherAreEachTheirOwnDrawing)
{
    // A long page goes to be deflated piece by piece while it is drawn,
    // and the pieces come back to be drawn into again: three long pages in
    // a row, with a short one between, each hold exactly their own drawing,
    // with the worker and without, and both files are the same.
    testutil::TempDir dir;
    std::vector<std::string> expected(4);
    for (size_t p = 0; p < expected.size(); ++p) {
        const int lines = p == 1 ? 10 : 150000 + static_cast<int>(p) * 20000;
        for (int i = 0; i < lines; ++i)
            expected[p] += std::to_string(p) + " " + std::to_string(i * 7919 % 100003) + " l\n";
    }
    auto write = [&](const std::string& name, bool worker) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Document doc(fd, worker);
        for (const std::string& page : expected) {
            doc.BeginPage(595, 842);
            for (size_t at = 0; at < page.size(); at += 1000)
                doc.Content().append(page, at, 1000);
        }
        EXPECT_TRUE(doc.Finish());
        ::close(fd);
        return path;
    };
    const std::string alone = write("alone.pdf", false);
    const std::string helped = write("helped.pdf", true);
    EXPECT_TRUE(ReadFile(alone) == ReadFile(helped)) << "the worker changed the file";
    const Parsed parsed = Parse(helped);
    ASSERT_EQ(parsed.error, "");
    std::vector<std::string> streams;
    for (size_t n = 1; n < parsed.offsets.size(); ++n) {
        const std::string obj = parsed.Object(static_cast<int>(n));
        if (obj.find("/Type /Page\n") != std::string::npos)
            streams.push_back(parsed.Stream(static_cast<int>(Parsed::NumberAfter(obj, "/Contents"))));
    }
    ASSERT_EQ(streams.size(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p)
        EXPECT_TRUE(streams[p] == expected[p]) << "page " << p << " is not what was drawn on it";
}

TEST(PdfWriter, PiecesDeflateAsTheWholeDoes)
{
    std::string whole;
    for (int i = 0; i < 50000; ++i)
        whole += std::to_string(i * 31 % 997) + " l\n";
    auto compressed = [](const std::string& data) {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_BEST_SPEED);
        out.resize(size);
        return out;
    };
    const std::string reference = compressed(whole);
    struct Case {
        const char* name;
        std::vector<size_t> cuts; // where the pieces end
    } cases[] = {
        {"one piece", {}},
        {"two halves", {whole.size() / 2}},
        {"an empty piece first and in the middle", {0, 1000, 1000}},
        {"pieces of 7 bytes for a while", {7, 14, 21, 28, 35, 100000}},
        {"a last piece of one byte", {whole.size() - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pieces;
        size_t from = 0;
        for (size_t cut : c.cuts) {
            pieces.push_back(whole.substr(from, cut - from));
            from = cut;
        }
        pieces.push_back(whole.substr(from));
        EXPECT_TRUE(Deflate(pieces) == reference);
    }
    EXPECT_TRUE(Deflate(std::vector<std::string>{}) == compressed(""));
}

TEST(PdfWriter, AFileThatCannotBeWrittenIsReportedWithItsReason)
{
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    Document doc(fd);
    doc.BeginPage(595, 842);
    doc.Content() += "0 0 m 1 1 l S\n";
    doc.EndPage();
    std::string error;
    EXPECT_FALSE(doc.Finish(&error));
    EXPECT_NE(error.find("space"), std::string::npos) << error;
    ::close(fd);
}

// A font known by its metrics alone, whose program cannot be made: its
// text would draw nothing, so the document is refused with the reason.
TEST(PdfWriter, AFontWhoseOutlinesCannotBeEmbeddedFailsTheDocument)
{
    const std::vector<uint8_t> file = BuildOutlineFont("G", TwoGlyphs(), 1000);
    std::map<std::string, std::vector<uint8_t>> metrics;
    const size_t count = static_cast<size_t>(file[4] << 8 | file[5]);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rec = file.data() + 12 + 16 * i;
        auto at = [&](int k) {
            return static_cast<long>(rec[k]) << 24 | rec[k + 1] << 16 | rec[k + 2] << 8 | rec[k + 3];
        };
        const std::string tag(reinterpret_cast<const char*>(rec), 4);
        if (tag != "glyf" && tag != "loca")
            metrics[tag].assign(file.begin() + at(8), file.begin() + at(8) + at(12));
    }
    auto font = TrueTypeFont::FromTables(metrics, nullptr, false);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->HasOutlines());

    testutil::TempDir dir;
    const int fd = ::open(dir.file("nothing.pdf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Document doc(fd);
    const int f =
        doc.AddFont(std::move(font), "Metrics", [](const std::vector<int>&) { return std::vector<uint8_t>(); });
    doc.BeginPage(100, 100);
    doc.UseGlyph(f, 1, u"a");
    doc.EndPage();
    std::string error;
    EXPECT_FALSE(doc.Finish(&error));
    EXPECT_EQ(error, "the outlines of the font Metrics could not be embedded");
    ::close(fd);
}

TEST(PdfWriter, ADocumentWithoutPagesIsRefused)
{
    testutil::TempDir dir;
    const int fd = ::open(dir.file("none.pdf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Document doc(fd);
    std::string error;
    EXPECT_FALSE(doc.Finish(&error));
    EXPECT_EQ(error, "the document has no pages");
    ::close(fd);
}

TEST(PdfWriter, BytesThatAreNoTrueTypeFontAreRefusedWithAReason)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"too short", {0, 1, 0}, "not a font file"},
        {"another kind of font", {'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0}, "not a TrueType font file"},
        {"a table beyond the end", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 'h', 'e', 'a', 'd', 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 54},
         "the font file is cut short"},
        {"no outlines", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "the font has no TrueType outlines"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(TrueTypeFont::FromFile(c.bytes, &why)) << c.what;
        EXPECT_EQ(why, c.reason) << c.what;
    }
}

} // namespace
