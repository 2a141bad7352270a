/*
 * Shows each request as a modal Qt message box, or passes it to MessageToStderr when no widget
 * application can show windows; InstallQtMessageBoxes registers showQt as the handler through
 * SetMessageHandler. CanShowWindows and AWindowShows both answer false unless the running
 * application is a QApplication.
 */
#include "qtmsgbox.h"

#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace platform {

bool CanShowWindows()
{
    // With no application, or only a QCoreApplication, the cast yields null and no widget can be
    // made.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString p = QGuiApplication::platformName();
    // The offscreen and minimal platforms put nothing on a screen, so a box there would wait for a
    // user who cannot see it.
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

bool AWindowShows()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // Hidden top-level widgets do not count; one visible window is enough.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return true;
    return false;
}

namespace {

QString fromCp932(const std::string& s)
{
    return QString::fromStdString(Cp932ToUtf8(s));
}

MsgAnswer showQt(const MessageRequest& r)
{
    if (!CanShowWindows())
        return MessageToStderr(r);
    QMessageBox box;
    box.setWindowTitle(fromCp932(r.caption));
    box.setText(fromCp932(r.text));
    switch (r.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case MsgButtons::Ok: buttons = QMessageBox::Ok; break;
    case MsgButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(buttons);
    // A default answer is set only if its button is in the box: a Yes default on an Ok box leaves
    // Qt's own choice.
    switch (r.defaultAnswer) {
    case MsgAnswer::Ok: if (buttons & QMessageBox::Ok) box.setDefaultButton(QMessageBox::Ok); break;
    case MsgAnswer::Cancel: if (buttons & QMessageBox::Cancel) box.setDefaultButton(QMessageBox::Cancel); break;
    case MsgAnswer::Yes: if (buttons & QMessageBox::Yes) box.setDefaultButton(QMessageBox::Yes); break;
    case MsgAnswer::No: if (buttons & QMessageBox::No) box.setDefaultButton(QMessageBox::No); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Ok: return MsgAnswer::Ok;
    default:
        // Closed without a button: a question counts as its escape answer.
        if (r.buttons == MsgButtons::YesNo)
            return MsgAnswer::No;
        if (r.buttons == MsgButtons::Ok)
            return MsgAnswer::Ok;
        // OkCancel and YesNoCancel boxes closed without a button answer Cancel.
        return MsgAnswer::Cancel;
    }
}

} // namespace

void InstallQtMessageBoxes()
{
    SetMessageHandler(showQt);
}

} // namespace platform
