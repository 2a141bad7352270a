// The binding of libtonepad.so, which converts between RCP-family files and
// Standard MIDI Files. Both programs use it: the library is loaded by
// absolute path around every single call, its export _TonepadIf is looked up
// and called once, and the library is unloaded again.
#pragma once

#include <cstdint>
#include <string>

namespace common {

extern "C" {

// The call block of _TonepadIf; the caller owns the block and the strings
// (paths as the file system names them).
struct EditorRequest {
    int32_t mode;           // 1: convert without showing anything
    const char* outputPath; // the file to write; its last four characters pick the format
    const char* inputPath;  // the file to read
};

typedef void (*TonepadIfFunction)(EditorRequest* request);

} // extern "C"

constexpr int32_t kTonepadConvert = 1;
constexpr const char* kTonepadLibrary = "libtonepad.so";
constexpr const char* kTonepadEntry = "_TonepadIf";

// Calls the library at `libraryPath` (absolute) once with `mode` (for mode 1
// the two paths, for any other mode none). Returns false, calling nothing,
// when the library cannot be loaded or lacks its entry; the reason goes to
// `error` when given. Whether a file was written is for the caller to check.
bool CallTonepad(const std::string& libraryPath, int32_t mode, const std::string& output, const std::string& input,
                 std::string* error = nullptr);

// Mode 1: converts `input` into `output`.
inline bool CallTonepad(const std::string& libraryPath, const std::string& input, const std::string& output,
                        std::string* error = nullptr)
{
    return CallTonepad(libraryPath, kTonepadConvert, output, input, error);
}

// The library in the program's folder.
std::string DefaultTonepadPath();

} // namespace common
