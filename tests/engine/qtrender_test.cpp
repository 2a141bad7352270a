// The music font and the score fonts on the Qt device context (offscreen).
#include "engine/draw/canvas.h"
#include "engine/draw/fonts.h"
#include "engine/draw/glyphs.h"

#include "enginefixture.h"
#include "platform/cp932.h"
#include "platform/qt/qtdc.h"
#include "qtapp.h"
#include "testfont.h"

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture shared by both tests; its base is parametrised on QGuiApplication, the application type
// the offscreen painting runs under.
class QtRendering : public testutil::SuiteApplication<QGuiApplication> {};

// One straight edge of a glyph outline, from (ax, ay) to (bx, by), in design units.
struct Seg {
    double ax, ay, bx, by;
};

// The glyph's outline in design units.
std::vector<Seg> outline(const GlyphHeader& g)
{
    std::vector<Seg> out;
    int begin = 0;
    // Contours are runs of points ended by a point whose x is -1, and the loop reads index count,
    // so the list ends with such a marker; a contour of points 0, 1, 2 with its marker at 3 gives
    // the closed edges 0-1, 1-2 and 2-0.
    for (int i = 0; i <= g.count; ++i) {
        if (g.points[i].x != -1)
            continue;
        for (int k = begin; k < i; ++k) {
            const GlyphPoint& a = g.points[k];
            const GlyphPoint& b = g.points[k + 1 < i ? k + 1 : begin];
            out.push_back({double(a.x), double(a.y), double(b.x), double(b.y)});
        }
        begin = i + 1;
    }
    return out;
}

double distanceToSegment(const Seg& s, double x, double y)
{
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double len2 = dx * dx + dy * dy;
    // t is where the point projects onto the edge, clamped to its ends; a zero-length edge falls
    // back to t = 0, its start. For the edge (0,0)-(10,0), the point (5,3) gives t = 0.5 and
    // distance 3, and (12,0) gives t = 1.2, clamped to 1, distance 2.
    double t = len2 > 0 ? ((x - s.ax) * dx + (y - s.ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (s.ax + t * dx), y - (s.ay + t * dy));
}

// Draws the glyph at its own size at (x, y) units, `scale` pixels a unit,
// and counts the pixels that disagree with its outline (pixels on the
// outline itself are left out: they are smoothed).
int wrongPixels(int id, int flip, int* inked)
{
    // With 6 pixels a unit and margins of 3 and 4 units on each side, the image is (width + 6) * 6
    // by (height + 8) * 6 pixels.
    const int scale = 6, x = 3, y = 4;
    const GlyphHeader g = GetGlyph(TestMusicFont(), 0, id).header;
    const std::vector<Seg> segs = outline(GetGlyph(TestMusicFont(), 0, id).header);
    QImage img((g.width + 2 * x) * scale, (g.height + 2 * y) * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The braces end the device context's life before the image is read back.
        auto dc = platform::QtDeviceContext::ForImage(img);
        // Window extent image/scale against viewport extent image makes one logical unit exactly
        // `scale` pixels.
        dc->SetMapMode(platform::MM_ANISOTROPIC);
        dc->SetWindowExt(img.width() / scale, img.height() / scale);
        dc->SetViewportExt(img.width(), img.height());
        PutBMP(TestMusicFont(), dc.get(), x, y, g.width, g.height, flip, platform::kBlack, id);
    }
    // Pixels whose centre lies within 0.15 units of the outline are smoothed: left out.
    const int W = img.width(), H = img.height();
    std::vector<uint8_t> nearEdge(static_cast<size_t>(W) * H, 0);
    // With left = 0, the unit u = 2 lands at pixel column (2 + 3) * 6 = 30.
    auto toPixelX = [&](double u) { return (u - g.left + x) * scale; };
    for (const Seg& sg : segs) {
        // Each edge's bounding box, widened by 0.2 units, is sampled one pixel apart; the 1e-9
        // keeps the last step despite rounding in the running sum.
        const double u0 = std::min(sg.ax, sg.bx) - 0.2, u1 = std::max(sg.ax, sg.bx) + 0.2;
        const double v0 = std::min(sg.ay, sg.by) - 0.2, v1 = std::max(sg.ay, sg.by) + 0.2;
        for (double v = v0; v <= v1 + 1e-9; v += 1.0 / scale) {
            for (double u = u0; u <= u1 + 1e-9; u += 1.0 / scale) {
                const int px = static_cast<int>(std::floor(toPixelX(u)));
                // Mirroring reflects a row about the glyph's vertical middle, v -> 2 * top +
                // height - v, so the reference matches the flipped drawing.
                const double vv = flip ? g.top + g.height - (v - g.top) : v;
                const int py = static_cast<int>(std::floor((vv - g.top + y) * scale));
                // A sample can fall near a pixel border, so its 3x3 neighbours are tested by their
                // own centres.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= W || qy >= H)
                            continue;
                        const double cu = (qx + 0.5) / scale - x + g.left;
                        double cv = (qy + 0.5) / scale - y + g.top;
                        if (flip)
                            cv = g.top + g.height - (cv - g.top);
                        if (distanceToSegment(sg, cu, cv) < 0.15)
                            nearEdge[static_cast<size_t>(qy) * W + qx] = 1;
                    }
            }
        }
    }
    int wrong = 0;
    *inked = 0;
    for (int py = 0; py < H; ++py) {
        double v = (py + 0.5) / scale - y + g.top;
        if (flip)
            v = g.top + g.height - (v - g.top);
        // Where this row crosses the outline (even-odd).
        std::vector<double> xs;
        // The half-open test counts a vertex shared by two edges once and skips horizontal edges,
        // so the division never has by == ay.
        for (const Seg& sg : segs)
            if ((sg.ay <= v) != (sg.by <= v))
                xs.push_back(sg.ax + (v - sg.ay) * (sg.bx - sg.ax) / (sg.by - sg.ay));
        // With crossings at 2 and 5, a centre at u = 3 has one crossing to its left and must be
        // inked, one at u = 6 has two and must be blank.
        std::sort(xs.begin(), xs.end());
        size_t k = 0;
        for (int px = 0; px < W; ++px) {
            const double u = (px + 0.5) / scale - x + g.left;
            // Centres grow left to right, so k only moves forward and each row is one pass; it is
            // advanced before the near-edge skip so the count stays right.
            while (k < xs.size() && xs[k] <= u)
                ++k;
            if (nearEdge[static_cast<size_t>(py) * W + px])
                continue;
            const bool shouldInk = (k & 1) != 0;
            const int grey = qGray(img.pixel(px, py));
            if (grey < 100)
                ++*inked;
            // Inside pixels must be at most 60 grey and outside ones at least 200; grey below 100
            // counts as ink.
            if (shouldInk ? grey > 60 : grey < 200)
                ++wrong;
        }
    }
    return wrong;
}

} // namespace

TEST_F(QtRendering, AGlyphCoversThePixelsOfItsOutline)
{
    TestMusicFont().Reset();
    // Heads with and without holes, a clef with crossing strokes, a flag.
    for (int id : {GLYPH_QUARTER, GLYPH_HALF, GLYPH_WHOLE, GLYPH_G_CLEF, GLYPH_FLAG16, GLYPH_SHARP}) {
        int inked = 0;
        EXPECT_EQ(wrongPixels(id, 0, &inked), 0) << id;
        // The ink count keeps a glyph with an empty outline, which could have no wrong pixels,
        // from passing.
        EXPECT_GT(inked, 100) << id;
        EXPECT_EQ(wrongPixels(id, 1, &inked), 0) << id << " mirrored";
        EXPECT_GT(inked, 100) << id;
    }
}

TEST_F(QtRendering, ScoreFontsMeasureAndFitRealText)
{
    enginetest::TestHome home;
    SVX_ENGN engine;
    QImage img(1200, 800, QImage::Format_RGB32);
    // 360 dots per inch is 360 / 0.0254 = about 14173 dots per metre.
    img.setDotsPerMeterX(static_cast<int>(std::lround(360 / 0.0254)));
    img.setDotsPerMeterY(static_cast<int>(std::lround(360 / 0.0254)));
    img.fill(Qt::white);
    auto dc = platform::QtDeviceContext::ForImage(img);
    NewFonts(&engine);
    SetDCAll(&engine, dc.get(), 360);

    // 9 points at 360 dpi: characters 45 units high, the sample text measured.
    const NLogFont* f4 = GetFont(&engine, 4);
    // 9 points at 360 dpi is 9 / 72 * 360 = 45 units.
    EXPECT_EQ(f4->logFont.height, -45);
    EXPECT_GT(f4->GetCharWidth(), 20);
    EXPECT_GE(f4->GetCharHeight(), 45);
    const std::string kana = platform::Utf8ToCp932("こんにちわ");
    // Five kana of about one 45-unit em each: 225, within 45.
    EXPECT_NEAR(TextWidth(&engine, 4, kana.c_str()), 5 * 45, 5 * 45 / 5);
    const int one = TextHeight(&engine, 4, "Ag");
    // "\\n" is a backslash and an n, not a newline; the engine breaks lines at it, heights add and
    // the widest line sets the width.
    EXPECT_EQ(TextHeight(&engine, 4, "Ag\\nAg\\nAg"), 3 * one);
    EXPECT_EQ(TextWidth(&engine, 4, "W\\nWWWW\\nWW"), TextWidth(&engine, 4, "WWWW"));

    // Fitting ends, and the text then fits.
    NLogFont title(*GetFont(&engine, 1));
    const char* text = "A rather long title for a score";
    title.FitWidth(text, 300);
    EXPECT_LE(TextExtent(title, text).cx, 300);
    // The fitted width stays positive, so fitting does not end in a collapsed font.
    EXPECT_GT(title.logFont.width, 0);
    NLogFont tab(*GetFont(&engine, 10));
    tab.FitHeight("T", 25);
    EXPECT_LE(TextExtent(tab, "T").cy, 25);
    EXPECT_GT(TextExtent(tab, "T").cy, 10);

    // A text of the display list reaches the image in its font's colour.
    GetFont(&engine, 9)->color = platform::Rgb(255, 0, 0);
    engine.SetCanvas(dc.get());
    engine.display.AddText(100, 100, 9, "XXXX", 0, 0);
    engine.display.FlushCanvas(engine.fonts, TestMusicFont());
    // The context is ended before pixels are read; over 200 strongly red pixels near (100, 100)
    // show the font colour was used.
    dc->End();
    int red = 0;
    for (int py = 100; py < 160; ++py)
        for (int px = 100; px < 300; ++px) {
            const QRgb c = img.pixel(px, py);
            if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80)
                ++red;
        }
    EXPECT_GT(red, 200);
}
