// A PDF print job that stops half-way: it writes a few pages to the PDF
// named by its first argument, says "ready" on standard output and waits to
// be killed. With a second argument "named" it writes through the named
// temporary file that stands in where no file can be without a name.
#include "platform/qt/qtprinter.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: pdfjob_helper PDF [named]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[2], "named") == 0)
        platform::SetUnnamedTempFilesForTest(false);
    platform::PrintJob job;
    std::string error;
    if (!job.BeginPdf(argv[1], QStringLiteral("half"), platform::PdfPageLayout(), platform::kPdfResolution, &error)) {
        std::fprintf(stderr, "pdfjob_helper: %s\n", error.c_str());
        return 1;
    }
    for (int page = 0; page < 3; ++page) {
        for (int y = 0; y < 2000; y += 10) {
            job.dc()->MoveTo(0, y);
            job.dc()->LineTo(2000, y + page);
        }
        job.NewPage(); // the page just drawn goes to the file
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
