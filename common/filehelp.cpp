/*
 * Wraps the POSIX open, read, write and lseek calls so that interrupted calls are retried, short
 * reads and writes count as failures, and every error comes back as -1 or null instead of an
 * errno-bearing result. OpenFileRead is the gate for every read by path: ReadFileAt, FileSize and
 * ReadWholeFile all open through it, so none of them blocks on a FIFO or reads a device. ReadAt
 * builds on ReadAtUpTo, which builds on SeekFile. ReadFileAt and WriteFileAt open, do one
 * operation and close, and turn a failed close into a failure.
 */
#include "filehelp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

void* AllocZeroed(size_t size)
{
    // A zero size still asks calloc for one byte, so a null result always means the allocation
    // failed, never that nothing was asked for.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void FreeBlock(void* block)
{
    std::free(block);
}

int OpenFileRead(const char* path)
{
    if (!path)
        return -1;
    // Opened without waiting: a FIFO would wait for a writer for ever. Only
    // a regular file is read; the handle reads as usual afterwards.
    int fd;
    // An open interrupted by a signal (EINTR) is retried; any other failure ends at once.
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    // Only a regular file passes, and O_NONBLOCK is then cleared so later reads wait for data as
    // usual. Every rejection closes the handle and sets errno to EINVAL, including the case where
    // open itself succeeded.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

int OpenOrCreateFile(const char* path)
{
    if (!path)
        return -1;
    int fd;
    do
        fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -1 : fd;
}

int CloseFile(int handle)
{
    if (handle < 0)
        return -1;
    return ::close(handle) == 0 ? 0 : -1;
}

int SeekFile(int handle, long long offset)
{
    if (handle < 0 || offset < 0)
        return -1;
    off_t r = ::lseek(handle, static_cast<off_t>(offset), SEEK_SET);
    // lseek returns the offset it reached, or -1, so anything but the requested offset is a
    // failure.
    return r == static_cast<off_t>(offset) ? 0 : -1;
}

long long ReadAtUpTo(int handle, long long offset, void* buffer, size_t count)
{
    // On a failed seek the whole buffer is zeroed, so a caller never reads stale bytes from it.
    if (SeekFile(handle, offset) != 0) {
        if (buffer)
            std::memset(buffer, 0, count);
        return -1;
    }
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::memset(p + done, 0, count - done);
            return -1;
        }
        // A read of 0 bytes is the end of the file. For example, asking 100 bytes where 40 remain
        // returns 40 and zeroes bytes 40 to 99.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done < count)
        std::memset(p + done, 0, count - done);
    return static_cast<long long>(done);
}

int ReadAt(int handle, long long offset, void* buffer, size_t count)
{
    long long n = ReadAtUpTo(handle, offset, buffer, count);
    // Any count short of the request is a failure: 40 of 100 bytes gives -1, not 40.
    return (n >= 0 && static_cast<size_t>(n) == count) ? 0 : -1;
}

int WriteAt(int handle, long long offset, const void* buffer, size_t count)
{
    if (handle < 0)
        return -1;
    // Offset -1 moves to the current end of the file before writing, which is how WriteFileAt
    // appends.
    if (offset == -1) {
        if (::lseek(handle, 0, SEEK_END) < 0)
            return -1;
    } else if (SeekFile(handle, offset) != 0) {
        return -1;
    }
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A write that takes no bytes for a nonzero request is a failure; otherwise the loop would
        // spin for ever.
        if (n == 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int ReadFileAt(const char* path, long long offset, void* buffer, size_t count)
{
    int h = OpenFileRead(path);
    if (h < 0)
        return -1;
    int r = ReadAt(h, offset, buffer, count);
    // A failed close turns an otherwise successful read into -1.
    if (CloseFile(h) != 0)
        r = -1;
    return r;
}

int WriteFileAt(const char* path, long long offset, const void* buffer, size_t count)
{
    int h = OpenOrCreateFile(path);
    if (h < 0)
        return -1;
    int r = WriteAt(h, offset, buffer, count);
    if (CloseFile(h) != 0)
        r = -1;
    return r;
}

long long FileSize(const char* path)
{
    int h = OpenFileRead(path);
    if (h < 0)
        return -1;
    off_t end = ::lseek(h, 0, SEEK_END);
    // The size is the offset lseek reaches at the end; a failed close is ignored here.
    CloseFile(h);
    return end < 0 ? -1 : static_cast<long long>(end);
}

char* ReadWholeFile(const char* path, size_t* size)
{
    if (size)
        *size = 0;
    int h = OpenFileRead(path);
    if (h < 0)
        return nullptr;
    off_t end = ::lseek(h, 0, SEEK_END);
    // Rejects lseek failure and empty files (end 0), and anything over kMaxWholeFile.
    if (end <= 0 || end > kMaxWholeFile) {
        CloseFile(h);
        return nullptr;
    }
    size_t n = static_cast<size_t>(end);
    // One byte more than the file holds, for the terminating NUL.
    char* buf = static_cast<char*>(AllocZeroed(n + 1));
    if (!buf) {
        CloseFile(h);
        return nullptr;
    }
    if (ReadAt(h, 0, buf, n) != 0) {
        FreeBlock(buf);
        CloseFile(h);
        return nullptr;
    }
    CloseFile(h);
    buf[n] = 0;
    if (size)
        *size = n;
    return buf;
}

int ReplaceExtension(char* path, const char* ext)
{
    if (!path || !ext)
        return -1;
    size_t len = std::strlen(path);
    if (len < 3 || std::strlen(ext) < 3)
        return -1;
    // Exactly three bytes are copied and no dot is looked for: "song.mid" with "rcp" gives
    // "song.rcp", and an extension of four or more characters gives only its first three.
    std::memcpy(path + len - 3, ext, 3);
    return static_cast<int>(len);
}

std::string ReplaceExtension(const std::string& path, const char* ext)
{
    std::string out = path;
    // When the rule fails the copy comes back unchanged, with no error.
    if (out.size() >= 3 && ext && std::strlen(ext) >= 3)
        out.replace(out.size() - 3, 3, ext, 3);
    return out;
}

} // namespace common
