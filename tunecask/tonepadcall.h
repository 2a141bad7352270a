// tunecask's use of the libtonepad.so binding (common/tonepadcall.h): the
// conversion as a function the scan can be given, so that tests put their
// own in its place.
#pragma once

#include "common/tonepadcall.h"

#include <functional>
#include <string>

namespace tunecask {

using common::CallTonepad;
using common::DefaultTonepadPath;
using common::EditorRequest;
using common::kTonepadConvert;
using common::kTonepadEntry;
using common::kTonepadLibrary;
using common::TonepadIfFunction;

// Converts `input` into `output`; whether a file was written is for the
// caller to check. When none was, `reason` (UTF-8) says why, as far as the
// converter knows. When one was, `reason` is empty for a conversion of the
// whole file, else it says what of the input was left out (a file read up
// to where it is damaged).
using Converter = std::function<void(const std::string& input, const std::string& output, std::string& reason)>;

// A Converter over the library at `libraryPath`: the reason is why the
// library could not be called, or what the library said (its notices, one
// after the other) of a conversion it refused or wrote with parts left out.
Converter TonepadConverter(std::string libraryPath);

} // namespace tunecask
