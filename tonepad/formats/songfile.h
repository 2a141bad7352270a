// The files the sequence editor reads and writes, and the small helpers its
// readers and writers share.
//
// A song file is read at offsets; a read that cannot give every byte asked
// for fails (a cut file is never decoded from stale bytes). A song file is
// written through a buffer to a temporary file beside the target, which
// replaces the target only when every byte went out; a failed or refused
// write leaves the old file as it was. Both can also work on bytes in memory
// (the fuzz targets, the tests and the benchmarks use that).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomicfile.h"

namespace tonepad {

class SongFileReader {
public:
    SongFileReader() = default;
    ~SongFileReader();
    SongFileReader(const SongFileReader&) = delete;
    SongFileReader& operator=(const SongFileReader&) = delete;

    // Opens a regular file read-only (a folder, a FIFO or a device is not a
    // song file). False when it cannot be opened; then Missing() tells a name
    // that is not there, and OpenError() says why in plain words ("it is a
    // folder, not a file", "Permission denied").
    bool Open(const std::string& path);
    bool Missing() const { return missing_; }
    const std::string& OpenError() const { return openError_; }
    // Reads from bytes in memory instead; they must outlive the reader.
    void OpenBytes(const uint8_t* data, size_t size);
    void Close();

    // Exactly `count` bytes at `offset`, else false (the buffer is then
    // zeroed).
    bool ReadAt(uint64_t offset, void* buffer, size_t count);
    // Up to `count` bytes at `offset`; the number read (the rest zeroed).
    size_t ReadUpTo(uint64_t offset, void* buffer, size_t count);
    uint64_t Size() const { return size_; }

private:
    int fd_ = -1;
    const uint8_t* bytes_ = nullptr;
    uint64_t size_ = 0;
    bool missing_ = false;
    std::string openError_;
};

class SongFileWriter {
public:
    SongFileWriter() = default;
    ~SongFileWriter(); // abandons an uncommitted file
    SongFileWriter(const SongFileWriter&) = delete;
    SongFileWriter& operator=(const SongFileWriter&) = delete;

    // Starts a temporary file beside `path`. False when it cannot be made.
    bool Open(const std::string& path);
    // Collects the bytes in memory instead (Bytes() after Commit).
    void OpenMemory();

    // Appends; the bytes stay pending until a flush.
    void Put(const void* data, size_t size);
    void Put(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }
    void Put8(uint8_t v) { Put(&v, 1); }
    // Writes the pending bytes out when at least `threshold` are pending.
    void FlushOver(size_t threshold);

    // Writes what is pending and puts the file in place of the target.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Abandon();
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    const std::vector<uint8_t>& Bytes() const { return memory_; }

private:
    void flush();

    platform::AtomicFile file_;
    bool toMemory_ = false;
    bool open_ = false;
    bool failed_ = false;
    std::string error_;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> memory_;
};

// Little-endian fields of the RCP family.
inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
        (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The extension of a path: the part after the last dot of its last
// component, or "" when it has none (`hasDot` tells a name ending in a dot
// from one without).
std::string ExtensionOf(std::string_view path, bool* hasDot = nullptr);
// ASCII upper case.
std::string UpperAscii(std::string_view s);

// Copies `text` into a fixed field of `size` bytes padded with `pad`, cut at
// a character boundary (never half a double-byte character).
void PutTextField(uint8_t* field, size_t size, std::string_view text, uint8_t pad);
// A path for a notice text (notices are CP932; paths are native bytes).
std::string PathForNotice(const std::string& path);

// printf-style formatting for notice and status texts.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tonepad
