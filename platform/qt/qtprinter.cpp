#include "qtprinter.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::optional<bool> g_forced;
std::optional<bool> g_asked;

QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

// A device context with a device's metrics and no painter: it draws nothing.
class MetricsOnly : public QtDeviceContext {
public:
    explicit MetricsOnly(QPaintDevice* device) : QtDeviceContext(nullptr, device) {}
};

} // namespace

bool PrinterInstalled()
{
    if (g_forced)
        return *g_forced;
    if (!g_asked)
        g_asked = !QPrinterInfo::availablePrinterNames().isEmpty();
    return *g_asked;
}

void SetPrinterInstalledForTest(std::optional<bool> installed)
{
    g_forced = installed;
    g_asked.reset();
}

std::string PdfPathFor(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    std::string stem = (dot != std::string::npos && dot > nameStart) ? path.substr(0, dot) : path;
    std::string pdf = stem + ".pdf";
    if (pdf == path)
        pdf = path + ".pdf";
    return pdf;
}

void SetupPrinter(QPrinter& printer, const std::string& pdfPath)
{
    if (PrinterInstalled()) {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
            if (!all.isEmpty())
                info = all.first();
        }
        if (!info.isNull()) {
            printer.setPrinterName(info.printerName());
            printer.setOutputFormat(QPrinter::NativeFormat);
            return;
        }
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setOutputFileName(fromNative(pdfPath));
}

bool PrintsToPdf(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

std::unique_ptr<DeviceContext> PrinterMetrics(QPrinter& printer)
{
    return std::make_unique<MetricsOnly>(&printer);
}

// ---------------------------------------------------------------------------
// PrintJob

PrintJob::~PrintJob()
{
    abandon();
}

void PrintJob::abandon()
{
    if (dc_) {
        if (printer_)
            printer_->abort();
        dc_->End();
        dc_.reset();
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    if (printer_ && !target_.empty())
        printer_->setOutputFileName(fromNative(target_));
    printer_ = nullptr;
}

bool PrintJob::Begin(QPrinter& printer, std::string* error)
{
    abandon();
    printer_ = &printer;
    pages_ = 0;
    target_.clear();
    if (PrintsToPdf(printer)) {
        target_ = QFile::encodeName(printer.outputFileName()).toStdString();
        if (target_.empty()) {
            if (error)
                *error = "no file to print to";
            printer_ = nullptr;
            return false;
        }
        // The job writes a temporary file beside the target.
        const size_t slash = target_.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
        std::string pattern = folder + "." + name + ".XXXXXX.pdf";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        int fd = ::mkstemps(buf.data(), 4);
        if (fd < 0) {
            if (error)
                *error = target_ + ": " + std::strerror(errno);
            printer_ = nullptr;
            target_.clear();
            return false;
        }
        ::close(fd);
        temp_ = buf.data();
        printer.setOutputFileName(fromNative(temp_));
    }
    dc_ = QtDeviceContext::ForPrinter(printer);
    if (!dc_) {
        if (error)
            *error = target_.empty() ? "the printer could not start the job" : target_ + ": the file could not be written";
        abandon();
        return false;
    }
    pages_ = 1;
    return true;
}

bool PrintJob::NewPage()
{
    if (!dc_ || !dc_->NewPage())
        return false;
    ++pages_;
    return true;
}

bool PrintJob::End(std::string* error)
{
    if (!dc_) {
        if (error)
            *error = "no print job";
        return false;
    }
    bool ok = dc_->End();
    dc_.reset();
    if (temp_.empty()) {
        printer_ = nullptr;
        if (!ok && error)
            *error = "the printer reported a failure";
        return ok;
    }
    struct stat st {};
    if (ok && (::stat(temp_.c_str(), &st) != 0 || st.st_size == 0))
        ok = false;
    if (ok) {
        // The temporary file was made private; the PDF gets the usual rights.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp_.c_str(), 0666 & ~mask);
        if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
            if (error)
                *error = target_ + ": " + std::strerror(errno);
            ok = false;
        } else {
            temp_.clear();
        }
    } else if (error) {
        *error = target_ + ": the file could not be written";
    }
    abandon();
    return ok;
}

} // namespace platform
