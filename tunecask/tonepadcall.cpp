#include "tonepadcall.h"

namespace tunecask {

Converter TonepadConverter(std::string libraryPath)
{
    return [libraryPath = std::move(libraryPath)](const std::string& input, const std::string& output) {
        common::CallTonepad(libraryPath, input, output);
    };
}

} // namespace tunecask
