/*
 * Replaces files through a temporary made by mkstemp beside the target. The calls go open, then
 * write or writeAt any number of times, then commit; `fail` and the destructor both go through
 * `abandon`, so after any failure the descriptor is closed and the temporary deleted.
 * WhyNotWritable checks a path ahead of time without creating anything.
 */
#include "atomicfile.h"

#include "folders.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes all of `size` bytes, retrying after interruptions and partial writes.
bool writeAll(int fd, const char* p, size_t size)
{
    // A write may take fewer bytes than asked: 10000 bytes taken as 4096 then 5904 end the loop
    // after two passes.
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes nothing would loop forever, so it is reported as EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A write beyond the file-size limit must fail with EFBIG, not end the program.
void ignoreFileSizeSignal()
{
    // The static initialiser runs once, so the signal is set to be ignored only on the first open.
    static const bool done = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)done;
}

} // namespace

std::string WhyNotReplaceable(const std::string& path)
{
    const char* what = PathKindName(KindOfPath(path));
    return what ? path + " is " + what + ", not a file" : std::string();
}

std::string WhyNotWritable(const std::string& path)
{
    if (std::string why = WhyNotReplaceable(path); !why.empty())
        return why;
    // The folder part keeps its trailing slash, dropped unless it is "/" alone: "/a/b/x" gives
    // "/a/b"; a bare name gives ".".
    std::string folder = FolderOf(path);
    if (folder.empty())
        folder = ".";
    else if (folder.size() > 1)
        folder.pop_back(); // the slash
    const PathKind kind = KindOfPath(folder);
    if (kind == PathKind::Missing)
        return path + ": the folder " + folder + " does not exist";
    if (kind != PathKind::Folder) {
        const char* what = PathKindName(kind); // null for a regular file
        return path + ": " + folder + " is " + (what ? what : "a file") + ", not a folder";
    }
    // Adding an entry to a folder needs both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return path + ": no permission to write in the folder " + folder;
    return {};
}

AtomicFile::~AtomicFile()
{
    abandon();
}

bool AtomicFile::fail(const char* what)
{
    // errno is saved first, since building the message and abandon's close and unlink may change
    // it.
    int e = errno;
    error_ = std::string(what) + " " + (temp_.empty() ? target_ : temp_) + ": " + std::strerror(e);
    abandon();
    return false;
}

bool AtomicFile::open(const std::string& target)
{
    abandon();
    ignoreFileSizeSignal();
    target_ = target;
    error_.clear();
    size_ = 0;
    // A rename would put the file in the place of whatever stands there
    // (a FIFO, a device node), or fail only after everything was written.
    if (std::string why = WhyNotReplaceable(target); !why.empty()) {
        error_ = "cannot replace " + why;
        return false;
    }
    // mkstemp replaces the six X characters in place, so temp_ holds the real name; being in the
    // target's folder, the rename stays on one file system.
    std::string pattern = target + ".tmpXXXXXX";
    temp_ = pattern;
    int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        temp_.clear();
        return fail("cannot create a temporary file for");
    }
    fd_ = fd;
    // The new file keeps the permissions of the one it replaces.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0)
        ::fchmod(fd_, st.st_mode & 07777);
    else {
        // The umask can only be read by setting it, so it is put back at once.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool AtomicFile::write(const void* data, size_t size)
{
    if (fd_ < 0) {
        error_ = "write to a file that is not open";
        return false;
    }
    // The offset is moved to the end each time because writeAt may have left it elsewhere.
    if (::lseek(fd_, 0, SEEK_END) < 0 || !writeAll(fd_, static_cast<const char*>(data), size))
        return fail("cannot write");
    size_ += static_cast<long long>(size);
    return true;
}

bool AtomicFile::writeAt(long long offset, const void* data, size_t size)
{
    if (fd_ < 0) {
        error_ = "write to a file that is not open";
        return false;
    }
    if (offset < 0 || ::lseek(fd_, offset, SEEK_SET) < 0 ||
        !writeAll(fd_, static_cast<const char*>(data), size))
        return fail("cannot write");
    // size_ keeps the highest end written; rewriting earlier bytes leaves it unchanged.
    if (offset + static_cast<long long>(size) > size_)
        size_ = offset + static_cast<long long>(size);
    return true;
}

bool AtomicFile::commit()
{
    if (fd_ < 0) {
        if (error_.empty())
            error_ = "nothing to commit";
        return false;
    }
    // EINVAL and EROFS mean the descriptor cannot be synced, which is not taken as a failure.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return fail("cannot flush");
    // fd_ is cleared before close so that no later abandon closes the descriptor again.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        fd_ = -1;
        int e = errno;
        ::unlink(temp_.c_str());
        errno = e;
        error_ = std::string("cannot close ") + temp_ + ": " + std::strerror(e);
        temp_.clear();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int e = errno;
        ::unlink(temp_.c_str());
        error_ = std::string("cannot replace ") + target_ + ": " + std::strerror(e);
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void AtomicFile::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error)
{
    AtomicFile f;
    // Each step runs only after the one before succeeded; an uncommitted file is abandoned when
    // `f` is destroyed.
    bool ok = f.open(path) && f.write(data) && f.commit();
    if (!ok && error)
        *error = f.error();
    return ok;
}

} // namespace platform
