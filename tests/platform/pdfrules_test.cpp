// The PDF device context's own rules, each held on its own: no line of a
// page is thinner than half a point, bold is the embedded face's outlines
// grown to the weight the bitmap shows, blanks draw nothing, and every
// music glyph's outline is in the file once, placed where its polygons
// would fill. Pages are drawn by the PDF device and, for what they must
// look like, by the bitmap device at the size the viewers render them.
#include "inkcompare.h"
#include "pdftestkit.h"
#include "platform/qt/pdfdc.h"
#include "platform/qt/pdfops.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"
#include "qtapp.h"
#include "testutil.h"

#include <QGuiApplication>
#include <QImage>
#include <QPageSize>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

using namespace platform;
using pdftest::Font;
using pdftest::Have;
using pdftest::kMincho;

namespace {
// A face of CFF outlines without a bold of its own (Ghostscript's fonts
// bring it).
const char kSymbols[] = "Standard Symbols PS";
} // namespace

namespace {

// The viewers render at this resolution; pages are drawn at the PDF's.
constexpr int kViewDpi = 144;

// A page without margins: a logical unit of the PDF device is a pixel of
// the bitmap device times kPdfResolution / kViewDpi, wherever it is.
QPageLayout Borderless()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The streams of a PDF file, inflated where they are compressed.
std::vector<std::string> Streams(const std::string& file)
{
    std::vector<std::string> out;
    for (size_t at = file.find("stream\n"); at != std::string::npos; at = file.find("stream\n", at + 7)) {
        if (at >= 3 && file.compare(at - 3, 3, "end") == 0)
            continue;
        const size_t begin = at + 7;
        const size_t end = file.find("\nendstream", begin);
        if (end == std::string::npos)
            break;
        std::string data = file.substr(begin, end - begin);
        std::string inflated(data.size() * 40 + 4096, '\0');
        uLongf size = static_cast<uLongf>(inflated.size());
        if (uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())) == Z_OK)
            data = inflated.substr(0, size);
        out.push_back(std::move(data));
        at = end;
    }
    return out;
}

// Every line width a content stream sets for lines and shapes, in points:
// the width times the scale of the matrix in force (q, Q and cm followed).
// A width set inside a text object would stroke text, not a line: not counted.
std::vector<double> LineWidthsInPoints(const std::string& content)
{
    std::vector<double> widths;
    std::vector<double> stack;
    double scale = 1;
    bool inText = false;
    std::vector<double> operands;
    std::istringstream in(content);
    std::string token;
    while (in >> token) {
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        if (end && *end == '\0' && !token.empty()) {
            operands.push_back(v);
            continue;
        }
        if (token == "q") {
            stack.push_back(scale);
        } else if (token == "Q" && !stack.empty()) {
            scale = stack.back();
            stack.pop_back();
        } else if (token == "cm" && operands.size() >= 6) {
            const double* m = &operands[operands.size() - 6];
            scale *= std::sqrt(std::abs(m[0] * m[3] - m[1] * m[2]));
        } else if (token == "BT" || token == "ET") {
            inText = token == "BT";
        } else if (token == "w" && !operands.empty() && !inText) {
            widths.push_back(operands.back() * scale);
        }
        operands.clear();
    }
    return widths;
}

class PdfRules : public testutil::SuiteApplication<QGuiApplication> {
protected:
    using Scene = std::function<void(DeviceContext&)>;

    // The scene through the PDF device, into `name` in the test's folder.
    std::string DrawPdf(const std::string& name, const Scene& scene, const QPageLayout& layout = Borderless())
    {
        const std::string path = dir.file(name);
        pdftest::DrawPdf(path, scene, layout, kPdfResolution);
        return path;
    }
    // The scene through the bitmap device, as a page of the borderless
    // layout at kViewDpi, into a PNG file.
    std::string DrawImage(const std::string& name, const Scene& scene)
    {
        const QRect page = Borderless().fullRectPixels(kViewDpi);
        QImage image(page.width(), page.height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        const int dpm = static_cast<int>(std::lround(kViewDpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
        {
            auto dc = QtDeviceContext::ForImage(image);
            dc->SetMapMode(MM_ANISOTROPIC);
            dc->SetWindowExt(kPdfResolution, kPdfResolution);
            dc->SetViewportExt(kViewDpi, kViewDpi);
            scene(*dc);
            dc->End();
        }
        const std::string path = dir.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    // The first page of `pdf` as each viewer renders it at kViewDpi: PNG
    // files, with the viewer's name.
    std::vector<std::pair<std::string, std::string>> Rendered(const std::string& pdf)
    {
        const std::string in = "'" + pdf + "'";
        const std::string dpi = std::to_string(kViewDpi);
        const std::string poppler = pdf + ".poppler", gs = pdf + ".gs.png", mupdf = pdf + ".mupdf.png";
        const testutil::ProgramRun run = testutil::RunProgram(
            "pdftoppm -r " + dpi + " -gray -png -singlefile " + in + " '" + poppler + "' && " +
            "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r" + dpi +
            " -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sOutputFile='" + gs + "' " + in + " && mutool draw -q -r " +
            dpi + " -c gray -o '" + mupdf + "' " + in + " 1");
        EXPECT_EQ(run.status, 0) << run.output;
        return {{"poppler", poppler + ".png"}, {"Ghostscript", gs}, {"MuPDF", mupdf}};
    }
    void SetUp() override
    {
        for (const char* tool : {"pdftoppm", "gs", "mutool"})
            ASSERT_TRUE(Have(tool)) << tool << " is needed to render the pages (scripts/install-deps.sh installs it)";
    }

    testutil::TempDir dir;
};

} // namespace

TEST(PdfThinnestLine, IsHalfAPointAtEveryResolutionAndScale)
{
    struct Case {
        const char* what;
        int dpi;
        double pixelsPerUnit;
        double penWidth;
        double points; // the line's width on the page
    } cases[] = {
        {"a hair line at 360 dpi", 360, 1, 0, 0.5},
        {"a pen of a device pixel at 360 dpi", 360, 1, 1, 0.5},
        {"a hair line at 144 dpi", 144, 1, 0, 0.5},
        {"a hair line under a mapping that halves", 360, 0.5, 0, 0.5},
        {"a pen thinner than a pixel under a mapping that doubles", 600, 2, 0.25, 0.5},
        {"a pen thicker than half a point", 360, 1, 5, 1.0},
        {"a pen of a point under a mapping that halves", 360, 0.5, 10, 1.0},
    };
    for (const Case& c : cases) {
        const double units = pdfops::LineWidth(c.penWidth, c.dpi, c.pixelsPerUnit);
        EXPECT_NEAR(units * c.pixelsPerUnit * 72.0 / c.dpi, c.points, 1e-9) << c.what;
        EXPECT_NEAR(pdfops::ThinnestLine(c.dpi, c.pixelsPerUnit) * c.pixelsPerUnit * 72.0 / c.dpi, 0.5, 1e-9)
            << c.what;
    }
}

// Hair lines, thin pens, dashes, an underlined and struck-out title at the
// size a page gives it, and the same under a mapping that halves.
TEST_F(PdfRules, NoLineOfAPageIsThinnerThanHalfAPoint)
{
    const std::string pdf = DrawPdf("lines.pdf", [](DeviceContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                dc.SetMapMode(MM_ANISOTROPIC);
                dc.SetWindowExt(2, 2);
                dc.SetViewportExt(1, 1);
            }
            for (int width : {0, 1, 2}) {
                dc.SetPen(Pen{PenStyle::Solid, width, kBlack});
                const DcPoint line[] = {{100, 100 + 20 * width}, {1500, 100 + 20 * width}};
                dc.DrawSegments(line, 2);
                dc.SetPen(Pen{PenStyle::Dash, width, kBlack});
                dc.MoveTo(100, 200 + 20 * width);
                dc.LineTo(1500, 200 + 20 * width);
            }
            dc.SelectFont(Font(kMincho, -45, 400, {.underline = true, .strikeOut = true}));
            dc.TextOut(100, 400, "Title of a song");
            dc.SelectFont(Font("Times New Roman", -30, 400, {.underline = true}));
            dc.TextOut(100, 500, "Credit");
        }
    });
    int seen = 0;
    for (const std::string& stream : Streams(testutil::ReadFile(pdf))) {
        for (double w : LineWidthsInPoints(stream)) {
            ++seen;
            EXPECT_GE(w, 0.5 - 1e-6) << "a line of " << w << " pt";
        }
    }
    EXPECT_GE(seen, 4);
}

// Bold of a face without a bold style, with blanks, a character the face
// cannot show (a broken double-byte character becomes a replacement
// character) and text after it: in every viewer the letters stand where
// the bitmap has them, no heavier and no lighter, and nothing is doubled.
TEST_F(PdfRules, BoldIsTheFaceEmboldenedWithTheWeightOfTheBitmapInEveryViewer)
{
    const Scene scene = [](DeviceContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        struct Line {
            int height;
            const char* text;
            const char* face = kMincho;
        } lines[] = {
            {-45, "Amazing Grace"},
            {-90, "A B  C"},
            {-60, "ab\x81\x20" "cdefgh ijk"},
            {-36, "\x82\xab\x82\xe7\x82\xab\x82\xe7\x90\xaf Lyric words"},
            // A face of CFF outlines, without a bold of its own.
            {-60, "Symbol abc", kSymbols},
            {60, "Symbol abc", kSymbols},
            {45, "Regular after bold"},
        };
        int y = 200;
        for (const Line& l : lines) {
            // A positive height: the regular weight, after the bold texts.
            dc.SelectFont(Font(l.face, -std::abs(l.height), l.height < 0 ? 700 : 400));
            dc.TextOut(150, y, l.text);
            y += -l.height * 3;
        }
    };
    const std::string image = DrawImage("bold.png", scene);
    const double weight = inkcompare::Darkness(image);
    for (const auto& [viewer, page] : Rendered(DrawPdf("bold.pdf", scene))) {
        // Of the whole page: a stroke thinner than a pixel, which one
        // viewer widens to a pixel, makes it a fifth heavier there.
        EXPECT_NEAR(inkcompare::Darkness(page) / weight, 1.0, 0.1) << viewer << ": the weight of the page's ink";
        const inkcompare::InkCount ink = inkcompare::Compare(image, page, 1);
        ASSERT_TRUE(ink.comparable) << viewer;
        EXPECT_GT(ink.ink, 0) << viewer;
        EXPECT_EQ(ink.apart, 0) << viewer << ": pixels of ink one leaves out, of " << ink.ink;
        EXPECT_EQ(ink.heavier, 0) << viewer << ": cells drawn heavier in one, of " << ink.cells;
    }
}

// A face whose outlines are no TrueType outlines (CFF) is embedded as a
// font all the same, regular and bold: its text is text a viewer finds and
// copies, not shapes.
TEST_F(PdfRules, TheTextOfAFaceOfCffOutlinesIsTextAViewerFinds)
{
    const std::string pdf = DrawPdf("cff.pdf", [](DeviceContext& dc) {
        dc.SetBkMode(TRANSPARENT);
        dc.SelectFont(Font(kSymbols, -60, 400));
        dc.TextOut(150, 200, "Alpha");
        dc.SelectFont(Font(kSymbols, -60, 700));
        dc.TextOut(150, 400, "Beta");
    });
    const testutil::ProgramRun text = testutil::RunProgram("pdftotext -raw '" + pdf + "' -");
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Alpha"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Beta"), std::string::npos) << text.output;
    const testutil::ProgramRun fonts = testutil::RunProgram("pdffonts '" + pdf + "'");
    EXPECT_NE(fonts.output.find("StandardSymbolsPS"), std::string::npos) << fonts.output;
}

// A text of blanks draws nothing, in bold or not, wherever it stands on a
// page with margins: no viewer shows a mark anywhere.
TEST_F(PdfRules, ATextOfBlanksDrawsNothing)
{
    const std::string pdf = DrawPdf(
        "blanks.pdf",
        [](DeviceContext& dc) {
            dc.SetBkMode(TRANSPARENT);
            int y = 300;
            for (int weight : {400, 700}) {
                for (const char* blanks : {" ", "    ", "\x81\x40"}) { // the last: a full-width blank
                    dc.SelectFont(Font(kMincho, -60, weight));
                    dc.TextOut(300, y, blanks);
                    y += 100;
                }
            }
        },
        PdfPageLayout());
    for (const auto& [viewer, page] : Rendered(pdf)) {
        const QImage shown = QImage(QString::fromStdString(page)).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(shown.isNull()) << viewer;
        int marked = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                marked += shown.constScanLine(y)[x] < inkcompare::kTouched;
        EXPECT_EQ(marked, 0) << viewer << " shows pixels where only blanks were drawn";
    }
}

namespace {

// Two music glyphs: a square with a hole, and a bow whose two contours
// cross (filled even-odd, as the engine fills glyphs). Units of the glyph's
// own box, y downward.
pdftest::PolygonGlyphs TwoGlyphs()
{
    return {3,
            {{{{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {{10, 10}, {10, 30}, {30, 30}, {30, 10}}}, 40},
             {{{{0, 0}, {30, 26}, {0, 26}, {30, 0}}, {{5, 8}, {25, 8}, {25, 18}, {5, 18}}}, 30}}};
}

// `count` glyphs in runs of three scales, one mirrored upward, in two
// colours (pdftest::PlaceGlyphs).
void Glyphs(DeviceContext& dc, int count)
{
    const pdftest::PolygonGlyphs glyphs = TwoGlyphs();
    const struct Run {
        double sx, sy;
        ColorRef color;
    } runs[] = {{1, 1, kBlack}, {0.75, 1.7, Rgb(0, 0, 200)}, {1.3, -1.3, kBlack}};
    for (int r = 0; r < 3; ++r) {
        const Run& run = runs[r];
        std::vector<GlyphPlacement> placed;
        for (int i = r; i < count; i += 3)
            placed.push_back({i % 2, 100.0 + (i % 40) * 60, 200.0 + (i / 40) * 90 + (run.sy < 0 ? 40 : 0)});
        pdftest::PlaceGlyphs(dc, glyphs, run.sx, run.sy, placed, run.color);
    }
}

size_t StreamBytes(const std::string& pdf)
{
    size_t bytes = 0;
    for (const std::string& s : Streams(testutil::ReadFile(pdf)))
        bytes += s.size();
    return bytes;
}

} // namespace

// A glyph's outline goes into the file once, whatever the number of times
// it is drawn: a glyph more costs its placing only, a few dozen bytes of
// drawing; and the glyphs placed stand where their polygons fill, in every
// viewer, mirrored, stretched and coloured alike.
TEST_F(PdfRules, EachGlyphsOutlineIsWrittenOnceAndPlacedWhereItsPolygonsFill)
{
    const std::string few = DrawPdf("few.pdf", [](DeviceContext& dc) { Glyphs(dc, 30); });
    const std::string many = DrawPdf("many.pdf", [](DeviceContext& dc) { Glyphs(dc, 330); });
    const double perGlyph = (static_cast<double>(StreamBytes(many)) - static_cast<double>(StreamBytes(few))) / 300;
    EXPECT_LT(perGlyph, 40) << "bytes of drawing a glyph more costs";

    const Scene scene = [](DeviceContext& dc) { Glyphs(dc, 330); };
    const std::string image = DrawImage("glyphs.png", scene);
    for (const auto& [viewer, page] : Rendered(many)) {
        const inkcompare::InkCount ink = inkcompare::Compare(image, page, 1);
        ASSERT_TRUE(ink.comparable) << viewer;
        EXPECT_GT(ink.ink, 0) << viewer;
        EXPECT_EQ(ink.apart, 0) << viewer << ": pixels of ink one leaves out, of " << ink.ink;
        EXPECT_EQ(ink.heavier, 0) << viewer << ": cells drawn heavier in one, of " << ink.cells;
    }
}
