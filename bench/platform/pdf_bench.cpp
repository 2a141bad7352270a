// The PDF writer alone: pages of what a score page holds (staff lines and
// stems as line paths, glyph runs placed by fractional positions) written,
// compressed and ended into /dev/null, with the pages compressed on a
// worker thread and without; and one page of a hostile song, hundreds of
// thousands of slurs filled as polygons (a hundred megabytes of drawing).
// The whole "/P" print is bench/app/print_bench.sh.
#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/pdfnumber.h"
#include "platform/pdf/truetype.h"
#include "platform/qt/pdfdc.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// One page: 40 staves of 5 lines, 1,500 stems and bar lines, 1,200 glyphs.
void FillPage(platform::pdf::Document& doc, int font, int page)
{
    std::string& c = doc.Content();
    c += "0.200000000 0 0 -0.200000000 28 814 cm\nq\n0 0 0 RG\n3 w 1 J 1 j []0 d\n";
    for (int staff = 0; staff < 40; ++staff)
        for (int line = 0; line < 5; ++line) {
            platform::pdf::AppendNumber(c, 110);
            platform::pdf::AppendNumber(c, 200 + staff * 90 + line * 20);
            c += "m\n";
            platform::pdf::AppendNumber(c, 2583);
            platform::pdf::AppendNumber(c, 200 + staff * 90 + line * 20);
            c += "l\n";
        }
    for (int i = 0; i < 1500; ++i) {
        platform::pdf::AppendNumber(c, 120 + (i * 37 + page) % 2400);
        platform::pdf::AppendNumber(c, 200 + (i % 40) * 90);
        c += "m\n";
        platform::pdf::AppendNumber(c, 120 + (i * 37 + page) % 2400);
        platform::pdf::AppendNumber(c, 130 + (i % 40) * 90);
        c += "l\n";
    }
    c += "S\nBT\n" + doc.FontResource(font) + " 1024 Tf 1 0 0 -1 0 0 Tm\n";
    for (int i = 0; i < 1200; ++i) {
        platform::pdf::AppendNumber(c, (i % 7) * 141.015625);
        platform::pdf::AppendNumber(c, -(i % 5) * 10.0);
        const unsigned code = doc.UseGlyph(font, 1 + i % 2, u"\uE000");
        c += "Td <000" + std::to_string(code) + "> Tj\n";
    }
    c += "ET\nQ\n";
}

std::vector<uint8_t> ReadFont(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WritePages(benchmark::State& state)
{
    // A face every machine of ours has (fonts-liberation2).
    const std::vector<uint8_t> file = ReadFont("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (file.empty()) {
        state.SkipWithError("the face to embed is not installed");
        return;
    }
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        platform::pdf::Document doc(fd, state.range(0) != 0);
        const int font = doc.AddFont(platform::pdf::TrueTypeFont::FromFile(file), "Bench");
        for (int p = 0; p < 64; ++p) {
            doc.BeginPage(595, 842);
            FillPage(doc, font, p);
            doc.EndPage();
        }
        if (!doc.Finish())
            state.SkipWithError("the document could not be written");
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(WritePages)->Arg(0)->Arg(1)->ArgNames({"worker"})->Unit(benchmark::kMillisecond)->UseRealTime();

// One page of `slurs` slurs, each a contour of 41 points as the tie glyph
// stretched between two notes gives, filled one by one: the polygons'
// writing, the page's pieces and their compression beside the drawing.
void LongPageOfSlurs(benchmark::State& state)
{
    const int slurs = static_cast<int>(state.range(0));
    std::vector<std::vector<platform::DcPoint>> slur(1);
    for (int i = 0; i <= 20; ++i)
        slur[0].push_back({331 + i * 48 / 20, 505 - (i * (20 - i)) / 8});
    for (int i = 20; i >= 1; --i)
        slur[0].push_back({331 + i * 48 / 20, 503 - (i * (20 - i)) / 6});
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        platform::pdf::Document doc(fd, true);
        doc.BeginPage(595, 842);
        doc.Content() += "0.200000000 0 0 -0.200000000 28 814 cm\n/GSa gs\nq\n0 0 0 rg\n";
        for (int i = 0; i < slurs; ++i) {
            std::vector<platform::DcPoint>& c = slur[0];
            for (platform::DcPoint& p : c)
                p.y += (i % 7) - 3;
            platform::PdfDeviceContext::AppendPolygons(doc.Content(), slur);
            doc.Content() += "f*\n";
        }
        doc.Content() += "Q\n";
        doc.EndPage();
        if (!doc.Finish())
            state.SkipWithError("the document could not be written");
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * slurs);
}
BENCHMARK(LongPageOfSlurs)->Arg(50000)->Arg(200000)->ArgNames({"slurs"})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
