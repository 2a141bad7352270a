// Whole-file and allocation helpers carried by the program and by the
// sequence editor library. A file handle is a small integer, -1 = invalid.
// None of them shows anything: they return -1 or null and the caller decides
// what the user sees.
//
// Unlike the platform calls they stand on, short reads and short writes are
// failures: ReadAt returns -1 when fewer bytes than asked were there (the
// unread tail of the buffer is zeroed), and WriteAt writes everything or
// returns -1. ReadAtUpTo serves readers that move through a file in windows
// and expect the last window to be short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

// Largest file ReadWholeFile takes whole.
constexpr long long kMaxWholeFile = 1LL << 30;

void* AllocZeroed(size_t size);
void FreeBlock(void* block);

// Opens a regular file for reading; anything else (a folder, a FIFO, a
// device) gives -1 at once, without waiting for a writer.
int OpenFileRead(const char* path);
// Opens for reading and writing, creating the file when missing. An existing
// file keeps its contents and length.
int OpenOrCreateFile(const char* path);
int CloseFile(int handle); // 0, or -1 when closing failed

// Moves to the absolute offset: 0 when reached, else -1.
int SeekFile(int handle, long long offset);
// Reads exactly `count` bytes at `offset`: 0 on success, -1 on any failure
// or short read (the unread part of the buffer is then zeroed).
int ReadAt(int handle, long long offset, void* buffer, size_t count);
// Reads up to `count` bytes at `offset`; returns the number read (0 at the
// end of the file) or -1 on failure. The unread part of the buffer is zeroed.
long long ReadAtUpTo(int handle, long long offset, void* buffer, size_t count);
// Writes exactly `count` bytes at `offset` (-1 = at the end of the file):
// 0 on success, -1 on failure.
int WriteAt(int handle, long long offset, const void* buffer, size_t count);

int ReadFileAt(const char* path, long long offset, void* buffer, size_t count);
// Offset -1 appends. An existing file is not truncated.
int WriteFileAt(const char* path, long long offset, const void* buffer, size_t count);

// Size in bytes, or -1 when the file cannot be opened.
long long FileSize(const char* path);

// A new buffer of size + 1 bytes holding the whole file and a NUL byte, or
// null when the file is missing, empty, unreadable or larger than
// kMaxWholeFile. The size (without the NUL) goes to `size` when given.
// Free it with FreeBlock.
char* ReadWholeFile(const char* path, size_t* size = nullptr);

// Overwrites the last three characters of `path` with the first three of
// `ext`; returns the path's length, or -1 (path unchanged) when the path is
// shorter than three characters or the extension is.
int ReplaceExtension(char* path, const char* ext);
// The same on a string: `path` with its last three characters replaced.
std::string ReplaceExtension(const std::string& path, const char* ext);

} // namespace common
