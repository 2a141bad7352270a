#include "tonepadcall.h"

#include "platform/cp932.h"

namespace tunecask {

Converter TonepadConverter(std::string libraryPath)
{
    return [libraryPath = std::move(libraryPath)](const std::string& input, const std::string& output,
                                                  std::string& reason) {
        std::string error;
        int32_t outcome = TONEPAD_NOT_CONVERTED;
        if (!common::CallTonepad(libraryPath, common::kTonepadConvert, output, input, &error, &outcome)) {
            reason = error;
            return;
        }
        // A whole conversion has nothing to say.
        if (outcome == TONEPAD_CONVERTED) {
            reason.clear();
            return;
        }
        // The library's notices are code page 932 text, one a line.
        reason = platform::Cp932ToUtf8(error);
        for (size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at))
            reason.replace(at, 1, "; ");
    };
}

} // namespace tunecask
