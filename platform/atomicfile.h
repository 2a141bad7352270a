// Replacing a file whole: the new contents go to a temporary file in the
// target's folder, which is renamed over the target only when every byte was
// written. A failed write leaves the old file as it was. Only a free name or
// a regular file (or a link to one) is ever replaced: a folder, a FIFO, a
// device or a socket at the target's name stays as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Empty when `path` may be replaced by a file: nothing is there, or a
// regular file (or a link to one). Else why not, in English for the
// messages ("x is a folder, not a file"). Found without opening anything.
std::string WhyNotReplaceable(const std::string& path);
// Empty when a new file can be put at `path`: it may be replaced, and its
// folder exists and may be written in. Else why not, in English ("x is a
// folder, not a file", "x: the folder /a/b does not exist", "x: no
// permission to write in the folder /a").
std::string WhyNotWritable(const std::string& path);

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile(); // abandons an uncommitted write
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `target`. False on failure (see
    // error()), also when the target is not replaceable (WhyNotReplaceable).
    bool open(const std::string& target);
    // Writes at the current end. False on failure; the file is then abandoned.
    bool write(const void* data, size_t size);
    bool write(std::string_view s) { return write(s.data(), s.size()); }
    // Writes at an absolute offset of the temporary file (for length fields
    // filled in afterwards). False on failure.
    bool writeAt(long long offset, const void* data, size_t size);
    // Flushes, closes and renames over the target. False on failure, in
    // which case the target is untouched.
    bool commit();
    // Deletes the temporary file; the target is untouched.
    void abandon();

    bool isOpen() const { return fd_ >= 0; }
    long long size() const { return size_; }
    const std::string& error() const { return error_; }
    const std::string& tempPath() const { return temp_; }

private:
    bool fail(const char* what);

    int fd_ = -1;
    long long size_ = 0;
    std::string target_;
    std::string temp_;
    std::string error_;
};

// Replaces `path` with `data` through an AtomicFile. On failure returns false
// and, when `error` is given, a readable reason.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);

} // namespace platform
