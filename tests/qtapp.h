// The application object Qt tests need (widgets, fonts, dialogs, printing;
// offscreen): made on first need and kept for the rest of the run.
#pragma once

#include <QApplication>

namespace testutil {

inline void EnsureQtApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "svx_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

} // namespace testutil
