// The main window's help menu: the help document that lies beside the
// program (HTML, opened with the desktop's viewer) and the version box.
#include "app/mainwindow/smfmain.h"

#include "app/dialogs/about.h"
#include "app/mainwindow/texts.h"
#include "app/model/config.h"
#include "app/widgets/qtext.h"
#include "platform/folders.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

using namespace smfmain;

// Each handler is found by its action's object name through Item, so BuildMenus must already have
// added the "Help" and "HelpAboutItem" actions when this runs.
void TSmfEditor::ConnectHelpCommands()
{
    connect(Item(QStringLiteral("Help")), &QAction::triggered, this, &TSmfEditor::HelpClick);
    connect(Item(QStringLiteral("HelpAboutItem")), &QAction::triggered, this, &TSmfEditor::HelpAboutItemClick);
}

bool TSmfEditor::OpenUrl(const QUrl& url)
{
    // An opener handed in through the options replaces the desktop's; both the help command and
    // the about box open links through here.
    return options_.openUrl ? options_.openUrl(url) : QDesktopServices::openUrl(url);
}

std::string TSmfEditor::HelpFileName() const
{
    // The help document is looked for in the running program's own folder, not in the settings
    // folder.
    return platform::FolderOf(ExeName()) + "scorvexw.html";
}

void TSmfEditor::HelpClick()
{
    const std::string path = HelpFileName();
    // The file is checked first, so that a missing file is told apart from one that no viewer
    // could open.
    if (!platform::FileExists(path)) {
        Report("ヘルプファイルが見つかりません。\n" + path, false);
        return;
    }
    if (!OpenUrl(QUrl::fromLocalFile(FromNative(path))))
        Report("ヘルプファイルを開けませんでした。HTML を表示するプログラムが見つかりません。\n" + path, false);
}

void TSmfEditor::HelpAboutItemClick()
{
    // The address comes from the settings, with kDefaultHomePage as the default passed to the
    // read.
    const std::string address = config::ConfigReadString(kSection, kHomePageKey, kDefaultHomePage);
    // The box opens links through OpenUrl, so an opener from the options applies to it as well.
    TAboutBox box(QString::fromStdString(address), [this](const QUrl& url) { return OpenUrl(url); }, this);
    box.exec();
}
