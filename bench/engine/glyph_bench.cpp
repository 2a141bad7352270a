// Drawing a dense page of the display list onto an A4 bitmap at 300 dpi:
// note heads, flags, accidentals, clefs, ties and staff lines, the way a
// page of the score reaches the screen, a printer or an exported bitmap
// (the list is filled and flushed in each pass). And the look-up of one
// glyph of the music font in its built-in table.
#include "engine/draw/canvas.h"
#include "engine/draw/glyphs.h"
#include "platform/qt/qtdc.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// The benchmarks' own music font: the built-in glyphs.
SvxFontManager& benchFont()
{
    static SvxFontManager font;
    return font;
}

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "glyph_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication a(argc, argv);
    return a;
}

// A page of 12 staff rows of 40 notes each, laid out at 360 units an inch.
void fillPage(NCanvas& c)
{
    for (int row = 0; row < 12; ++row) {
        const int top = 200 + row * 260;
        for (int k = 0; k < 5; ++k)
            c.AddLine(100, top + 20 * k, 2700, top + 20 * k, 2);
        c.AddImage(110, top - 40, 64, 160, GLYPH_G_CLEF, 0);
        c.AddImage(190, top + 10, 24, 40, GLYPH_SHARP, 0);
        for (int n = 0; n < 40; ++n) {
            const int x = 260 + n * 60, y = top + 10 * (n % 9);
            c.AddImage(x - 12, y - 9, 25, 19, n % 5 ? GLYPH_QUARTER : GLYPH_HALF, 0);
            c.AddLine(x + 12, y, x + 12, y - 70, 2);
            if (n % 4 == 1)
                c.AddImage(x + 12, y - 70, 32, 60, GLYPH_FLAG8, 0);
            if (n % 7 == 3)
                c.AddImage(x - 36, y - 20, 24, 40, GLYPH_FLAT, 0);
            if (n % 6 == 0)
                c.AddSlur(x + 12, y + 12, x + 48, y + 12, 92, 88, 133, 25, 0);
        }
    }
}

void BM_FlushPageOntoA4Bitmap(benchmark::State& state)
{
    app();
    QImage img(2480, 3508, QImage::Format_RGB32);
    auto dc = platform::QtDeviceContext::ForImage(img);
    dc->SetMapMode(platform::MM_ANISOTROPIC);
    dc->SetWindowExt(2977, 4209);
    dc->SetViewportExt(2480, 3508);
    NCanvas canvas;
    canvas.canvas = dc.get();
    for (auto _ : state) {
        img.fill(Qt::white);
        fillPage(canvas);
        canvas.FlushCanvas(nullptr, benchFont());
    }
    state.SetItemsProcessed(state.iterations() * 12 * 40);
}
BENCHMARK(BM_FlushPageOntoA4Bitmap)->Unit(benchmark::kMillisecond);

void BM_GetGlyph(benchmark::State& state)
{
    int id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetGlyph(benchFont(), 0, id));
        id = (id + 1) % 53;
    }
}
BENCHMARK(BM_GetGlyph);

} // namespace
