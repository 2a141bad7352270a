// svx-engrave: engraves a MIDI file through the score engine.
//
//   svx-engrave [--text FILE] [--dpi N] [--size WxH] [--crop X,Y,W,H]
//               (--png PREFIX | --pdf OUT.pdf) SONG.mid
//
// The song is laid out for an A4 page (or WxH millimetres) with the
// settings text beside it (or FILE), reduced until it fits, and every page
// is written as PREFIX-p1.png, PREFIX-p2.png, ... at N dots per inch
// (default 150), or all pages into one PDF. --crop keeps only that part
// of each page image (pixels), for looking at details. It prints "pages: N reduction: R".
// The settings come from the settings folder, as the program reads them;
// they are not written back. Margins that take more than their share of the
// page are held to it when they come from the settings file, as the program
// holds them; a settings text's are refused, naming them.
//
// The exit status is 0 when every page was written, 3 when every page was
// written but the song lacks parts of its file that could not be read (a
// damaged file, more tracks than the engine lays out: the messages before
// say which), 1 when nothing could be engraved (a file that is no MIDI file
// or is refused as damaged, or from which no note could be read, or margins
// of a settings text that leave no room: nothing is written then) or a page
// could not be written, 2 on a usage error. The MIDI file is judged by the
// same rule as the other programs that read it, so they give the same
// verdict. Each file written is put in place whole.
#include "engrave.h"

#include "engine/draw/printsettings.h"
#include "engine/svx.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: svx-engrave [--text FILE] [--dpi N] [--size WxH] [--crop X,Y,W,H]\n"
                         "                   (--png PREFIX | --pdf OUT.pdf) SONG.mid\n");
    return 2;
}

// Why the margins cannot be used on a page of width x height layout units
// at `dpi` layout units an inch; empty when they can.
std::string MarginRefusal(const PrintSettings& s, int width, int height, int dpi)
{
    if (MarginsLeaveRoom(s, width, height))
        return {};
    auto mm = [dpi](long long units) { return std::to_string(std::lround(units * 25.4 / dpi)) + " mm"; };
    const int reduction = std::max(1, static_cast<int>(s.reduction));
    return "the margins (left " + mm(s.leftMargin) + ", right " + mm(s.rightMargin) + ", top " + mm(s.topMargin) +
           ", bottom " + mm(s.bottomMargin) + ") take more than " + std::to_string(kMarginsShareOfPage) +
           "% of the page across or down (" + mm(static_cast<long long>(width) * 100 / reduction) + " x " +
           mm(static_cast<long long>(height) * 100 / reduction) + " at " + std::to_string(reduction) + "%)";
}

// The exit status once every page is written: 3 when the song lacks parts
// of its file.
int Engraved(const engrave::Engraver& engraver, const std::string& song)
{
    if (!engraver.LeftOut())
        return 0;
    std::fprintf(stderr, "svx-engrave: %s engraved without what could not be read\n", song.c_str());
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string text, png, pdf, song;
    int dpi = 150;
    double widthMm = 210, heightMm = 297;
    int crop[4] = {0, 0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "svx-engrave: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--text")
            text = value("--text");
        else if (a == "--png")
            png = value("--png");
        else if (a == "--pdf")
            pdf = value("--pdf");
        else if (a == "--dpi")
            dpi = std::atoi(value("--dpi"));
        else if (a == "--size") {
            if (std::sscanf(value("--size"), "%lfx%lf", &widthMm, &heightMm) != 2)
                return usage();
        } else if (a == "--crop") {
            if (std::sscanf(value("--crop"), "%d,%d,%d,%d", &crop[0], &crop[1], &crop[2], &crop[3]) != 4 ||
                crop[2] <= 0 || crop[3] <= 0)
                return usage();
        } else if (!a.empty() && a[0] == '-')
            return usage();
        else
            song = a;
    }
    if (song.empty() || (png.empty() && pdf.empty()) || dpi < 10 || dpi > 2400 || widthMm < 10 || heightMm < 10 ||
        widthMm > 2000 || heightMm > 2000)
        return usage();

    QGuiApplication app(argc, argv);
    engrave::Engraver engraver;
    // The page in layout units: a PDF is an A4 page at the PDF job's
    // resolution; with the 360dpi switch on, layouts are made at 360 units
    // an inch.
    const int deviceDpi = pdf.empty() ? dpi : platform::kPdfResolution;
    const int layoutDpi = engraver.engine().Get360dpi() ? 360 : deviceDpi;
    auto pageUnits = [&](double mm) {
        return static_cast<int>(std::lround(mm / 25.4 * deviceDpi) * layoutDpi / deviceDpi);
    };
    const int pageWidth = pageUnits(pdf.empty() ? widthMm : 210);
    const int pageHeight = pageUnits(pdf.empty() ? heightMm : 297);
    HoldMarginsToPage(engraver.settings(), pageWidth, pageHeight);
    std::string error;
    if (!engraver.Load(song, text, &error)) {
        std::fprintf(stderr, "svx-engrave: %s\n", error.c_str());
        return 1;
    }
    {
        // The values the layout takes: the settings text's over the file's.
        PrintSettings used = engraver.settings();
        engraver.engine().CalcPage(nullptr, &used, nullptr);
        const std::string refusal = MarginRefusal(used, pageWidth, pageHeight, layoutDpi);
        if (!refusal.empty()) {
            std::fprintf(stderr, "svx-engrave: %s\n", refusal.c_str());
            return 1;
        }
    }
    if (!pdf.empty()) {
        if (!engraver.WritePdf(pdf, &error)) {
            std::fprintf(stderr, "svx-engrave: %s\n", error.c_str());
            return 1;
        }
        std::printf("pages: %d reduction: %d\n", engraver.Pages(), engraver.Reduction());
        return Engraved(engraver, song);
    }
    const int w = static_cast<int>(std::lround(widthMm / 25.4 * dpi));
    const int h = static_cast<int>(std::lround(heightMm / 25.4 * dpi));
    const int pages = engraver.Layout(w, h, dpi);
    // A blank page is no engraving of a file from which no note could be
    // read (the reader has said why, when the file is damaged).
    if (!engraver.HasNotes()) {
        std::fprintf(stderr, "svx-engrave: %s\n", engraver.NoNotesReason().c_str());
        return 1;
    }
    std::printf("pages: %d reduction: %d\n", pages, engraver.Reduction());
    if (pages <= 0) {
        std::fprintf(stderr, "svx-engrave: the song could not be laid out\n");
        return 1;
    }
    for (int p = 1; p <= pages; ++p) {
        QImage image = engrave::PageImage(w, h, dpi);
        engraver.RenderPage(p, image);
        if (crop[2] > 0)
            image = image.copy(crop[0], crop[1], crop[2], crop[3]);
        const std::string out = png + "-p" + std::to_string(p) + ".png";
        std::string why;
        if (!platform::SaveImageFile(image, out, "PNG", &why)) {
            std::fprintf(stderr, "svx-engrave: cannot write %s%s%s\n", out.c_str(), why.empty() ? "" : ": ",
                         why.c_str());
            return 1;
        }
        std::printf("%s\n", out.c_str());
    }
    return Engraved(engraver, song);
}
