// The text screen's window on Qt (offscreen): key events, the input method,
// the pump a screen waits in, closing, and the file dialog's filter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>

#include "qtapp.h"
#include "tonepad/screen/keyinput.h"
#include "tonepad/screen/qt/qtwindow.h"

using namespace tonepad::screen;

// Fontconfig keeps its font cache until the process ends (nothing calls
// FcFini); that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

void Press(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(&w, &e);
}

void Release(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {},
             bool autoRepeat = false)
{
    QKeyEvent e(QEvent::KeyRelease, key, mods, text, autoRepeat);
    QCoreApplication::sendEvent(&w, &e);
}

std::vector<KeyCode> Queued(KeyInput& keys)
{
    std::vector<KeyCode> out;
    while (keys.KeyCount() > 0)
        out.push_back(keys.WaitKey());
    return out;
}

struct Program : ScreenProgram {
    bool allowClose = false;
    int closes = 0;
    void OnStartTimer() override {}
    void OnClockTimer() override {}
    bool OnCloseRequest() override { return allowClose; }
    void OnClose() override { ++closes; }
};

} // namespace

TEST(TextScreenWindow, QtKeyEventsReachTheQueueOnceEach)
{
    testutil::EnsureQtApplication();
    KeyInput keys;
    TextScreenWindow w("test", keys);

    Press(w, Qt::Key_Shift, Qt::ShiftModifier);
    Press(w, Qt::Key_Left, Qt::ShiftModifier);
    Release(w, Qt::Key_Left, Qt::ShiftModifier);
    Release(w, Qt::Key_Shift);
    EXPECT_EQ(Queued(keys), std::vector<KeyCode>{0x8125});

    Press(w, Qt::Key_A, Qt::NoModifier, "a");
    Release(w, Qt::Key_A, Qt::NoModifier, "a");
    Press(w, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    Release(w, Qt::Key_Delete);
    Press(w, Qt::Key_Return, Qt::NoModifier, "\r");
    Release(w, Qt::Key_Return);
    Press(w, Qt::Key_Tab, Qt::NoModifier, "\t");
    Press(w, Qt::Key_5, Qt::KeypadModifier, "5");
    Release(w, Qt::Key_5, Qt::KeypadModifier, "5");
    Press(w, Qt::Key_PageDown);
    Release(w, Qt::Key_PageDown, Qt::NoModifier, {}, true); // a held key's repeat
    Release(w, Qt::Key_PageDown);
    Press(w, Qt::Key_C, Qt::ControlModifier);
    Release(w, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(Queued(keys), (std::vector<KeyCode>{'a', kKeyDelete, 13, 9, '5', kKeyPageDown, 3, 0x979}));

    QInputMethodEvent im;
    im.setCommitString(QString::fromUtf8("あ😀ｱ"));
    QCoreApplication::sendEvent(&w, &im);
    EXPECT_EQ(Queued(keys), (std::vector<KeyCode>{0x82A0, 0xB1})) << "characters outside code page 932 are left out";
}

TEST(TextScreenWindow, AltWithADigitKeyIsItsOwnCode)
{
    testutil::EnsureQtApplication();
    KeyInput keys;
    TextScreenWindow w("test", keys);
    Press(w, Qt::Key_Alt, Qt::AltModifier);
    Press(w, Qt::Key_3, Qt::AltModifier, "3");
    Release(w, Qt::Key_3, Qt::AltModifier, "3");
    Press(w, Qt::Key_0, Qt::AltModifier, "0");
    Release(w, Qt::Key_Alt);
    Press(w, Qt::Key_3, Qt::NoModifier, "3");
    Press(w, Qt::Key_3, Qt::AltModifier | Qt::ControlModifier, "3");
    EXPECT_EQ(Queued(keys), (std::vector<KeyCode>{0x233, 0x230, '3', '3'}));
}

TEST(TextScreenWindow, AScreenWaitsInTheWindowsEventLoop)
{
    testutil::EnsureQtApplication();
    KeyInput keys;
    TextScreenWindow w("test", keys);
    QTimer::singleShot(60, &w, [&] {
        Press(w, Qt::Key_Q, Qt::NoModifier, "q");
    });
    // A wait that never sees the key, or never sleeps, ends after a bounded
    // number of passes with a failure instead of holding the test.
    constexpr int kPassLimit = 250;
    int idles = 0;
    const KeyCode got = keys.WaitKey([&] {
        if (++idles == kPassLimit) {
            ADD_FAILURE() << "no key after " << kPassLimit
                          << " passes of the wait: the window's events did not run, or the wait does not sleep";
            keys.PutKey(27);
        }
        return idles;
    });
    EXPECT_EQ(got, 'q');
    EXPECT_GE(idles, 1);
    EXPECT_LT(idles, 60) << "the wait sleeps between passes";
}

TEST(TextScreenWindow, ACloseRequestAsksTheProgram)
{
    testutil::EnsureQtApplication();
    KeyInput keys;
    Program program;
    TextScreenWindow w("test", keys);
    w.SetProgram(&program);
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(program.closes, 0);
    Press(w, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    EXPECT_TRUE(w.isVisible()) << "Escape is a key of the screen, not the dialog's cancel";
    EXPECT_EQ(Queued(keys), std::vector<KeyCode>{27});
    program.allowClose = true;
    w.CloseWindow();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(program.closes, 1);
}

TEST(TextScreenWindow, FileFiltersTakeBothLetterCases)
{
    EXPECT_EQ(TextScreenWindow::DialogFilter("RCP|*.rcp;*.R36|ALL|*.*").toStdString(),
              "RCP (*.rcp *.RCP *.r36 *.R36);;ALL (*.*)");
}
