/*
 * Keeps one process-wide pointer to the newest trace window, so DebugPrint can reach it without
 * being handed it.
 */
#include "app/dialogs/debugwin.h"

#include "app/widgets/qtext.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Because this is a QPointer, it drops to null once the window's QObject is destroyed.
QPointer<TDebugWindow>& TraceWindow()
{
    static QPointer<TDebugWindow> window;
    return window;
}

} // namespace

TDebugWindow::TDebugWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("DebugWindow"));
    setWindowTitle(QStringLiteral("DebugWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    layout->addWidget(ListBox1);
    resize(666, 540);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    TraceWindow() = this;
}

TDebugWindow::~TDebugWindow()
{
    // Only the registered window clears the pointer; destroying an older window leaves a newer one
    // in place.
    if (TraceWindow() == this)
        TraceWindow() = nullptr;
}

void DebugPrint(const std::string& text)
{
    TDebugWindow* w = TraceWindow();
    // Lines sent while the window is hidden are dropped, not kept for later.
    if (!w || !w->isVisible())
        return;
    if (text.empty())
        w->ListBox1->clear();
    else
        w->ListBox1->addItem(FromCp932(text));
}
