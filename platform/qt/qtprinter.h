// The printer of the score windows on Qt: whether a printer is installed,
// the printer a layout is made for, and one print job with its device
// context.
//
// With no printer installed, printing goes to a PDF file (the song's path
// with ".pdf" in place of its extension, A4); the PDF is written to a
// temporary file beside it and renamed over it only when the job has ended
// well, so a failed job leaves an older PDF as it was.
#pragma once

#include "platform/qt/qtdc.h"

#include <memory>
#include <optional>
#include <string>

class QPrinter;

namespace platform {

// True when the system lists at least one printer. Asked once per process;
// tests may decide the answer instead (nothing: ask the system again).
bool PrinterInstalled();
void SetPrinterInstalledForTest(std::optional<bool> installed);

// The PDF that stands in for the printer: `path` with the extension of its
// file name (from the last dot) replaced by ".pdf", or ".pdf" appended
// when the name has none. Never `path` itself.
std::string PdfPathFor(const std::string& path);

// Sets up `printer` at high resolution as the default printer, or, with no
// printer installed, as a PDF file at `pdfPath` on A4 paper.
void SetupPrinter(QPrinter& printer, const std::string& pdfPath);
// True when `printer` writes a PDF file rather than to a printer.
bool PrintsToPdf(const QPrinter& printer);

// A device context that only reports a printer's page size and resolution
// (HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY) without starting a job.
std::unique_ptr<DeviceContext> PrinterMetrics(QPrinter& printer);

// One print job: Begin opens the first page, NewPage the next, End
// finishes the job (for a PDF: the file is put in place).
class PrintJob {
public:
    PrintJob() = default;
    ~PrintJob(); // abandons a job that was not ended
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // False (with a readable reason, UTF-8) when the job cannot start.
    bool Begin(QPrinter& printer, std::string* error = nullptr);
    QtDeviceContext* dc() const { return dc_.get(); }
    bool NewPage();
    // False (with a reason) when the job failed; a PDF then stays as it was.
    bool End(std::string* error = nullptr);
    // The file written (PDF jobs), else empty.
    const std::string& outputFile() const { return target_; }
    int pages() const { return pages_; }

private:
    void abandon();

    QPrinter* printer_ = nullptr;
    std::unique_ptr<QtDeviceContext> dc_;
    std::string target_;
    std::string temp_;
    int pages_ = 0;
};

} // namespace platform
