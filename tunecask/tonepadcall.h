// The binding of libtonepad.so, which converts RCP-family files into
// Standard MIDI Files. The library is loaded by absolute path around every
// conversion and called once through its export _TonepadIf.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tunecask {

extern "C" {

// The call block of _TonepadIf; the caller owns the block and the strings
// (paths as the file system names them).
struct EditorRequest {
    int32_t mode;           // 1: convert without showing anything
    const char* outputPath; // the file to write; its extension picks the format
    const char* inputPath;  // the file to read
};

typedef void (*TonepadIfFunction)(EditorRequest* request);

} // extern "C"

constexpr int32_t kTonepadConvert = 1;
constexpr const char* kTonepadLibrary = "libtonepad.so";
constexpr const char* kTonepadEntry = "_TonepadIf";

// Converts `input` into `output`; whether a file was written is for the
// caller to check.
using Converter = std::function<void(const std::string& input, const std::string& output)>;

// Calls the library at `libraryPath` (absolute) with mode 1. Returns false,
// converting nothing, when the library cannot be loaded or lacks its entry;
// the reason goes to `error` when given.
bool CallTonepad(const std::string& libraryPath, const std::string& input, const std::string& output,
                 std::string* error = nullptr);

// A Converter over the library at `libraryPath`.
Converter TonepadConverter(std::string libraryPath);

// The library in the program's folder.
std::string DefaultTonepadPath();

} // namespace tunecask
