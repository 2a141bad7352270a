// tunecask: the music-file database.
#include "tcmain.h"
#include "toolfolder.h"
#include "tonepadcall.h"

#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/msgbox.h"
#include "platform/qt/qtmsgbox.h"

#include <QApplication>
#include <QDir>

#include <exception>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
