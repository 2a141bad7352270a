// scorvexw: the program entry. The main window is created first and owns
// everything else; what it posts to itself (open, or open, print and close)
// runs once the message loop does.
#include "app/dialogs/about.h"
#include "app/dialogs/debugwin.h"
#include "app/mainwindow/musicfont.h"
#include "app/mainwindow/smfmain.h"
#include "engine/model/settingsstore.h"

#include "platform/cp932.h"
#include "platform/heap.h"
#include "platform/msgbox.h"
#include "platform/qt/displaycheck.h"
#include "platform/qt/fontwarmup.h"
#include "platform/qt/qtmsgbox.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// "/P" prints with no window, and so needs no display: where none can be
// opened it prints on the platform that needs none. The program of windows
// says why it cannot start rather than leave that to Qt, which aborts.
// False when the program cannot start.
bool ChoosePlatform(int argc, char** argv)
{
    const platform::DisplayCheck display = platform::CheckDisplay(argc, argv);
    if (display.Opens())
        return true;
    if (argc > 1 && std::strcmp(argv[1], "/P") == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    std::fprintf(stderr, "scorvexw: no display can be opened (%s); scorvexw /P SONG prints a song without one\n",
                 display.why.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ChoosePlatform(argc, argv))
        return 1;
    // Text is first measured once the main window is made; the fonts'
    // configuration loads meanwhile, and is loaded before Qt's font code
    // first runs: before a box is shown, and before the window is shown or
    // its messages are handled.
    platform::FontConfigWarmUp fonts;
    platform::PlatformStartGuard starting;
    QApplication app(argc, argv);
    starting.Release();
    QCoreApplication::setApplicationName(QStringLiteral("SCORVEX"));
    platform::InstallQtMessageBoxes();
    platform::MessageHandler boxes = platform::SetMessageHandler({});
    platform::SetMessageHandler([&fonts, boxes](const platform::MessageRequest& request) {
        fonts.Finish();
        return boxes(request);
    });
    // QApplication has taken its own options out of argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool commandLinePrint = !arguments.empty() && arguments[0] == "/P";
    // The heap comes in huge pages, as svx-engrave's does for its print.
    platform::TuneHeapForLayout(commandLinePrint ? platform::LayoutRun::OnePrint : platform::LayoutRun::Windows);
    // The icon is drawn for windows; a command-line print shows none.
    if (!commandLinePrint)
        app.setWindowIcon(QIcon(ProgramIconPixmap(64)));
    // The program's settings folder and settings file, and its music font:
    // made here, handed to the main window, which hands them on to the
    // engines and dialogs, and gone only after it.
    SettingsStore settings;
    MusicFontSession musicFont(settings, !commandLinePrint);
    try {
        TSmfEditor::Options options;
        options.arguments = arguments;
        options.settings = &settings;
        options.musicFont = &musicFont.Font();
        TSmfEditor editor(options);
        fonts.Finish();
        // Made after the main window, shown by nobody: DebugPrint traces
        // into it only while a developer shows it.
        TDebugWindow debugWindow;
        // A command-line print shows no window.
        if (!commandLinePrint)
            editor.show();
        int rc = app.exec();
        const int code = editor.ExitCode() != 0 ? editor.ExitCode() : rc;
#ifndef __SANITIZE_ADDRESS__
        // The print is complete and its PDF named; its windows and engines
        // have closed, and a print writes no settings. Taking the song, the
        // windows, the fonts and Qt apart block by block would only cost
        // time, so the process ends here. (A sanitized build goes the long
        // way, so that its leak check still covers the print.)
        if (commandLinePrint) {
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(code);
        }
#endif
        return code;
    } catch (const std::exception& e) {
        platform::ShowInfo(platform::Utf8ToCp932(e.what()), "SCORVEX", platform::MsgIcon::Error);
    } catch (...) {
        platform::ShowInfo(platform::Utf8ToCp932("予期しないエラーで終了します。"), "SCORVEX", platform::MsgIcon::Error);
    }
    return 1;
}
