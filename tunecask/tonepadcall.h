// The binding of libtonepad.so, which converts RCP-family files into
// Standard MIDI Files. The library is loaded by absolute path around every
// conversion and called once through its export _TonepadIf.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tonepad/tonepad_if.h"

namespace tunecask {

// The call block of _TonepadIf and the entry's type, as the library
// declares them.
using ::EditorRequest;
using ::TonepadIfFunction;

constexpr int32_t kTonepadConvert = TONEPAD_MODE_CONVERT;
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
