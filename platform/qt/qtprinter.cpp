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
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace platform {

namespace {

std::optional<bool> g_forced;
std::optional<bool> g_asked;
QString g_chosen; // the printer the user chose, empty: the default
bool g_unnamedTemps = true; // false: tests take the named fallback

// While a PDF's pages are compressed on this thread (see deflateInit_ below).
thread_local bool t_compressingPdf = false;

class CompressingPdf {
public:
    CompressingPdf() : was_(t_compressingPdf) { t_compressingPdf = true; }
    ~CompressingPdf() { t_compressingPdf = was_; }
    CompressingPdf(const CompressingPdf&) = delete;
    CompressingPdf& operator=(const CompressingPdf&) = delete;

private:
    bool was_;
};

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

// The temporary files of a PDF being written, where the folder's file
// system cannot hold a file without a name: ".<name>.XXXXXX.pdf" beside the
// target.
struct TempPattern {
    std::string folder; // "" or ending in '/'
    std::string prefix; // ".<name>."
    static constexpr const char* kSuffix = ".pdf";
};

TempPattern tempPatternFor(const std::string& target)
{
    const size_t slash = target.rfind('/');
    TempPattern p;
    p.folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    p.prefix = "." + (slash == std::string::npos ? target : target.substr(slash + 1)) + ".";
    return p;
}

bool matchesTemp(const TempPattern& p, const char* entry)
{
    const std::string name = entry;
    const size_t suffix = std::strlen(TempPattern::kSuffix);
    return name.size() == p.prefix.size() + 6 + suffix && name.compare(0, p.prefix.size(), p.prefix) == 0 &&
           name.compare(name.size() - suffix, suffix, TempPattern::kSuffix) == 0;
}

// Removes the temporary files a job for the same target left when it was
// killed. A job holds a lock on its temporary file while it runs, so a
// file whose lock can be taken has no writer any more.
void removeAbandonedTemps(const TempPattern& p)
{
    DIR* dir = ::opendir(p.folder.empty() ? "." : p.folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!matchesTemp(p, entry->d_name))
            continue;
        const std::string path = p.folder + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// A file without a name in `folder`: a killed job leaves nothing behind.
// -1 with errno when the folder's file system cannot make one (or the
// kernel does not know the flag) or for any other failure.
int openUnnamed(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    return fd;
}

bool unnamedUnsupported(int error)
{
    // EISDIR: a kernel without the flag opened the folder itself.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file `fd` a fresh temporary name of pattern `p`; the
// name, else empty with errno.
std::string nameUnnamed(int fd, const TempPattern& p)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = p.folder + p.prefix;
        for (int i = 0; i < 6; ++i)
            name += kChars[random() % (sizeof kChars - 1)];
        name += TempPattern::kSuffix;
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace

void SetUnnamedTempFilesForTest(bool allowed)
{
    g_unnamedTemps = allowed;
}

namespace {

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
    return StandInPdfMetrics();
}

std::unique_ptr<DeviceContext> StandInPdfMetrics()
{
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

DeviceContext* PrintJob::dc() const
{
    if (pdf_)
        return pdf_.get();
    return dc_.get();
}

void PrintJob::abandon()
{
    if (dc_) {
        if (printer_)
            printer_->abort();
        dc_->End();
        dc_.reset();
    }
    pdf_.reset();
    if (fd_ >= 0) {
        ::close(fd_); // an unnamed file is gone with its descriptor
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    unnamed_ = false;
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
    auto fail = [&](const std::string& why) {
        if (error)
            *error = target_ + ": " + why;
        abandon();
        target_.clear();
        return false;
    };
    // The PDF is written to a file without a name in the target's folder and
    // named only when it is complete: a job that is killed (a long print
    // may be) leaves nothing, where a named temporary file would stay
    // behind as large as the job had got. Where the file system cannot do
    // that, a named temporary file stands in, locked while the job runs;
    // the next job for the same PDF removes one whose job has gone.
    const TempPattern pattern = tempPatternFor(target_);
    removeAbandonedTemps(pattern);
    int fd = g_unnamedTemps ? openUnnamed(pattern.folder) : -1;
    if (fd >= 0) {
        unnamed_ = true;
    } else if (g_unnamedTemps && !unnamedUnsupported(errno)) {
        return fail(std::strerror(errno));
    } else {
        std::string name = pattern.folder + pattern.prefix + "XXXXXX" + TempPattern::kSuffix;
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        fd = ::mkostemps(buf.data(), static_cast<int>(std::strlen(TempPattern::kSuffix)), O_CLOEXEC);
        if (fd < 0)
            return fail(std::strerror(errno));
        temp_ = buf.data();
    }
    // The lock tells a later job that this file is being written.
    ::flock(fd, LOCK_EX | LOCK_NB);
    fd_ = fd;
    // The pages are written through the descriptor: a file name that is
    // not UTF-8 stays as it is.
    pdf_ = std::make_unique<PdfDeviceContext>(fd_, layout, resolution > 0 ? resolution : kPdfResolution,
                                              title.toStdString(), "SCORVEX");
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
    if (pdf_) {
        if (!pdf_->NewPage())
            return false;
        ++pages_;
        return true;
    }
    const CompressingPdf fast; // the page ended is compressed now
    if (!dc_ || !dc_->NewPage())
        return false;
    ++pages_;
    return true;
}

bool PrintJob::End(std::string* error)
{
    if (!dc_ && !pdf_) {
        if (error)
            *error = "no print job";
        return false;
    }
    if (!pdf_) {
        bool ok = false;
        {
            const CompressingPdf fast; // the last page is compressed now
            ok = dc_->End();
            dc_.reset();
        }
        printer_ = nullptr;
        if (!ok && error)
            *error = "the printer reported a failure";
        return ok;
    }
    std::string why;
    bool ok = pdf_->End(&why);
    pdf_.reset();
    const int fd = fd_;
    struct stat st {};
    if (ok && (::fstat(fd, &st) != 0 || st.st_size == 0))
        ok = false, why = "the file could not be written";
    if (!ok) {
        if (error)
            *error = target_ + ": " + (why.empty() ? std::string("the file could not be written") : why);
        abandon();
        return false;
    }
    // The temporary file was made private; the PDF gets the usual rights.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (unnamed_) {
        // A name can only be given to a file that has none where there is
        // none yet: a temporary one, renamed over the target below.
        temp_ = nameUnnamed(fd, tempPatternFor(target_));
        if (temp_.empty()) {
            if (error)
                *error = target_ + ": " + std::strerror(errno);
            abandon();
            return false;
        }
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        if (error)
            *error = target_ + ": " + std::strerror(errno);
        ok = false;
    } else {
        temp_.clear();
    }
    abandon();
    return ok;
}

} // namespace platform

// Qt's PDF writer compresses every page's drawing at zlib's default level
// and offers no setting: a fifth of a long score's print went to zlib. Its
// pages are compressed at the fastest level instead (the same drawing, the
// file about a fifth larger). Qt starts
// that compression with deflateInit_, which this definition stands in for
// in the program; any other compression in the program, and the pages' own
// outside a print job, keeps the level asked for: this is zlib's own
// deflateInit_, word for word, with only the level changed.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    if (platform::t_compressingPdf)
        level = Z_BEST_SPEED;
    constexpr int kDefaultMemLevel = 8; // zlib's DEF_MEM_LEVEL
    return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, kDefaultMemLevel, Z_DEFAULT_STRATEGY, version,
                         streamSize);
}
