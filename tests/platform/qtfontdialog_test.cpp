#include "platform/cp932.h"
#include "platform/qt/qtfontdialog.h"
#include "qtapp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class QtFontDialog : public testutil::SuiteApplication<QApplication> {};

// Runs the dialog and answers it as soon as it shows, after `user` did
// what a user would in it.
bool runAnswered(bool accept, platform::LogFont* font, int* tenths, platform::ColorRef* color,
                 std::function<void(QDialog*)> user = {})
{
    std::function<void()> answer;
    answer = [&]() {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            QTimer::singleShot(10, answer);
            return;
        }
        if (user)
            user(d);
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

// The size box of the chooser: the edit that shows the size in points.
QLineEdit* SizeEdit(QDialog* d, int points)
{
    for (QLineEdit* e : d->findChildren<QFontDialog*>().value(0)->findChildren<QLineEdit*>())
        if (e->text() == QString::number(points))
            return e;
    return nullptr;
}

TEST_F(QtFontDialog, ABoldFaceShowsBoldAndKeepsItsWeightThroughASizeChange)
{
    // The mincho stand-in has no bold style: the style list says "Regular",
    // the bold box says what the font is.
    platform::LogFont f;
    f.setFace(platform::Utf8ToCp932("ＭＳ 明朝"));
    f.weight = 700;
    int tenths = 90;
    platform::ColorRef color = 0;
    bool shownBold = false;
    ASSERT_TRUE(runAnswered(true, &f, &tenths, &color, [&](QDialog* d) {
        auto* bold = d->findChild<QCheckBox*>(QStringLiteral("boldBox"));
        ASSERT_NE(bold, nullptr);
        shownBold = bold->isChecked();
        QLineEdit* size = SizeEdit(d, 9);
        ASSERT_NE(size, nullptr);
        size->setText(QStringLiteral("12"));
        EXPECT_TRUE(bold->isChecked()); // a size is no style
    }));
    EXPECT_TRUE(shownBold);
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(tenths, 120);

    // The box takes the weight off, and back on.
    ASSERT_TRUE(runAnswered(true, &f, &tenths, &color,
                            [](QDialog* d) { d->findChild<QCheckBox*>(QStringLiteral("boldBox"))->setChecked(false); }));
    EXPECT_EQ(f.weight, 400);
    ASSERT_TRUE(runAnswered(true, &f, &tenths, &color,
                            [](QDialog* d) { d->findChild<QCheckBox*>(QStringLiteral("boldBox"))->setChecked(true); }));
    EXPECT_EQ(f.weight, 700);

    // A face with a bold style: picking its regular style clears the box
    // and the weight.
    f.setFace("Liberation Serif");
    bool boxAfterStyle = true;
    ASSERT_TRUE(runAnswered(true, &f, &tenths, &color, [&](QDialog* d) {
        auto* chooser = d->findChild<QFontDialog*>();
        QFont regular = chooser->currentFont();
        regular.setWeight(QFont::Normal);
        regular.setStyleName(QStringLiteral("Regular"));
        chooser->setCurrentFont(regular);
        boxAfterStyle = d->findChild<QCheckBox*>(QStringLiteral("boldBox"))->isChecked();
    }));
    EXPECT_FALSE(boxAfterStyle);
    EXPECT_EQ(f.weight, 400);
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
