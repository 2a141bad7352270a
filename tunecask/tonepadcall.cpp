#include "tonepadcall.h"

#include "platform/dynlib.h"
#include "platform/folders.h"

namespace tunecask {

bool CallTonepad(const std::string& libraryPath, const std::string& input, const std::string& output,
                 std::string* error)
{
    auto lib = platform::DynamicLibrary::open(libraryPath, error);
    if (!lib)
        return false;
    auto entry = reinterpret_cast<TonepadIfFunction>(lib->symbol(kTonepadEntry));
    if (!entry) {
        if (error)
            *error = libraryPath + " has no " + kTonepadEntry;
        return false;
    }
    EditorRequest request{kTonepadConvert, output.c_str(), input.c_str()};
    entry(&request);
    return true; // the library is unloaded here
}

Converter TonepadConverter(std::string libraryPath)
{
    return [libraryPath = std::move(libraryPath)](const std::string& input, const std::string& output) {
        CallTonepad(libraryPath, input, output);
    };
}

std::string DefaultTonepadPath()
{
    return platform::JoinPath(platform::ProgramFolder(), kTonepadLibrary);
}

} // namespace tunecask
