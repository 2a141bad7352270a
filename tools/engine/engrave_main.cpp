// svx-engrave: engraves a MIDI file through the score engine.
//
//   svx-engrave [--text FILE] [--dpi N] [--size WxH] [--crop X,Y,W,H]
//               (--png PREFIX | --pdf OUT.pdf) SONG.mid
//
// The song is laid out with the settings text beside it (or FILE), reduced
// until it fits, for the page the program prints on without a printer (the
// printable area of an A4 sheet), by the program's own print code: the PDF
// holds the pages of the program's print of the song, and the PNG images
// are those pages on A4 sheets at N dots per inch (default 150), written
// as PREFIX-p1.png, PREFIX-p2.png, ... --size lays the PNG pages out for a
// sheet of WxH millimetres instead, filled to its edges at N dpi (other
// pages than the program's). --crop keeps only that part of each page image
// (pixels), for looking at details. --help tells all this. It prints
// "pages: N reduction: R".
// The settings come from the settings folder, as the program reads them;
// they are not written back. Margins that take more than their share of the
// page are held to it when they come from the settings file, as the program
// holds them; a settings text's are refused, naming them.
//
// The exit status is 0 when every page was written, 3 when every page was
// written but the song lacks parts of its file: a damaged part that could
// not be read, or what passes a limit of the engine (more tracks than it
// lays out, notes past its last measure, a chord too large to set apart,
// ...: the messages before say which and where), 1 when nothing could be
// engraved (a file that is no MIDI file
// or is refused as damaged, or from which no note could be read, or margins
// of a settings text that leave no room: nothing is written then) or a page
// could not be written, 2 on a usage error. The MIDI file is judged by the
// same rule as the other programs that read it, so they give the same
// verdict. Each file written is put in place whole.
#include "engrave.h"

#include "app/print/scoreprint.h"
#include "engine/draw/printsettings.h"
#include "engine/svx.h"
#include "platform/heap.h"
#include "platform/qt/qtdc.h"
#include "platform/qt/qtprinter.h"

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

const char kUsage[] = "usage: svx-engrave [--text FILE] [--dpi N] [--size WxH] [--crop X,Y,W,H]\n"
                      "                   (--png PREFIX | --pdf OUT.pdf) SONG.mid\n";

int usage()
{
    std::fputs(kUsage, stderr);
    std::fputs("svx-engrave --help tells more.\n", stderr);
    return 2;
}

int help()
{
    std::fputs(kUsage, stdout);
    std::fputs(
        "\n"
        "Engraves SONG.mid with the program's settings (scorvexw.ini and svx_font.dat in\n"
        "the settings folder, never written) and its settings text (SONG.txt beside it),\n"
        "into the pages the program prints when no printer is installed.\n"
        "\n"
        "  --pdf OUT.pdf   every page into one PDF: the program's print of the song.\n"
        "  --png PREFIX    every page as PREFIX-p1.png, PREFIX-p2.png, ...: the same\n"
        "                  pages, each on an A4 sheet.\n"
        "  --text FILE     the settings text FILE instead of SONG.txt (the pages are\n"
        "                  those the program prints with FILE as SONG.txt).\n"
        "  --dpi N         the resolution of the PNG images, 10 to 2400 (default 150);\n"
        "                  the pages stay the same.\n"
        "  --size WxH      PNG only: lay the song out for a sheet of W x H millimetres\n"
        "                  filled to its edges at N dpi. CHANGES THE PAGES: they are\n"
        "                  no longer the program's.\n"
        "  --crop X,Y,W,H  PNG only: keep that part of each image (pixels).\n"
        "  --help          this text.\n"
        "\n"
        "It prints \"pages: N reduction: R\". Exit status: 0 when every page was written,\n"
        "3 when every page was written without a part of the song: a damaged part of\n"
        "the file that could not be read, or what passes a limit of a score (tracks\n"
        "past the 64th, notes past measure 65535, a chord of more than 200 notes, ...;\n"
        "the messages say which and where), 1 when nothing could be engraved (no MIDI\n"
        "file, a file refused as damaged, no note read) or a page could not be\n"
        "written, 2 on a usage error. scorvexw /P gives the same status on the same\n"
        "song, and tpconv the same verdict on a damaged file.\n",
        stdout);
    return 0;
}

// Why the margins cannot be used on the page `engine` lays out for; empty
// when they can. The millimetres are counted as the program's printer page
// counts them.
std::string MarginRefusal(const PrintSettings& s, const SVX_ENGN& engine)
{
    const int width = engine.GetPageWidth();
    const int height = engine.GetPageHeight();
    if (MarginsLeaveRoom(s, width, height))
        return {};
    auto mm = [](long long units, int dpi) {
        return std::to_string(scoreprint::MillimetresFromUnits(
                   static_cast<int>(std::clamp<long long>(units, INT_MIN, INT_MAX)), dpi)) +
               " mm";
    };
    const int dpiX = engine.GetDpiX();
    const int dpiY = engine.GetDpiY();
    const int reduction = std::max(1, static_cast<int>(s.reduction));
    return "the margins (left " + mm(s.leftMargin, dpiX) + ", right " + mm(s.rightMargin, dpiX) + ", top " +
           mm(s.topMargin, dpiY) + ", bottom " + mm(s.bottomMargin, dpiY) + ") take more than " +
           std::to_string(kMarginsShareOfPage) + "% of the page across or down (" +
           mm(static_cast<long long>(width) * 100 / reduction, dpiX) + " x " +
           mm(static_cast<long long>(height) * 100 / reduction, dpiY) + " at " + std::to_string(reduction) + "%)";
}

// The exit status once every page is written: 3 when the song lacks parts
// of its file, or a limit of the engine left a part of it out (both said
// before).
int Engraved(const engrave::Engraver& engraver, const std::string& song)
{
    if (engraver.LeftOut()) {
        std::fprintf(stderr, "svx-engrave: %s engraved without what could not be read\n", song.c_str());
        return 3;
    }
    if (!engraver.LimitsLeftOut().empty()) {
        std::fprintf(stderr, "svx-engrave: %s engraved without what a score cannot hold\n", song.c_str());
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string text, png, pdf, song;
    int dpi = 150;
    double widthMm = 210, heightMm = 297;
    bool sized = false; // --size: the PNG pages are laid out for that sheet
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
        if (a == "--help")
            return help();
        else if (a == "--text")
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
            sized = true;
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

    // One song engraved, then the process ends: the heap of the program's
    // own command-line print, so that both spend alike on a large song.
    platform::TuneHeapForLayout(platform::LayoutRun::OnePrint);
    QGuiApplication app(argc, argv);
    engrave::Engraver engraver;
    // The page the song is laid out for: the program's print page, or a
    // sheet of --size at --dpi. The settings file's values are held to it.
    const int w = static_cast<int>(std::lround(widthMm / 25.4 * dpi));
    const int h = static_cast<int>(std::lround(heightMm / 25.4 * dpi));
    const bool printPage = !pdf.empty() || !sized;
    if (printPage)
        engraver.UsePrintPage();
    else
        engraver.UseImagePage(w, h, dpi);
    std::string error;
    if (!engraver.Load(song, text, &error)) {
        std::fprintf(stderr, "svx-engrave: %s\n", error.c_str());
        return 1;
    }
    {
        // The values the layout takes: the settings text's over the file's.
        PrintSettings used = engraver.settings();
        engraver.engine().CalcPage(nullptr, &used, nullptr);
        const std::string refusal = MarginRefusal(used, engraver.engine());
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
    const int pages = engraver.Layout();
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
        QImage image;
        if (printPage) {
            image = engraver.RenderPrintedPage(p, dpi);
        } else {
            image = engrave::PageImage(w, h, dpi);
            engraver.RenderPage(p, image);
        }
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
