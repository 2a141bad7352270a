/*
 * Loads the conversion library by path for one call, looks up its entry and calls it with a
 * request block holding the mode and, for a conversion, the two paths. It then reads the library's
 * optional last-error and last-outcome exports before the handle goes out of scope.
 * DefaultTonepadPath joins the program folder with the library name.
 */
#include "common/tonepadcall.h"

#include "platform/dynlib.h"
#include "platform/folders.h"

namespace common {

bool CallTonepad(const std::string& libraryPath, int32_t mode, const std::string& output, const std::string& input,
                 std::string* error, int32_t* outcome)
{
    // Set before any early return, so a failed load or lookup still leaves the outcome set.
    if (outcome)
        *outcome = TONEPAD_NOT_CONVERTED;
    auto lib = platform::DynamicLibrary::open(libraryPath, error);
    if (!lib)
        return false;
    auto entry = reinterpret_cast<TonepadIfFunction>(lib->symbol(kTonepadEntry));
    if (!entry) {
        if (error)
            *error = libraryPath + " has no " + kTonepadEntry;
        return false;
    }
    // In any other mode the paths stay null. The c_str pointers stay valid only while `output` and
    // `input` live, which covers the call.
    EditorRequest request{mode, nullptr, nullptr};
    if (mode == kTonepadConvert) {
        request.outputPath = output.c_str();
        request.inputPath = input.c_str();
    }
    entry(&request);
    // The library's own account of a failed conversion, when it gives one.
    if (error) {
        error->clear();
        if (auto lastError = reinterpret_cast<TonepadLastErrorFunction>(lib->symbol("_TonepadLastError"))) {
            if (const char* text = lastError())
                *error = text;
        }
    }
    if (outcome) {
        if (auto lastOutcome = reinterpret_cast<TonepadLastOutcomeFunction>(lib->symbol("_TonepadLastOutcome")))
            *outcome = lastOutcome();
    }
    return true; // the library is unloaded here
}

std::string DefaultTonepadPath()
{
    return platform::JoinPath(platform::ProgramFolder(), kTonepadLibrary);
}

} // namespace common
