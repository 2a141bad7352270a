// The main window's window menu: cascade, tile, arrange, minimise and the
// list of open windows.
#include "app/mainwindow/smfmain.h"

#include "app/mainwindow/texts.h"
#include "app/widgets/qtext.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

using namespace smfmain;

// ---------------------------------------------------------------------------
// Window menu

void TSmfEditor::WindowCascadeItemClick()
{
    BaseImage->cascadeSubWindows();
}

namespace {

std::vector<QMdiSubWindow*> Tileable(QMdiArea* area)
{
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (s->isVisible() && !s->isMinimized())
            out.push_back(s);
    return out;
}

// Lays the windows side by side: one above the other (rows) or one beside
// the other (columns), sharing the area evenly.
void TileWindows(QMdiArea* area, bool rows)
{
    std::vector<QMdiSubWindow*> subs = Tileable(area);
    if (subs.empty())
        return;
    QRect r = area->viewport()->rect();
    int n = static_cast<int>(subs.size());
    for (int i = 0; i < n; ++i) {
        if (subs[i]->isMaximized())
            subs[i]->showNormal();
        if (rows) {
            int top = r.height() * i / n;
            subs[i]->setGeometry(0, top, r.width(), r.height() * (i + 1) / n - top);
        } else {
            int left = r.width() * i / n;
            subs[i]->setGeometry(left, 0, r.width() * (i + 1) / n - left, r.height());
        }
    }
}

} // namespace

void TSmfEditor::WindowTileItemTClick()
{
    TileWindows(BaseImage, true);
}

void TSmfEditor::WindowTileItemYClick()
{
    TileWindows(BaseImage, false);
}

void TSmfEditor::WindowArrangeItemClick()
{
    QRect area = BaseImage->viewport()->rect();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow* s : BaseImage->subWindowList(QMdiArea::CreationOrder)) {
        if (!s->isMinimized())
            continue;
        QSize size = s->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        s->move(x, y - size.height());
        x += size.width();
    }
}

void TSmfEditor::WindowMinimizeItemClick()
{
    QList<QMdiSubWindow*> subs = BaseImage->subWindowList(QMdiArea::CreationOrder);
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->showMinimized();
}

void TSmfEditor::RebuildWindowList()
{
    for (QAction* a : windowListActions_) {
        windowMenu_->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    QList<QMdiSubWindow*> subs = BaseImage->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty())
        return;
    QAction* sep = windowMenu_->addSeparator();
    windowListActions_.push_back(sep);
    int n = 1;
    for (QMdiSubWindow* s : subs) {
        QAction* a = windowMenu_->addAction(QStringLiteral("&%1 ").arg(n++) + EscapeAmpersands(s->windowTitle()));
        a->setCheckable(true);
        a->setChecked(s == BaseImage->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, s] { BaseImage->setActiveSubWindow(s); });
        windowListActions_.push_back(a);
    }
}

