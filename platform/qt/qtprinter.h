// The printer of the score windows on Qt: whether a printer is installed,
// the page the layouts are made for, and one print job with its device
// context.
//
// With no printer installed, printing goes to a PDF file (the song's path
// with ".pdf" in place of its extension) on A4 paper. A PDF is written to a
// file without a name in its target's folder and put in place of the target
// only when the job has ended well: a failed, abandoned or killed job
// leaves no file and an older PDF as it was. Where the file system has no
// files without names, a hidden temporary file stands in; the next job for
// the same PDF removes one that a killed job left.
#pragma once

#include "platform/qt/pdfdc.h"
#include "platform/qt/qtdc.h"

#include <QPageLayout>

#include <memory>
#include <optional>
#include <string>

class QPrinter;

namespace platform {

// True when the system lists at least one printer. Without a print server
// to ask (no CUPS socket and no CUPS_SERVER) the answer is no at once;
// otherwise the printers are listed once per process. Tests may decide the
// answer instead (nothing: ask the system again).
bool PrinterInstalled();
void SetPrinterInstalledForTest(std::optional<bool> installed);
// False: PDFs are written through the named temporary file that stands in
// where the file system has no files without names (tests).
void SetUnnamedTempFilesForTest(bool allowed);

// The printer the pages are laid out for and printed on: the one the user
// chose last (printer setup), else the default printer. Empty when no
// printer is installed (the PDF stands in).
QString CurrentPrinterName();
void SetCurrentPrinterName(const QString& name);

// The PDF that stands in for the printer: `path` with the extension of its
// file name (from the last dot) replaced by ".pdf", or ".pdf" appended
// when the name has none. Never `path` itself.
std::string PdfPathFor(const std::string& path);

// The page of the PDF stand-in: A4 portrait with 10 mm margins, at 360
// dots per inch: the engine's own layout units, so that every coordinate of
// the page goes into the PDF as a whole number (a PDF is vector graphics;
// its resolution is only the precision of its coordinates).
QPageLayout PdfPageLayout();
constexpr int kPdfResolution = 360;

// Sets up `printer` at high resolution as the default printer, or, with no
// printer installed, as a PDF file at `pdfPath` on the stand-in's page.
void SetupPrinter(QPrinter& printer, const std::string& pdfPath);
// True when `printer` writes a file rather than to a printer.
bool PrintsToFile(const QPrinter& printer);

// A device context that only reports the page size and resolution
// (HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY) of the printer the pages are
// printed on: the default printer, or the PDF stand-in.
std::unique_ptr<DeviceContext> DefaultPrinterMetrics();
// The same for the PDF stand-in's page, printer or none.
std::unique_ptr<DeviceContext> StandInPdfMetrics();

// One print job: Begin opens the first page, NewPage the next, End
// finishes the job (for a PDF: the file is put in place).
class PrintJob {
public:
    PrintJob();
    ~PrintJob(); // abandons a job that was not ended
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // A PDF file at `path` with the page layout and resolution. False (with
    // a readable reason, UTF-8) when the job cannot start.
    bool BeginPdf(const std::string& path, const QString& title, const QPageLayout& layout, int resolution,
                  std::string* error = nullptr);
    // On a printer; a printer that prints to a file writes that PDF
    // through BeginPdf with its page layout.
    bool Begin(QPrinter& printer, std::string* error = nullptr);
    // What the pages are drawn on: a PDF of our own, or the printer.
    DeviceContext* dc() const;
    bool NewPage();
    // False (with a reason) when the job failed; a PDF then stays as it was.
    bool End(std::string* error = nullptr);
    // The PDF written, else empty.
    const std::string& outputFile() const { return target_; }
    int pages() const { return pages_; }

private:
    void abandon();

    QPrinter* printer_ = nullptr;
    int fd_ = -1;          // what the PDF is written to: the temporary file
    bool unnamed_ = false; // the file has no name yet (temp_ is empty)
    std::unique_ptr<PdfDeviceContext> pdf_;
    std::unique_ptr<QtDeviceContext> dc_; // a printer's
    std::string target_;
    std::string temp_; // the temporary file's name, when it has one
    int pages_ = 0;
};

} // namespace platform
