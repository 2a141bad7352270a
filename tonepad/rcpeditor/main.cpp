// rcpeditor: opens the sequence editor of libtonepad.so, standing in for the
// launch script the main window's (disabled) menu item names. It loads the
// library beside this program by absolute path and calls _TonepadIf with mode
// 0; the call returns when the user leaves the editor.
//
//   rcpeditor
//
// Exit status 0 when the editor was shown, 1 when it could not be.
#include <QApplication>
#include <cstdio>
#include <string>

#include "common/tonepadcall.h"
#include "platform/cp932.h"
#include "platform/qt/displaycheck.h"

int main(int argc, char** argv)
{
    // A display that is named but does not open (over ssh, a stale DISPLAY)
    // is said here rather than left to Qt, which aborts.
    const platform::DisplayCheck display = platform::CheckDisplay(argc, argv);
    if (!display.Opens()) {
        std::fprintf(stderr, "rcpeditor: there is no display to show the editor on (%s)\n", display.why.c_str());
        return 1;
    }
    // The application is the program's, so that Qt stays loaded when the
    // library is unloaded after the call.
    platform::PlatformStartGuard starting;
    QApplication app(argc, argv);
    starting.Release();
    std::string error;
    if (!common::CallTonepad(common::DefaultTonepadPath(), 0, std::string(), std::string(), &error)) {
        std::fprintf(stderr, "rcpeditor: %s\n", error.c_str());
        return 1;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "rcpeditor: %s\n", platform::Cp932ToUtf8(error).c_str());
        return 1;
    }
    return 0;
}
