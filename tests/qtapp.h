// The application object Qt tests need (widgets, fonts, dialogs, printing;
// offscreen): made on first need and kept for the rest of the run, or made
// for one test suite and deleted when it ends.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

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

// A fixture base for a suite that has an application of its own (`App`:
// QApplication, or QGuiApplication where no widgets are wanted) while it
// runs, unless one is there already.
template <class App>
class SuiteApplication : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "svx_tests";
        static char* argv[] = {name, nullptr};
        if (!App::instance())
            app_ = new App(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete app_;
        app_ = nullptr;
    }

private:
    static inline App* app_ = nullptr;
};

} // namespace testutil
