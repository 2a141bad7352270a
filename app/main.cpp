// scorvexw: the program entry. The main window is created first and owns
// everything else; what it posts to itself (open, or open, print and close)
// runs once the message loop does.
#include "app/dialogs/about.h"
#include "app/dialogs/debugwin.h"
#include "app/mainwindow/musicfont.h"
#include "app/mainwindow/smfmain.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtmsgbox.h"

#include <QApplication>
#include <QIcon>

#include <exception>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Laying out and printing a score allocates and frees large blocks page
    // after page (note tables, page content): keep them in the heap rather
    // than mapping them anew and handing them back each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("SCORVEX"));
    app.setWindowIcon(QIcon(ProgramIconPixmap(64)));
    platform::InstallQtMessageBoxes();
    // QApplication has taken its own options out of argv.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool commandLinePrint = !arguments.empty() && arguments[0] == "/P";
    MusicFontSession musicFont(!commandLinePrint);
    try {
        TSmfEditor::Options options;
        options.arguments = arguments;
        TSmfEditor editor(options);
        // Made after the main window, shown by nobody: DebugPrint traces
        // into it only while a developer shows it.
        TDebugWindow debugWindow;
        // A command-line print shows no window.
        if (!commandLinePrint)
            editor.show();
        int rc = app.exec();
        return editor.ExitCode() != 0 ? editor.ExitCode() : rc;
    } catch (const std::exception& e) {
        platform::ShowInfo(platform::Utf8ToCp932(e.what()), "SCORVEX", platform::MsgIcon::Error);
    } catch (...) {
        platform::ShowInfo(platform::Utf8ToCp932("予期しないエラーで終了します。"), "SCORVEX", platform::MsgIcon::Error);
    }
    return 1;
}
