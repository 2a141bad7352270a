#include "qtprinter.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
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
QString g_chosen; // the printer the user chose, empty: the default

QString fromNative(const std::string& s)
{
    return QFile::decodeName(QByteArray::fromStdString(s));
}

std::string toNative(const QString& s)
{
    return QFile::encodeName(s).toStdString();
}

// A device context with a device's metrics and no painter: it draws nothing.
class MetricsOnly : public QtDeviceContext {
public:
    // Keeps the device alive as long as the context.
    MetricsOnly(std::unique_ptr<QPrinter> printer, std::unique_ptr<QPdfWriter> writer, QPaintDevice* device)
        : QtDeviceContext(nullptr, device), printer_(std::move(printer)), writer_(std::move(writer))
    {
    }

private:
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPdfWriter> writer_;
};

bool printServerReachable()
{
    const char* server = std::getenv("CUPS_SERVER");
    if (server && *server)
        return true;
    struct stat st {};
    for (const char* socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"})
        if (::stat(socket, &st) == 0)
            return true;
    return false;
}

} // namespace

bool PrinterInstalled()
{
    if (g_forced)
        return *g_forced;
    if (!g_asked)
        g_asked = printServerReachable() && !QPrinterInfo::availablePrinterNames().isEmpty();
    return *g_asked;
}

void SetPrinterInstalledForTest(std::optional<bool> installed)
{
    g_forced = installed;
    g_asked.reset();
}

QString CurrentPrinterName()
{
    if (!PrinterInstalled())
        return {};
    QPrinter printer(QPrinter::ScreenResolution);
    SetupPrinter(printer, "metrics.pdf");
    return PrintsToFile(printer) ? QString() : printer.printerName();
}

void SetCurrentPrinterName(const QString& name)
{
    g_chosen = name;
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

QPageLayout PdfPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

void SetupPrinter(QPrinter& printer, const std::string& pdfPath)
{
    if (PrinterInstalled()) {
        QPrinterInfo info = g_chosen.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(g_chosen);
        if (info.isNull())
            info = QPrinterInfo::defaultPrinter();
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
    printer.setPageLayout(PdfPageLayout());
    printer.setOutputFileName(fromNative(pdfPath));
}

bool PrintsToFile(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
}

std::unique_ptr<DeviceContext> DefaultPrinterMetrics()
{
    if (PrinterInstalled()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetupPrinter(*printer, "metrics.pdf");
        if (!PrintsToFile(*printer)) {
            QPrinter* device = printer.get();
            return std::make_unique<MetricsOnly>(std::move(printer), nullptr, device);
        }
    }
    auto writer = std::make_unique<QPdfWriter>(QString());
    writer->setResolution(kPdfResolution);
    writer->setPageLayout(PdfPageLayout());
    QPdfWriter* device = writer.get();
    return std::make_unique<MetricsOnly>(nullptr, std::move(writer), device);
}

// ---------------------------------------------------------------------------
// PrintJob

PrintJob::PrintJob() = default;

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
    writer_.reset();
    file_.reset();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    printer_ = nullptr;
}

bool PrintJob::BeginPdf(const std::string& path, const QString& title, const QPageLayout& layout, int resolution,
                        std::string* error)
{
    abandon();
    pages_ = 0;
    target_ = path;
    if (target_.empty()) {
        if (error)
            *error = "no file to print to";
        return false;
    }
    // The job writes a temporary file beside the target.
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX.pdf";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemps(buf.data(), 4);
    if (fd < 0) {
        if (error)
            *error = target_ + ": " + std::strerror(errno);
        target_.clear();
        return false;
    }
    temp_ = buf.data();
    // The writer writes through the descriptor: a file name that is not
    // UTF-8 would not survive Qt's conversion of names.
    file_ = std::make_unique<QFile>();
    if (!file_->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = target_ + ": the file could not be written";
        abandon();
        target_.clear();
        return false;
    }
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setResolution(resolution > 0 ? resolution : kPdfResolution);
    writer_->setPageLayout(layout);
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("SCORVEX"));
    dc_ = QtDeviceContext::ForPagedDevice(*writer_);
    if (!dc_) {
        if (error)
            *error = target_ + ": the file could not be written";
        abandon();
        target_.clear();
        return false;
    }
    pages_ = 1;
    return true;
}

bool PrintJob::Begin(QPrinter& printer, std::string* error)
{
    if (PrintsToFile(printer))
        return BeginPdf(toNative(printer.outputFileName()), printer.docName(), printer.pageLayout(),
                        printer.resolution(), error);
    abandon();
    pages_ = 0;
    target_.clear();
    printer_ = &printer;
    dc_ = QtDeviceContext::ForPrinter(printer);
    if (!dc_) {
        if (error)
            *error = "the printer could not start the job";
        printer_ = nullptr;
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
    writer_.reset(); // the PDF is complete once its writer is gone
    if (file_) {
        if (!file_->flush() || file_->error() != QFileDevice::NoError)
            ok = false;
        file_->close();
        file_.reset();
    }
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
