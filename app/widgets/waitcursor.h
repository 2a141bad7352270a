// The hourglass while a window works (a no-op without an application).
#pragma once

#include <QApplication>

// The hourglass while the window works.
class WaitCursor {
public:
    WaitCursor()
    {
        if (QApplication::instance())
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (QApplication::instance())
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
