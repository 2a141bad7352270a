#include "platform/cp932.h"
#include "platform/qt/qtfontdialog.h"
#include "qtapp.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class QtFontDialog : public testutil::SuiteApplication<QApplication> {};

// Runs the dialog and answers it as soon as it shows.
bool runAnswered(bool accept, platform::LogFont* font, int* tenths, platform::ColorRef* color)
{
    std::function<void()> answer;
    answer = [&]() {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(10, answer);
            return;
        }
        if (accept)
            d->accept();
        else
            d->reject();
    };
    QTimer::singleShot(10, answer);
    return platform::QtFontDialog(nullptr, nullptr, font, tenths, color);
}

} // namespace

TEST_F(QtFontDialog, ConfirmedKeepsAStoredFaceThatIsNotInstalled)
{
    platform::LogFont f;
    const std::string mincho = platform::Utf8ToCp932("ＭＳ 明朝");
    f.setFace(mincho);
    f.weight = 700;
    f.underline = 1;
    int tenths = 120;
    platform::ColorRef color = platform::Rgb(1, 2, 3);
    ASSERT_TRUE(runAnswered(true, &f, &tenths, &color));
    EXPECT_EQ(f.face(), mincho);
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.underline, 1);
    EXPECT_EQ(f.italic, 0);
    EXPECT_EQ(tenths, 120);
    EXPECT_EQ(color, platform::Rgb(1, 2, 3));
}

TEST_F(QtFontDialog, CancelledChangesNothingAndSizesStayInRange)
{
    platform::LogFont f;
    f.setFace("Liberation Serif");
    int tenths = 90;
    platform::ColorRef color = 0;
    EXPECT_FALSE(runAnswered(false, &f, &tenths, &color));
    EXPECT_EQ(f.face(), "Liberation Serif");
    EXPECT_EQ(tenths, 90);

    tenths = 5; // half a point: the dialog starts, and ends, at 4 points
    ASSERT_TRUE(runAnswered(true, &f, &tenths, &color));
    EXPECT_EQ(tenths, 40);
    EXPECT_FALSE(platform::QtFontDialog(nullptr, nullptr, nullptr, &tenths, &color));
}
