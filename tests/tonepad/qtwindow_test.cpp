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
    // Each line of the returned string is one LeakSanitizer suppression; a "leak:" entry drops
    // reports whose stack passes through the named library.
    return "leak:libfontconfig.so\n";
}

namespace {

void Press(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    // sendEvent delivers the event synchronously, so the window's handler has already run when
    // Press returns and the queue can be checked at once.
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(&w, &e);
}

void Release(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {},
             bool autoRepeat = false)
{
    // autoRepeat marks a release that belongs to a held key's repeat stream rather than the key
    // really coming up.
    QKeyEvent e(QEvent::KeyRelease, key, mods, text, autoRepeat);
    QCoreApplication::sendEvent(&w, &e);
}

// A key event as the X backend delivers it, with the key's X keyboard code.
void PressAt(QWidget& w, quint32 scanCode, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    // Only the native scan code is set; the native virtual key and native modifiers are 0, so the
    // window can place the key by scan code alone.
    QKeyEvent e(QEvent::KeyPress, key, mods, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(&w, &e);
}

std::vector<KeyCode> Queued(KeyInput& keys)
{
    std::vector<KeyCode> out;
    // WaitKey is called only while KeyCount reports a key, so draining never blocks; codes come
    // out in arrival order, and an empty queue gives an empty vector.
    while (keys.KeyCount() > 0)
        out.push_back(keys.WaitKey());
    return out;
}

// The close hooks carry the test's state: OnCloseRequest answers with allowClose and OnClose
// counts calls. The timer hooks do nothing.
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
    // The four events of a Shift+Left chord yield exactly one code: the modifier's own press and
    // both releases add nothing.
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
    // A repeat release of PageDown followed by the real release still leaves only the single
    // PageDown from its press.
    Release(w, Qt::Key_PageDown, Qt::NoModifier, {}, true); // a held key's repeat
    Release(w, Qt::Key_PageDown);
    Press(w, Qt::Key_C, Qt::ControlModifier);
    // A release of Shift+F10 with no matching press still yields the last expected code.
    Release(w, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(Queued(keys), (std::vector<KeyCode>{'a', kKeyDelete, 13, 9, '5', kKeyPageDown, 3, 0x979}));

    QInputMethodEvent im;
    im.setCommitString(QString::fromUtf8("あ😀ｱ"));
    QCoreApplication::sendEvent(&w, &im);
    // Three characters go in but only two codes come out: the emoji is dropped, and the other two
    // give one code each.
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
    // With Alt held, 3 and 0 give codes distinct from the digits. After Alt comes up, 3 is plain
    // '3'. Alt together with Control also gives plain '3'.
    EXPECT_EQ(Queued(keys), (std::vector<KeyCode>{0x233, 0x230, '3', '3'}));
}

TEST(TextScreenWindow, AQuickChordKeepsTheModifierItWentDownWith)
{
    // The order a fast typist and `xdotool key shift+F10` give: Shift comes
    // up before F10 does, and F10's key up carries no modifier.
    testutil::EnsureQtApplication();
    KeyInput keys;
    TextScreenWindow w("test", keys);
    const struct {
        int key;
        Qt::KeyboardModifier mod;
        int modKey;
        KeyCode expected;
    } chords[] = {
        {Qt::Key_F10, Qt::ShiftModifier, Qt::Key_Shift, 0x979},
        {Qt::Key_F3, Qt::ShiftModifier, Qt::Key_Shift, 0x972},
        {Qt::Key_PageUp, Qt::ShiftModifier, Qt::Key_Shift, 0x8121},
        {Qt::Key_Home, Qt::ShiftModifier, Qt::Key_Shift, 0x8124},
        {Qt::Key_Right, Qt::ShiftModifier, Qt::Key_Shift, 0x8127},
        {Qt::Key_F1, Qt::ControlModifier, Qt::Key_Control, 0xC70},
        {Qt::Key_End, Qt::AltModifier, Qt::Key_Alt, 0x8223},
    };
    for (const auto& c : chords) {
        SCOPED_TRACE(c.expected);
        Press(w, c.modKey, c.mod);
        // The key goes down while the modifier is held, but both releases carry no modifier. The
        // expected code shows the modifier seen at the press is the one kept.
        Press(w, c.key, c.mod);
        Release(w, c.modKey);
        Release(w, c.key);
        // Draining after each chord keeps one chord's leftovers from shifting the next chord's
        // expectation.
        EXPECT_EQ(Queued(keys), std::vector<KeyCode>{c.expected});
    }
}

TEST(TextScreenWindow, TheDigitRowWithShiftChoosesByTheKeysPlaceOnAnyLayout)
{
    testutil::EnsureQtApplication();
    KeyInput keys;
    TextScreenWindow w("test", keys);
    const struct {
        const char* what;
        quint32 scan;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        KeyCode code;
        // LastTypedAs is checked against this field, which is 0 for cases that type nothing.
        KeyCode typed; // what a text field types
    } cases[] = {
        {"US Shift+2", 11, Qt::Key_At, Qt::ShiftModifier, "@", ShiftDigitKey(2), '@'},
        {"US Shift+6", 15, Qt::Key_AsciiCircum, Qt::ShiftModifier, "^", ShiftDigitKey(6), '^'},
        {"US Shift+8", 17, Qt::Key_Asterisk, Qt::ShiftModifier, "*", ShiftDigitKey(8), '*'},
        {"US Shift+9", 18, Qt::Key_ParenLeft, Qt::ShiftModifier, "(", ShiftDigitKey(9), '('},
        {"US Shift+0", 19, Qt::Key_ParenRight, Qt::ShiftModifier, ")", ShiftDigitKey(0), ')'},
        {"Japanese Shift+2", 11, Qt::Key_QuoteDbl, Qt::ShiftModifier, "\"", ShiftDigitKey(2), '"'},
        {"French Shift+1", 10, Qt::Key_1, Qt::ShiftModifier, "1", ShiftDigitKey(1), '1'},
        {"French Alt+1", 10, Qt::Key_Ampersand, Qt::AltModifier, "&", AltDigitKey(1), 0},
        {"the digit itself", 11, Qt::Key_2, Qt::NoModifier, "2", '2', 0},
        {"US @ elsewhere than the digit row", 0, Qt::Key_At, Qt::ShiftModifier, "@", '@', 0},
        {"a keypad digit with Shift", 87, Qt::Key_1, Qt::ShiftModifier | Qt::KeypadModifier, "1", '1', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PressAt(w, c.scan, c.key, c.mods, QString::fromUtf8(c.text));
        // ASSERT ends the loop when a case queues no key or several, so the following WaitKey can
        // neither block nor read another case's key.
        ASSERT_EQ(keys.KeyCount(), 1);
        EXPECT_EQ(keys.WaitKey(), c.code);
        EXPECT_EQ(keys.LastTypedAs(), c.typed);
    }
}

TEST(TextScreenWindow, AScreenWaitsInTheWindowsEventLoop)
{
    testutil::EnsureQtApplication();
    KeyInput keys;
    TextScreenWindow w("test", keys);
    // The key arrives 60 ms later and only through the Qt event loop. WaitKey therefore has to let
    // the window's events run while it waits.
    QTimer::singleShot(60, &w, [&] {
        Press(w, Qt::Key_Q, Qt::NoModifier, "q");
    });
    // A wait that never sees the key, or never sleeps, ends after a bounded
    // number of passes with a failure instead of holding the test.
    constexpr int kPassLimit = 250;
    int idles = 0;
    const KeyCode got = keys.WaitKey([&] {
        // At the limit, the test records a failure and queues 27 so the wait returns instead of
        // hanging.
        if (++idles == kPassLimit) {
            ADD_FAILURE() << "no key after " << kPassLimit
                          << " passes of the wait: the window's events did not run, or the wait does not sleep";
            keys.PutKey(27);
        }
        return idles;
    });
    EXPECT_EQ(got, 'q');
    EXPECT_GE(idles, 1);
    // The key comes at 60 ms, so fewer than 60 passes means a pass took about a millisecond or
    // more on average, which a busy loop would not.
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
    // close() returns false because OnCloseRequest answers false; the window stays visible and
    // OnClose is not called.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(program.closes, 0);
    Press(w, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    EXPECT_TRUE(w.isVisible()) << "Escape is a key of the screen, not the dialog's cancel";
    EXPECT_EQ(Queued(keys), std::vector<KeyCode>{27});
    program.allowClose = true;
    // Once allowClose is set, CloseWindow hides the window and calls OnClose exactly once.
    w.CloseWindow();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(program.closes, 1);
}

TEST(TextScreenWindow, FileFiltersTakeBothLetterCases)
{
    // Each "|"-separated pair is a name followed by its patterns. ';' between patterns becomes a
    // space, and each extension appears in lower then upper case. "*.*" stays single, and pairs
    // are joined by ";;". For example, "*.rcp;*.R36" becomes "*.rcp *.RCP *.r36 *.R36".
    EXPECT_EQ(TextScreenWindow::DialogFilter("RCP|*.rcp;*.R36|ALL|*.*").toStdString(),
              "RCP (*.rcp *.RCP *.r36 *.R36);;ALL (*.*)");
}
