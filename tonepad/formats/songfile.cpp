/*
 * Reads a song file at offsets, from an open file descriptor or from bytes the caller keeps, and
 * zero-fills whatever it cannot supply so callers never decode stale bytes. Writes by collecting
 * bytes in a pending buffer that a flush moves either into a memory vector or out through the
 * atomic file; once a write fails, later puts and flushes do nothing. A writer is used in order:
 * Open or OpenMemory, then Put and FlushOver, then Commit or Abandon. The helpers cut and pad text
 * fields and format notice texts.
 */
#include "tonepad/formats/songfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cp932.h"

namespace tonepad {

// ---------------------------------------------------------------- reader

SongFileReader::~SongFileReader()
{
    Close();
}

bool SongFileReader::Open(const std::string& path)
{
    // Close first drops any earlier descriptor or byte source, and the error state is reset so an
    // earlier failure does not linger.
    Close();
    missing_ = false;
    openError_.clear();
    int fd;
    // Not blocking: a FIFO named like a song must not hang the open.
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only ENOENT counts as missing; an error such as EACCES leaves missing_ false but still
        // fills openError_.
        missing_ = errno == ENOENT;
        openError_ = std::strerror(errno);
        return false;
    }
    // The type is tested on the descriptor just opened, so it is the type of the object actually
    // opened, not of whatever the path names later.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        openError_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            openError_ = "it is a folder, not a file";
        else if (S_ISFIFO(st.st_mode))
            openError_ = "it is a FIFO, not a regular file";
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
            openError_ = "it is a device, not a regular file";
        else
            openError_ = "it is not a regular file";
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // The size is fixed here: ReadUpTo gives nothing at or past it, even if the file grows later.
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

void SongFileReader::OpenBytes(const uint8_t* data, size_t size)
{
    Close();
    bytes_ = data;
    // A null pointer gets size 0, so ReadUpTo never copies from it.
    size_ = data ? size : 0;
}

void SongFileReader::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    bytes_ = nullptr;
    size_ = 0;
}

size_t SongFileReader::ReadUpTo(uint64_t offset, void* buffer, size_t count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    if (count == 0)
        return 0;
    if (offset < size_) {
        // The read is clamped to the bytes before size_: with size 100, offset 90 and count 20,
        // want is 10 and the other 10 bytes are zeroed below.
        size_t want = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        if (bytes_) {
            std::memcpy(out, bytes_ + offset, want);
            got = want;
        } else if (fd_ >= 0) {
            while (got < want) {
                // pread may return fewer bytes than asked, so the loop goes on from where it
                // stopped; EINTR is retried, while 0 (the file shrank) or an error ends the read
                // short.
                ssize_t n = ::pread(fd_, out + got, want - got, static_cast<off_t>(offset + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
        }
    }
    if (got < count)
        std::memset(out + got, 0, count - got);
    return got;
}

bool SongFileReader::ReadAt(uint64_t offset, void* buffer, size_t count)
{
    // On a short read the whole buffer is zeroed, so the caller cannot use the partial bytes.
    if (ReadUpTo(offset, buffer, count) == count)
        return true;
    std::memset(buffer, 0, count);
    return false;
}

// ---------------------------------------------------------------- writer

SongFileWriter::~SongFileWriter()
{
    Abandon();
}

bool SongFileWriter::Open(const std::string& path)
{
    // Any temporary file left unfinished by an earlier Open is dropped first.
    Abandon();
    toMemory_ = false;
    failed_ = false;
    error_.clear();
    pending_.clear();
    if (!file_.open(path)) {
        error_ = file_.error();
        return false;
    }
    open_ = true;
    return true;
}

void SongFileWriter::OpenMemory()
{
    Abandon();
    toMemory_ = true;
    open_ = true;
    failed_ = false;
    error_.clear();
    pending_.clear();
    memory_.clear();
}

void SongFileWriter::Put(const void* data, size_t size)
{
    // A Put before an open or after a failure is dropped silently; the caller learns of it from
    // Failed() or Commit().
    if (!open_ || failed_ || size == 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    pending_.insert(pending_.end(), p, p + size);
}

void SongFileWriter::flush()
{
    if (!open_ || failed_ || pending_.empty())
        return;
    if (toMemory_) {
        memory_.insert(memory_.end(), pending_.begin(), pending_.end());
    } else if (!file_.write(pending_.data(), pending_.size())) {
        failed_ = true;
        error_ = file_.error();
        return;
    }
    pending_.clear();
}

// With threshold 4096, 3000 bytes pending and a Put of 2000, the next FlushOver finds 5000 and
// writes them out, which bounds the memory used.
void SongFileWriter::FlushOver(size_t threshold)
{
    if (pending_.size() >= threshold)
        flush();
}

bool SongFileWriter::Commit()
{
    if (!open_)
        return false;
    flush();
    // A failed write abandons the temporary file, so the target is not replaced.
    if (failed_) {
        Abandon();
        return false;
    }
    // open_ is cleared before the file commit, so a later Abandon, including the one in the
    // destructor, no longer touches file_.
    open_ = false;
    if (toMemory_)
        return true;
    if (!file_.commit()) {
        failed_ = true;
        error_ = file_.error();
        return false;
    }
    return true;
}

void SongFileWriter::Abandon()
{
    // Only a file-backed writer has a temporary file to drop; memory_ is left as it is.
    if (open_ && !toMemory_)
        file_.abandon();
    open_ = false;
    pending_.clear();
}

// ---------------------------------------------------------------- helpers

std::string ExtensionOf(std::string_view path, bool* hasDot)
{
    // Only '/' separates components: "a.b/song" gives "" with hasDot false, "song." gives "" with
    // hasDot true, and "x.tar.rcp" gives "rcp".
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (hasDot)
        *hasDot = dot != std::string_view::npos;
    if (dot == std::string_view::npos)
        return std::string();
    return std::string(name.substr(dot + 1));
}

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    // Only a to z change; bytes of 0x80 and above, such as CP932 bytes, stay as they are.
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void PutTextField(uint8_t* field, size_t size, std::string_view text, uint8_t pad)
{
    size_t n = platform::Cp932CutLength(text, size);
    if (n > 0)
        std::memcpy(field, text.data(), n);
    // The padding covers size - n bytes, so the cut length must never exceed size.
    std::memset(field + n, pad, size - n);
}

std::string PathForNotice(const std::string& path)
{
    return platform::Utf8ToCp932(path);
}

std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // A text of 1024 bytes or more is formatted a second time into a string of n + 1 bytes;
    // va_start is called again because the first pass used up args.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    // The resize drops the terminator that vsnprintf needed room for.
    big.resize(static_cast<size_t>(n));
    return big;
}

} // namespace tonepad
