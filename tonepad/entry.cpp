// The exports of libtonepad.so. Each call starts from a fresh song (the
// conversion and the editor make and free their own model); the only thing
// kept between calls is the text of the last failure.
#include "tonepad/tonepad_if.h"

#include <new>
#include <string>

#include "platform/msgbox.h"
#include "platform/qt/qtmsgbox.h"
#include "tonepad/formats/dispatch.h"
#include "tonepad/runeditor.h"

namespace {

std::string& LastError()
{
    static std::string text;
    return text;
}

int32_t& LastOutcome()
{
    static int32_t outcome = TONEPAD_NOT_CONVERTED;
    return outcome;
}

void ShowBox(const std::string& text)
{
    try {
        platform::ShowInfo(text, "tonepad", platform::MsgIcon::Warning);
    } catch (...) {
        // Nothing may leave the entry; the text stays the last error.
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void _TonepadIf(EditorRequest* request)
{
    std::string& last = LastError();
    last.clear();
    int32_t& outcome = LastOutcome();
    outcome = TONEPAD_NOT_CONVERTED;
    try {
        // Boxes through Qt when the host runs an application that can show
        // them, else on standard error. A conversion for a host that shows
        // no window (a print with no dialog) tells its notices on standard
        // error too: nobody would answer a box, and the host would wait on
        // it for ever.
        const int32_t mode = request ? request->mode : 0;
        if (mode != TONEPAD_MODE_CONVERT || platform::AWindowShows())
            platform::InstallQtMessageBoxes();
        else
            platform::SetMessageHandler({});
        if (mode != TONEPAD_MODE_CONVERT) {
            if (!tonepad::RunEditorModal()) {
                last = "One more try later!";
                ShowBox(last);
            }
            return;
        }
        // A host that shows a window says the notices of a conversion itself
        // (_TonepadLastError), once and in its own words: boxes of ours would
        // stand over its window, one for each notice, and it would tell the
        // same again. A host without one (a command line, a print with no
        // dialog) has them on standard error. What was kept only
        // approximately is never put in a box over the host's window.
        const bool quiet = platform::AWindowShows();
        auto notice = [&](const std::string& text) {
            if (!last.empty())
                last += '\n';
            last += text;
            if (!quiet)
                ShowBox(text);
        };
        if (!request->inputPath || !request->outputPath) {
            notice("Not found (no file named)");
            return;
        }
        auto summary = [&](const std::string& text) {
            if (!quiet)
                ShowBox(text);
        };
        switch (tonepad::ConvertSongFile(request->inputPath, request->outputPath, notice, summary)) {
        case tonepad::ConvertOutcome::kWhole:
            outcome = TONEPAD_CONVERTED;
            last.clear();
            break;
        case tonepad::ConvertOutcome::kIncomplete:
            // The notices say what was left out.
            outcome = TONEPAD_CONVERTED_INCOMPLETE;
            break;
        case tonepad::ConvertOutcome::kNotWritten:
            if (last.empty())
                last = "Write Error Occurred!";
            break;
        }
    } catch (const std::bad_alloc&) {
        last.assign("Memory empty!");
        ShowBox(last);
    } catch (...) {
        last.assign("Write Error Occurred!");
        ShowBox(last);
    }
}

extern "C" __attribute__((visibility("default"))) const char* _TonepadLastError(void)
{
    return LastError().c_str();
}

extern "C" __attribute__((visibility("default"))) int32_t _TonepadLastOutcome(void)
{
    return LastOutcome();
}
