// The PDF device context of our own writer against Qt's PDF device: the
// same drawing through either renders to the same pixels, text measures
// the same, and text stays text (it can be extracted).
#include "inkcompare.h"
#include "pdftestkit.h"
#include "platform/qt/pdfdc.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"
#include "platform/qt/qtshapes.h"
#include "qtapp.h"
#include "testutil.h"

#include <QGuiApplication>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

using namespace platform;
using pdftest::Font;
using pdftest::Have;
using pdftest::kMincho;

namespace {

class PdfDc : public testutil::SuiteApplication<QGuiApplication> {
protected:
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The first page of `pdf` rendered at `dpi`: a PPM file, empty when
    // it could not be rendered.
    std::string Rendered(const std::string& pdf, int dpi)
    {
        const std::string stem = pdf + "." + std::to_string(dpi);
        const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile '" + pdf + "' '" +
                                stem + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return {};
        return stem + ".ppm";
    }

    // Draws the scene through Qt's own PDF device.
    void DrawWithQt(const std::string& path, void (*scene)(DeviceContext&), const QPageLayout& layout = PdfPageLayout(),
                    int resolution = kPdfResolution)
    {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setResolution(resolution);
        writer.setPageLayout(layout);
        auto dc = QtDeviceContext::ForPagedDevice(writer);
        ASSERT_TRUE(dc);
        scene(*dc);
        ASSERT_TRUE(dc->End());
    }
    // Draws the scene through ours.
    void DrawWithOurs(const std::string& path, void (*scene)(DeviceContext&), const QPageLayout& layout = PdfPageLayout(),
                      int resolution = kPdfResolution)
    {
        pdftest::DrawPdf(path, scene, layout, resolution);
    }

    testutil::TempDir dir;
};

// Two glyphs: a square with a hole, a triangle (units of 1/1024 em).
pdftest::PolygonGlyphs TwoGlyphs()
{
    return {7,
            {{{{{0, 0}, {400, 0}, {400, 400}, {0, 400}}, {{100, 100}, {100, 300}, {300, 300}, {300, 100}}}, 450},
             {{{{0, 0}, {300, 0}, {150, 260}}}, 320}}};
}

// "きらきら星 Abc 12" in CP932.
const char kTitle[] = "\x82\xab\x82\xe7\x82\xab\x82\xe7\x90\xaf Abc 12";

void Scene(DeviceContext& dc)
{
    // Lines of one width cross each other; a hair line and dashes.
    Pen pen;
    pen.width = 3;
    dc.SetPen(pen);
    const DcPoint lines[] = {{100, 100}, {1500, 100}, {100, 120}, {1500, 160}, {300, 80}, {300, 300}, {700, 60}, {650, 330}};
    dc.DrawSegments(lines, 8);
    pen.width = 0;
    dc.SetPen(pen);
    const DcPoint hair[] = {{100, 400}, {1500, 430}, {800, 350}, {810, 480}};
    dc.DrawSegments(hair, 4);
    pen = Pen{PenStyle::Dash, 4, Rgb(200, 0, 0)};
    dc.SetPen(pen);
    dc.MoveTo(100, 520);
    dc.LineTo(1500, 560);
    // Shapes: an arc (a tie), a filled ellipse (a dot), a rectangle, a
    // filled rectangle, polygons filled even-odd and winding.
    pen = Pen{PenStyle::Solid, 5, kBlack};
    dc.SetPen(pen);
    dc.Arc(100, 600, 700, 760, 700, 680, 100, 680);
    dc.SetBrush(Brush{BrushStyle::Solid, Rgb(0, 0, 0)});
    dc.Ellipse(800, 620, 860, 665);
    dc.SetBrush(Brush{BrushStyle::Solid, Rgb(30, 90, 200)});
    dc.Rectangle(900, 600, 1100, 700);
    dc.FillRect({1150, 600, 1400, 650}, Rgb(128, 128, 0));
    dc.SetPen(Pen{PenStyle::Null, 1, kBlack});
    dc.SetBrush(Brush{BrushStyle::Solid, kBlack});
    dc.BeginPath();
    dc.Polygon({{100, 800}, {500, 800}, {500, 1100}, {100, 1100}});
    dc.Polygon({{200, 900}, {400, 900}, {400, 1000}, {200, 1000}});
    dc.EndPath();
    dc.FillPath();
    dc.SetPen(pen);
    dc.SetPolyFillMode(WINDING);
    dc.Polygon({{600, 800}, {1000, 1100}, {600, 1100}, {1000, 800}});
    // Music glyphs: as they are, stretched, and mirrored upward; their
    // polygons where the device does not place them itself, as the engine
    // fills them.
    const pdftest::PolygonGlyphs glyphs = TwoGlyphs();
    pdftest::PlaceGlyphs(dc, glyphs, 1, 1, {{0, 100, 1200}, {1, 300, 1210}, {0, 511, 1203}}, kBlack);
    pdftest::PlaceGlyphs(dc, glyphs, 0.75, 1.7, {{1, 800, 1200}}, Rgb(0, 0, 200));
    pdftest::PlaceGlyphs(dc, glyphs, 1, -1, {{1, 1100, 1600}}, kBlack);
    dc.SetPolyFillMode(WINDING);
    // Texts: a title, underlined; italic; a face with a bold of its own,
    // centred on an opaque ground; right-aligned on the baseline. (Bold of
    // a face without one is not made as Qt's device makes it, by a stroke
    // that viewers widen to a pixel: it is held against the bitmap in
    // every viewer on its own.)
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(Font(kMincho, -90, 400, {.underline = true}));
    dc.TextOut(100, 1700, kTitle);
    dc.SelectFont(Font(kMincho, -50, 400, {.italic = true}));
    dc.SetTextColor(Rgb(10, 20, 30));
    dc.TextOut(100, 1850, kTitle);
    dc.SelectFont(Font("Times New Roman", -61, 700));
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(Rgb(255, 255, 200));
    dc.SetTextAlign(TA_CENTER);
    dc.TextOut(1200, 2000, "Allegro AV 3/4");
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
    dc.SelectFont(Font("Arial", 40));
    dc.TextOut(2500, 2200, "Fine. ff fi");
    // A mapping of its own: everything after is scaled and moved.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(1500, 1200);
    dc.SetViewportOrg(100, 2300);
    dc.SetPen(Pen{PenStyle::Solid, 2, kBlack});
    const DcPoint mapped[] = {{0, 0}, {1000, 0}, {0, 100}, {1000, 100}};
    dc.DrawSegments(mapped, 4);
    dc.SelectFont(Font(kMincho, -40));
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(10, 200, kTitle);
}

// Qt's own PDF device prints to a printer: the same drawing through ours
// looks the same, but for what rounding its numbers to hundredths and
// placing glyphs from one outline each move by a pixel's edge.
TEST_F(PdfDc, APageLooksAsQtsOwnPdfOfIt)
{
    if (!Have("pdftoppm"))
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed to render the pages";
    // The stand-in's page, and a page a print dialog may give (another
    // paper, margins and resolution).
    struct Case {
        const char* what;
        QPageLayout layout;
        int resolution;
    } cases[] = {
        {"A4 at 360 dpi", PdfPageLayout(), kPdfResolution},
        {"Letter across at 600 dpi",
         QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(15, 12, 15, 12),
                     QPageLayout::Millimeter),
         600},
    };
    for (const Case& c : cases) {
        const std::string theirs = dir.file("qt.pdf");
        const std::string ours = dir.file("ours.pdf");
        DrawWithQt(theirs, Scene, c.layout, c.resolution);
        DrawWithOurs(ours, Scene, c.layout, c.resolution);
        for (int dpi : {72, 150}) {
            const std::string a = Rendered(theirs, dpi);
            const std::string b = Rendered(ours, dpi);
            ASSERT_FALSE(a.empty() || b.empty()) << c.what << " " << dpi;
            const inkcompare::InkCount ink = inkcompare::Compare(a, b, 1);
            ASSERT_TRUE(ink.comparable) << c.what << " " << dpi;
            EXPECT_GT(ink.ink, 0) << c.what << " " << dpi;
            EXPECT_EQ(ink.apart, 0) << c.what << " at " << dpi << " dpi: pixels of ink one leaves out";
            EXPECT_EQ(ink.heavier, 0) << c.what << " at " << dpi << " dpi: cells drawn heavier in one";
        }
    }
}

TEST_F(PdfDc, TextMeasuresAsOnQtsDevice)
{
    QPdfWriter writer(QString::fromStdString(dir.file("m.pdf")));
    writer.setResolution(kPdfResolution);
    writer.setPageLayout(PdfPageLayout());
    auto qt = QtDeviceContext::ForPagedDevice(writer);
    ASSERT_TRUE(qt);
    const int fd = ::open(dir.file("o.pdf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    PdfDeviceContext ours(fd, PdfPageLayout(), kPdfResolution, "", "SCORVEX");
    for (int cap : {HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY})
        EXPECT_EQ(ours.GetDeviceCaps(cap), qt->GetDeviceCaps(cap)) << cap;
    for (const LogFont& f : {Font(kMincho, -45, 700), Font("Times New Roman", 60), Font("Arial", -33, 400, {.italic = true})}) {
        qt->SelectFont(f);
        ours.SelectFont(f);
        for (const char* text : {kTitle, "1", "Allegro", ""})
            EXPECT_EQ(ours.GetTextExtent(text), qt->GetTextExtent(text)) << f.face() << " " << text;
        const TextMetrics a = ours.GetTextMetrics(), b = qt->GetTextMetrics();
        EXPECT_EQ(std::tie(a.height, a.ascent, a.descent, a.aveCharWidth, a.maxCharWidth),
                  std::tie(b.height, b.ascent, b.descent, b.aveCharWidth, b.maxCharWidth));
    }
    ours.End();
    ::close(fd);
    qt->End();
}

TEST_F(PdfDc, TextCanBeFoundAndCopiedOnceEvenWhenDrawnBoldTwice)
{
    if (!Have("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is needed to read the text back";
    const std::string ours = dir.file("text.pdf");
    DrawWithOurs(ours, [](DeviceContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SelectFont(Font(kMincho, -90, 700));
        dc.TextOut(100, 100, kTitle);
    });
    ASSERT_EQ(std::system(("pdftotext -enc UTF-8 '" + ours + "' '" + ours + ".txt'").c_str()), 0);
    const std::string text = Read(ours + ".txt");
    EXPECT_NE(text.find("きらきら星 Abc 12"), std::string::npos) << text;
    EXPECT_EQ(text.find("Abc", text.find("Abc") + 1), std::string::npos) << "the bold copy is text again: " << text;
}

// Polygons are written straight from their points, not through the path
// Qt would build of them: the bytes must be those of that path, whatever
// the contours (empty ones, single points, contours that come back to
// their start, repeated points, a last contour of one point).
TEST(PdfPolygons, WrittenAsThePathQtBuildsOfThem)
{
    using Contours = std::vector<std::vector<DcPoint>>;
    auto viaPath = [](const Contours& c) {
        std::string out;
        const QPainterPath path = PolygonsPath(c);
        if (!path.isEmpty())
            PdfDeviceContext::AppendPath(out, path);
        return out;
    };
    auto direct = [](const Contours& c) {
        std::string out;
        PdfDeviceContext::AppendPolygons(out, c);
        return out;
    };
    const Contours cases[] = {
        {},
        {{}},
        {{{5, 5}}},
        {{{5, 5}}, {}, {{7, 8}}},
        {{{0, 0}, {10, 0}, {10, 10}}},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        {{{3, 3}, {3, 3}}},
        {{{1, 2}}, {{0, 0}, {4, 0}, {4, 4}}},
        {{{0, 0}, {4, 0}, {4, 4}}, {{9, 9}}},
        {{{0, 0}, {4, 0}, {4, 4}}, {{9, 9}}, {}, {{-2, -3}, {-2, 7}}},
        {{{0, 0}, {4, 0}, {4, 4}}, {}, {{0, 0}, {4, 0}, {4, 0}, {0, 0}}},
        {{{-2147483647 - 1, 2147483647}, {0, -1}}},
        // Numbers around every change of their count of digits.
        {{{0, 9}, {10, 99}, {100, 999}, {1000, 9999}, {10000, 99999}, {-1, -9999}, {-10000, 123456}}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(direct(cases[i]), viaPath(cases[i])) << "case " << i;
    // And contours of every shape, from few distinct points so that they
    // repeat points and come back to their starts by chance.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        Contours c(random() % 5);
        // Now and then points of any size a page may hold.
        const int spread = round % 4 == 0 ? 30000 : 3;
        for (auto& contour : c) {
            contour.resize(random() % 5);
            for (DcPoint& p : contour)
                p = {static_cast<int>(random() % spread) - spread / 3, static_cast<int>(random() % spread)};
        }
        ASSERT_EQ(direct(c), viaPath(c)) << "round " << round;
    }
}

} // namespace
