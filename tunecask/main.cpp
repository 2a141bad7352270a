// tunecask: the music-file database.
#include "tcmain.h"
#include "toolfolder.h"
#include "tonepadcall.h"

#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/qt/displaycheck.h"
#include "platform/qt/qtmsgbox.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <exception>

// The display is checked before QApplication is built; with none the program prints the reason to
// stderr and exits with 1 without touching Qt. Inside the try, an exception thrown while gathering
// the options, building the form or running the event loop is shown in an error box, converted
// from UTF-8 to CP932. Any other exception shows an empty box. The 1 at the end is reached only
// after one of the two catches.
int main(int argc, char** argv)
{
    // A window needs a display: without one the program says so itself
    // rather than leave it to Qt, which aborts.
    const platform::DisplayCheck display = platform::CheckDisplay(argc, argv);
    if (!display.Opens()) {
        std::fprintf(stderr, "tunecask: no display can be opened (%s)\n", display.why.c_str());
        return 1;
    }
    platform::PlatformStartGuard starting;
    QApplication app(argc, argv);
    starting.Release();
    QCoreApplication::setApplicationName(QStringLiteral("TUNECASK"));
    platform::InstallQtMessageBoxes();
    try {
        tunecask::FormOptions options;
        options.settingsFolder = tunecask::GetToolSettingsFolder();
        options.programFolder = platform::ProgramFolder();
        options.converter = tunecask::TonepadConverter(tunecask::DefaultTonepadPath());
        options.startFolder = QDir::currentPath().toStdString();
        tunecask::TForm1 form(options);
        form.show();
        return app.exec();
    } catch (const std::exception& e) {
        platform::ShowInfo(platform::Utf8ToCp932(e.what()), "TUNECASK", platform::MsgIcon::Error);
    } catch (...) {
        platform::ShowInfo("", "TUNECASK", platform::MsgIcon::Error);
    }
    return 1;
}
