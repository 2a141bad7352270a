// The binding of libtonepad.so, which converts between RCP-family files and
// Standard MIDI Files. Both programs use it: the library is loaded by
// absolute path around every single call, its export _TonepadIf is looked up
// and called once, and the library is unloaded again.
#pragma once

#include <cstdint>
#include <string>

#include "tonepad/tonepad_if.h"

namespace common {

// The call block and the entry's type, as the library declares them.
using ::EditorRequest;
using ::TonepadIfFunction;
using ::TonepadLastErrorFunction;

constexpr int32_t kTonepadConvert = TONEPAD_MODE_CONVERT;
constexpr const char* kTonepadLibrary = "libtonepad.so";
constexpr const char* kTonepadEntry = "_TonepadIf";

// Calls the library at `libraryPath` (absolute) once with `mode` (for mode 1
// the two paths, for any other mode none). Returns false, calling nothing,
// when the library cannot be loaded or lacks its entry; the reason goes to
// `error` when given. After a call, `error` holds the library's reason when
// the conversion failed or left parts of its input out (empty otherwise);
// whether a file was written is for the caller to check. `outcome`, when
// given, gets the library's account of the call (TONEPAD_CONVERTED_INCOMPLETE:
// written without parts of the input, which `error` names), or
// TONEPAD_NOT_CONVERTED from a library that does not tell.
bool CallTonepad(const std::string& libraryPath, int32_t mode, const std::string& output, const std::string& input,
                 std::string* error = nullptr, int32_t* outcome = nullptr);

// Mode 1: converts `input` into `output`.
inline bool CallTonepad(const std::string& libraryPath, const std::string& input, const std::string& output,
                        std::string* error = nullptr)
{
    return CallTonepad(libraryPath, kTonepadConvert, output, input, error);
}

// The library in the program's folder.
std::string DefaultTonepadPath();

} // namespace common
