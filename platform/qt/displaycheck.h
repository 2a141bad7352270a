// Whether a program of windows can open a display, asked before its
// QApplication is made.
//
// Qt picks its platform as QApplication is made: the one QT_QPA_PLATFORM or
// a "-platform" argument names, else the desktop's display (X through
// DISPLAY, Wayland through WAYLAND_DISPLAY). When none of the platforms it
// tries can start (no display at all, over ssh or in a print job), Qt ends
// the process with abort(): status 134 and a core dump, whatever the
// program would have done without a window. A program asks here first, and
// then either starts on a platform that needs no display (a print shows no
// window) or says why it cannot start, with a failing status of its own.
#pragma once

#include <string>

namespace platform {

struct DisplayCheck {
    // The user chose Qt's platform or display (QT_QPA_PLATFORM, or a
    // "-platform" or "-display" argument): that choice is Qt's to honour,
    // and nothing was probed.
    bool chosen = false;
    // A display answered: an X server took a connection (with the
    // authority of XAUTHORITY), or a Wayland compositor's socket took one.
    bool reachable = false;
    // Neither: why no display can be opened, as a clause ("DISPLAY is not
    // set", "the X display :7 cannot be opened").
    std::string why;

    bool Opens() const { return chosen || reachable; }
};

// Looks at the environment and at `argv` as main receives it, before Qt
// takes its own options out. An X display is probed with a connection that
// is closed at once.
DisplayCheck CheckDisplay(int argc, char** argv);

// Made just before QApplication and released once it stands: meanwhile
// Qt's fatal failure to start a platform ends the process with status 1
// instead of abort(), with Qt's own words and then "<program>: no display
// could be opened" on standard error. Qt's other messages go to standard
// error as they would.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard() { Release(); }
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

    // Qt's own handling again (once; later calls do nothing).
    void Release();

private:
    bool held_ = true;
};

} // namespace platform
