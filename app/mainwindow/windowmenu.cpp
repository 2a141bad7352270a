// The main window's window menu: cascade, tile, arrange, minimise and the
// list of open windows, and bringing a child window to the front.
#include "app/mainwindow/smfmain.h"

#include "app/mainwindow/texts.h"
#include "app/widgets/qtext.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>

#include <algorithm>

using namespace smfmain;

// ---------------------------------------------------------------------------
// Window menu

namespace {

std::vector<QMdiSubWindow*> Tileable(QMdiArea* area)
{
    std::vector<QMdiSubWindow*> out;
    for (QMdiSubWindow* s : area->subWindowList(QMdiArea::CreationOrder))
        if (s->isVisible() && !s->isMinimized())
            out.push_back(s);
    return out;
}

// The share of the area a cascaded window keeps at the least, in each
// direction: the windows stay readable however many there are.
constexpr int kCascadeShareNum = 2;
constexpr int kCascadeShareDen = 3;

} // namespace

void TSmfEditor::BringToFront(QMdiSubWindow* window)
{
    if (!window)
        return;
    // Activating a minimised window would leave it an icon.
    if (window->isMinimized())
        window->showNormal();
    BaseImage->setActiveSubWindow(window);
}

void TSmfEditor::WindowCascadeItemClick()
{
    std::vector<QMdiSubWindow*> subs = Tileable(BaseImage);
    if (subs.empty())
        return;
    // The active window goes last, so that it ends on top.
    QMdiSubWindow* active = BaseImage->activeSubWindow();
    if (auto it = std::find(subs.begin(), subs.end(), active); it != subs.end())
        std::rotate(it, it + 1, subs.end());
    const QRect area = BaseImage->viewport()->rect();
    const int n = static_cast<int>(subs.size());
    const int step = std::max(8, subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front()));
    const int width = std::max(area.width() * kCascadeShareNum / kCascadeShareDen, area.width() - step * (n - 1));
    const int height = std::max(area.height() * kCascadeShareNum / kCascadeShareDen, area.height() - step * (n - 1));
    // Windows that would reach out of the area start again at the top left.
    const int perRound = 1 + std::max(0, std::min(area.width() - width, area.height() - height) / step);
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* s = subs[static_cast<size_t>(i)];
        if (s->isMaximized())
            s->showNormal();
        const int offset = (i % perRound) * step;
        s->setGeometry(offset, offset, width, height);
        s->raise();
    }
    BaseImage->setActiveSubWindow(subs.back());
}

namespace {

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
        connect(a, &QAction::triggered, this, [this, s] { BringToFront(s); });
        windowListActions_.push_back(a);
    }
}

