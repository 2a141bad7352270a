/*
 * Exercises the Qt device context through its factories for images, printers, memory bitmaps and
 * widgets, and checks each result by reading back pixels, text extents or the written file. Each
 * image test draws through a context from QtDeviceContext::ForImage. The pixels are read only
 * after that context has left its scope or End has been called, so painting is finished first. The
 * helpers below sort single pixels into dark or exactly white and scan column ranges for ink.
 */
#include "platform/cp932.h"
#include "platform/qt/qtdc.h"
#include "qtapp.h"
#include "testutil.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QPrinter>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>

using namespace platform;

namespace {

// Gives the suite a QApplication while it runs, unless one exists already; fonts, printers and
// widgets all need one.
class QtDc : public testutil::SuiteApplication<QApplication> {};

QImage WhiteImage(int w, int h)
{
    // Format_RGB32 stores opaque pixels, so pixel() can be compared exactly with qRgb values, as
    // White does.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

bool Dark(const QImage& img, int x, int y)
{
    // A gray level under 80 of 255 counts as dark: black fills and the core of antialiased strokes
    // pass, while white and the mid-gray 128 used below fail.
    return qGray(img.pixel(x, y)) < 80;
}

bool White(const QImage& img, int x, int y)
{
    // An exact match, so any tint, even a faint antialiased edge, counts as not white.
    return img.pixel(x, y) == qRgb(255, 255, 255);
}

// Whether any pixel of the column range [x0, x1) is not white.
bool Inked(const QImage& img, int x0, int x1)
{
    // Both bounds are clamped to the image, so only the part of the range that overlaps the image
    // is scanned; an empty overlap gives false.
    for (int x = std::max(0, x0); x < std::min(img.width(), x1); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (!White(img, x, y))
                return true;
    return false;
}

} // namespace

TEST_F(QtDc, AnImageReportsItsSizeAndTheMappingScalesWhatIsDrawn)
{
    QImage img = WhiteImage(400, 300);
    img.setDotsPerMeterX(3780); // 96 dpi
    img.setDotsPerMeterY(3780);
    {
        // The context lives in its own scope, so it has finished painting into img before the
        // pixels are checked.
        auto dc = QtDeviceContext::ForImage(img);
        // The device caps report the image in device pixels, and LOGPIXELSX is taken from the
        // image's dots per meter.
        EXPECT_EQ(dc->GetDeviceCaps(HORZRES), 400);
        EXPECT_EQ(dc->GetDeviceCaps(VERTRES), 300);
        EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 96);
        // A window of 200x150 onto a viewport of 400x300 doubles both axes, so the logical rect
        // 0..100 by 0..75 covers device pixels 0..200 by 0..150.
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowExt(200, 150);
        dc->SetViewportExt(400, 300);
        dc->FillRect({0, 0, 100, 75}, kBlack);
    }
    EXPECT_TRUE(Dark(img, 10, 10));
    // (195,145) lies just inside the scaled corner and (205,155) just outside it, which pins the
    // factor at two rather than one.
    EXPECT_TRUE(Dark(img, 195, 145));
    EXPECT_TRUE(White(img, 205, 155));
    EXPECT_TRUE(White(img, 390, 290));
}

TEST_F(QtDc, PathsFillEvenOddOrWinding)
{
    const DcPoint outer[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const DcPoint inner[] = {{25, 25}, {75, 25}, {75, 75}, {25, 75}};
    // Both squares run in the same direction. Under WINDING the inner area has a winding number of
    // 2 and stays filled; under ALTERNATE (even-odd) it becomes a hole.
    for (int mode : {ALTERNATE, WINDING}) {
        QImage img = WhiteImage(120, 120);
        {
            auto dc = QtDeviceContext::ForImage(img);
            dc->SetBrush(Brush{BrushStyle::Solid, kBlack});
            dc->SetPolyFillMode(mode);
            // Both polygons go into one path, so FillPath applies the fill rule to them together.
            dc->BeginPath();
            dc->Polygon(outer, 4);
            dc->Polygon(inner, 4);
            dc->EndPath();
            dc->FillPath();
        }
        EXPECT_TRUE(Dark(img, 10, 10)) << mode;
        // The centre (50,50) is inside both squares, so it is dark only under WINDING.
        EXPECT_EQ(Dark(img, 50, 50), mode == WINDING) << mode;
        EXPECT_TRUE(White(img, 110, 110)) << mode;
    }
}

TEST_F(QtDc, LinesArcsAndEllipsesUseThePenAndBrush)
{
    QImage img = WhiteImage(120, 120);
    {
        auto dc = QtDeviceContext::ForImage(img);
        // The 4-pixel red pen along y=110 must leave the pixel at its middle exactly red, not
        // blended.
        dc->SetPen(Pen{PenStyle::Solid, 4, Rgb(255, 0, 0)});
        dc->MoveTo(0, 110);
        dc->LineTo(119, 110);
        dc->SetPen(Pen{PenStyle::Solid, 3, kBlack});
        // Counter-clockwise from 3 o'clock to 12 o'clock: the upper right quarter.
        dc->Arc(0, 0, 100, 100, 100, 50, 50, 0);
    }
    EXPECT_EQ(img.pixel(60, 110), qRgb(255, 0, 0));
    // (85,15) is about 49.5 from the centre (50,50) of the 100-pixel box, so it lies on the
    // stroked quarter. The other three quadrant points must stay white.
    EXPECT_TRUE(Dark(img, 85, 15));
    EXPECT_TRUE(White(img, 15, 85));
    EXPECT_TRUE(White(img, 15, 15));
    EXPECT_TRUE(White(img, 85, 85));

    QImage e = WhiteImage(60, 60);
    {
        auto dc = QtDeviceContext::ForImage(e);
        // A Null pen draws no outline, so only the blue brush colours the ellipse.
        dc->SetPen(Pen{PenStyle::Null, 1, kBlack});
        dc->SetBrush(Brush{BrushStyle::Solid, Rgb(0, 0, 255)});
        dc->Ellipse(10, 10, 50, 50);
    }
    EXPECT_EQ(e.pixel(30, 30), qRgb(0, 0, 255));
    // (12,12) is inside the box 10..50 but about 25.5 from the centre, beyond the radius of 20.
    // The fill must therefore follow the curve, not the box.
    EXPECT_TRUE(White(e, 12, 12));
}

TEST_F(QtDc, TextIsMeasuredInLogicalUnitsAndDrawnByItsAlignment)
{
    QImage img = WhiteImage(400, 100);
    auto dc = QtDeviceContext::ForImage(img);
    LogFont f;
    f.setFace("Arial"); // stands in as Liberation Sans
    // As the checks below require, a height of -40 gives a line height cy from 40 up to 52.
    f.height = -40;
    dc->SelectFont(f);
    DcSize small = dc->GetTextExtent("Hello");
    EXPECT_GT(small.cx, 60);
    EXPECT_GE(small.cy, 40);
    EXPECT_LE(small.cy, 52);
    f.height = -80;
    dc->SelectFont(f);
    DcSize big = dc->GetTextExtent("Hello");
    // Doubling the height must double the width to within 3 units.
    EXPECT_NEAR(big.cx, 2 * small.cx, 3);

    // The same font measures the same under any mapping.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(100, 100);
    dc->SetViewportExt(400, 400);
    // Extents come back in logical units, so a mapping of 4x leaves the measurement equal to the
    // unmapped one.
    EXPECT_EQ(dc->GetTextExtent("Hello"), big);
    // Back to MM_TEXT, so the drawing below is in device pixels and can be compared with small.cx.
    dc->SetMapMode(MM_TEXT);

    // A width squeezes the font.
    f.height = -40;
    f.width = 8;
    dc->SelectFont(f);
    DcSize squeezed = dc->GetTextExtent("Hello");
    EXPECT_LT(squeezed.cx, small.cx);

    // Width 0 restores the unsqueezed font, so the drawn word spans small.cx.
    f.width = 0;
    dc->SelectFont(f);
    dc->SetTextColor(kBlack);
    dc->SetBkMode(TRANSPARENT);
    // TA_RIGHT makes x=300 the right edge of the text. Ink must lie in [300 - small.cx, 300), with
    // none right of 302 and none left of the start beyond a 2-pixel margin.
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    dc->TextOut(300, 10, "Hello");
    // End finishes painting while dc stays alive, so the image is read only after this call.
    dc->End();
    EXPECT_TRUE(Inked(img, 300 - small.cx, 300));
    EXPECT_FALSE(Inked(img, 302, 400));
    EXPECT_FALSE(Inked(img, 0, 300 - small.cx - 2));
}

TEST_F(QtDc, JapaneseFacesMapToTheirStandIns)
{
    LogFont f;
    f.setFace(Utf8ToCp932("ＭＳ 明朝"));
    f.height = -30;
    // The face names are passed as CP932 bytes; MakeFont turns each into the family checked here.
    EXPECT_EQ(QtDeviceContext::MakeFont(f).family(), "IPAMincho");
    f.setFace(Utf8ToCp932("ＭＳ ゴシック"));
    EXPECT_EQ(QtDeviceContext::MakeFont(f).family(), "IPAGothic");

    QImage img = WhiteImage(200, 60);
    auto dc = QtDeviceContext::ForImage(img);
    dc->SelectFont(f);
    DcSize two = dc->GetTextExtent(Utf8ToCp932("楽譜"));
    EXPECT_NEAR(two.cx, 60, 2); // two full-width characters of 30
    dc->TextOut(0, 0, Utf8ToCp932("楽譜"));
    dc->End();
    // Ink in the first 60 columns shows that the CP932 text was drawn with the mapped face.
    EXPECT_TRUE(Inked(img, 0, 60));
}

TEST_F(QtDc, BoldStaysBoldAtEverySizeAlsoForAFaceWithoutABoldStyle)
{
    // The ink of a word in a face at a pixel size and weight: drawn through
    // the device context, and straight with a painter.
    auto ink = [](const QImage& img) {
        // Counts the pixels darker than mid-gray, a measure of stroke weight that ignores faint
        // antialiasing.
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    auto drawn = [&](const char* face, int pixels, int weight) {
        // 12 em wide and 2 em tall leaves room for the six letters at a quarter-em inset.
        QImage img = WhiteImage(12 * pixels, 2 * pixels);
        auto dc = QtDeviceContext::ForImage(img);
        LogFont f;
        f.setFace(Utf8ToCp932(face));
        f.height = -pixels;
        f.weight = weight;
        dc->SelectFont(f);
        dc->SetBkMode(TRANSPARENT);
        // TextOut is given the top of the text, so straight adds the ascent to draw at the same
        // baseline.
        dc->TextOut(pixels / 4, pixels / 4, "Melody");
        dc->End();
        return ink(img);
    };
    auto straight = [&](const char* face, int pixels, int weight) {
        QImage img = WhiteImage(12 * pixels, 2 * pixels);
        LogFont f;
        f.setFace(Utf8ToCp932(face));
        f.height = -pixels;
        f.weight = weight;
        QPainter p(&img);
        p.setFont(QtDeviceContext::MakeFont(f));
        p.drawText(QPointF(pixels / 4, pixels / 4 + QFontMetricsF(p.font()).ascent()), QStringLiteral("Melody"));
        p.end();
        return ink(img);
    };
    const struct {
        const char* face;
        int pixels;
    } cases[] = {
        {"ＭＳ 明朝", 40}, // the mincho stand-in has only a regular style
        {"ＭＳ 明朝", 64}, // from here on text is drawn as outlines
        {"ＭＳ 明朝", 90},
        {"Times New Roman", 90}, // a face with a bold style of its own
    };
    for (const auto& c : cases) {
        const int regular = drawn(c.face, c.pixels, 400);
        const int bold = drawn(c.face, c.pixels, 700);
        // Bold must carry over 30% more ink than regular, using integer arithmetic: regular 1000
        // needs bold above 1300, and below 3000 by the next check.
        EXPECT_GT(bold, regular * 13 / 10) << c.face << " " << c.pixels;
        // No more than the emboldening Qt gives where it gives it.
        EXPECT_LT(bold, regular * 3) << c.face << " " << c.pixels;
    }
    // A face with a bold style is drawn as the painter draws it, nothing added.
    EXPECT_EQ(drawn("Times New Roman", 90, 700), straight("Times New Roman", 90, 700));
    // At 40 pixels the face without a bold style must match the painter exactly, so the context
    // adds no emboldening of its own at that size.
    EXPECT_EQ(drawn("ＭＳ 明朝", 40, 700), straight("ＭＳ 明朝", 40, 700));
}

TEST_F(QtDc, MemoryBitmapsAreStretchedWithRasterOperations)
{
    QImage target(100, 40, QImage::Format_RGB32);
    // SrcAnd ANDs the source into the gray target, so white leaves the gray and black gives black;
    // SrcCopy replaces the target outright.
    for (RasterOp op : {RasterOp::SrcAnd, RasterOp::SrcCopy}) {
        // Refilled on each pass, so the second operation does not start from the first one's
        // result.
        target.fill(QColor(128, 128, 128));
        auto dc = QtDeviceContext::ForImage(target);
        auto mem = dc->CreateMemoryDC(50, 20);
        mem->FillRect({0, 0, 25, 20}, kBlack); // left half black, right half white
        EXPECT_EQ(mem->GetDeviceCaps(HORZRES), 50);
        // A 50x20 source stretched to 100x40 doubles both axes, so the black edge at source column
        // 25 lands at destination column 50.
        ASSERT_TRUE(dc->StretchBlt(0, 0, 100, 40, *mem, 0, 0, 50, 20, op));
        dc->End();
        EXPECT_TRUE(Dark(target, 10, 10));
        // (45,35) lies just left of the scaled edge at column 50.
        EXPECT_TRUE(Dark(target, 45, 35));
        EXPECT_EQ(target.pixel(70, 10), op == RasterOp::SrcAnd ? qRgb(128, 128, 128) : qRgb(255, 255, 255));
    }
}

TEST_F(QtDc, APrinterReportsItsPageAndResolution)
{
    testutil::TempDir dir;
    const QString pdf = QString::fromStdString(dir.file("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(600);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(true);
    // ForPrinter may return null, hence the ASSERT before any use.
    auto dc = QtDeviceContext::ForPrinter(printer);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 600);
    // A4 at 600 dpi (the page is kept in points: 595 x 842).
    EXPECT_EQ(dc->GetDeviceCaps(HORZRES), printer.width());
    EXPECT_NEAR(dc->GetDeviceCaps(HORZRES), 4960, 4);
    EXPECT_NEAR(dc->GetDeviceCaps(VERTRES), 7016, 4);
    dc->MoveTo(0, 0);
    dc->LineTo(4000, 6000);
    EXPECT_TRUE(dc->NewPage());
    dc->LineTo(0, 0);
    EXPECT_TRUE(dc->End());
    // The size check only shows that the printer wrote a PDF with content to the file.
    EXPECT_GT(QFileInfo(pdf).size(), 100);
}

namespace {

// Paints through a context made inside paintEvent and records the width that context reports.
class Canvas : public QWidget {
public:
    int width = 0;
protected:
    void paintEvent(QPaintEvent*) override
    {
        // The context is made inside paintEvent, the place where the widget is painted.
        auto dc = platform::QtDeviceContext::ForWidget(this);
        width = dc->GetDeviceCaps(HORZRES);
        dc->FillRect({0, 0, 20, 20}, kBlack);
    }
};

} // namespace

TEST_F(QtDc, AWidgetIsPaintedInItsPaintEvent)
{
    Canvas w;
    w.resize(64, 48);
    QImage img = WhiteImage(64, 48);
    // render() delivers the paint event into img, so the context paints there.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
    // The recorded HORZRES equals the widget's width, so ForWidget measured the widget.
    EXPECT_EQ(w.width, 64);
    EXPECT_TRUE(Dark(img, 5, 5));
    EXPECT_TRUE(White(img, 40, 40));
}

