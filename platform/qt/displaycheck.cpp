/*
 * Probes, before Qt starts, whether a display can be reached. A platform the user chose skips the
 * probe. Otherwise X is tried through xcb, then a connection to the Wayland compositor's socket,
 * and a reason clause is kept when neither answers. The guard installs a handler that prints every
 * Qt message and turns a fatal one into exit status 1, until Release puts Qt's default handler
 * back.
 */
#include "displaycheck.h"

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

namespace {

std::string Environment(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Starts at 1 to skip the program name; only an argument exactly equal to one of the four options
// counts.
bool NamesQtsPlatform(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-platform", "--platform", "-display", "--display"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

// An X server takes the connection, as Qt would make it.
bool XDisplayOpens()
{
    // A null name lets xcb take the display from DISPLAY; the connection is closed at once, opened
    // or not.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool opens = c && xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return opens;
}

// The compositor's socket takes a connection. The name is a path of its
// own, or a name in XDG_RUNTIME_DIR.
bool WaylandDisplayOpens(const std::string& name)
{
    // The caller only passes a non-empty name: "wayland-0" with XDG_RUNTIME_DIR=/run/user/1000
    // gives /run/user/1000/wayland-0.
    const std::string path = name[0] == '/' ? name : Environment("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    // The path and its terminating NUL must both fit in sun_path, hence >=.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const bool opens = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return opens;
}

void SayAndEndOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s: no display could be opened\n", program_invocation_short_name);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or destructors, so standard error is flushed just before it.
    std::_Exit(1);
}

} // namespace

DisplayCheck CheckDisplay(int argc, char** argv)
{
    DisplayCheck check;
    if (!Environment("QT_QPA_PLATFORM").empty() || NamesQtsPlatform(argc, argv)) {
        check.chosen = true;
        return check;
    }
    const std::string x = Environment("DISPLAY");
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if ((!x.empty() && XDisplayOpens()) || (!wayland.empty() && WaylandDisplayOpens(wayland))) {
        check.reachable = true;
        return check;
    }
    // When both variables are set and neither opens, the reason names the X display.
    if (x.empty() && wayland.empty())
        check.why = "DISPLAY is not set";
    else if (!x.empty())
        check.why = "the X display " + x + " cannot be opened";
    else
        check.why = "the Wayland display " + wayland + " cannot be opened";
    return check;
}

PlatformStartGuard::PlatformStartGuard()
{
    qInstallMessageHandler(SayAndEndOnFatal);
}

void PlatformStartGuard::Release()
{
    // Only the first call puts the default handler back.
    if (held_)
        qInstallMessageHandler(nullptr);
    held_ = false;
}

} // namespace platform
