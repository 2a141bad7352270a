/*
 * Checks the Qt message boxes on the offscreen platform, where windows can't be shown: a yes/no
 * question goes to standard error and is answered with its default.
 */
#include "platform/msgbox.h"
#include "platform/qt/qtmsgbox.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(QtMessageBox, OffscreenFallsBackToStandardErrorWithTheDefault)
{
    int argc = 1;
    char name[] = "qtmsgbox_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    EXPECT_FALSE(platform::CanShowWindows());

    platform::InstallQtMessageBoxes();
    testing::internal::CaptureStderr();
    bool answer = platform::AskYesNo("overwrite?", "song.txt");
    std::string err = testing::internal::GetCapturedStderr();
    // An empty handler undoes the installation before the checks.
    platform::SetMessageHandler({});
    EXPECT_FALSE(answer); // a save question defaults to No
    EXPECT_NE(err.find("song.txt: overwrite?"), std::string::npos) << err;
}
