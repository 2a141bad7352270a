// The window of a text screen on Qt: a dialog without a close box that shows
// the screen bitmap stretched over its client area (640 x the screen height),
// turns its key events into key codes, runs the start and clock timers, and
// pumps its events while a screen loop waits for a key.
//
// A close request (the desktop's close, Alt+F4) asks the program first: the
// editor refuses it while its command loop runs, since the loop still works
// on the song that closing would free.
#pragma once

#include <QDialog>
#include <QTimer>

#include "tonepad/screen/host.h"
#include "tonepad/screen/keyinput.h"
#include "tonepad/screen/qt/qtsurface.h"

namespace tonepad::screen {

class TextScreenWindow : public QDialog, public ScreenHost, public EventPump {
public:
    // `caption` is UTF-8. The window feeds `keys` and becomes its pump.
    TextScreenWindow(const std::string& caption, KeyInput& keys, QWidget* parent = nullptr);
    ~TextScreenWindow() override;

    void SetProgram(ScreenProgram* program) { program_ = program; }
    QtScreenSurface& surface() { return surface_; }
    // Shows the window modally until it closes.
    int RunModal();

    // ScreenHost.
    void EnableStartTimer(bool on) override;
    void EnableClockTimer(bool on) override;
    void Notice(const std::string& text) override;
    int SelectFile(const std::string& title, const std::string& filter, std::string& name,
                   FileDialogPurpose purpose) override;
    void CloseWindow() override;
    std::uintptr_t WindowHandle() const override;

    // EventPump.
    void ProcessPending() override;
    void WaitForEvents(int maxMs) override;

    // The dialog filter of a "description|pattern;pattern|..." filter, with
    // each pattern in both letter cases (file names are case-sensitive here).
    static QString DialogFilter(const std::string& filter);

protected:
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key of the screen
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

private:
    void chooseFont();

    QtScreenSurface surface_;
    KeyInput& keys_;
    ScreenProgram* program_ = nullptr;
    QTimer startTimer_;
    QTimer clockTimer_;
    bool closed_ = false;
};

} // namespace tonepad::screen
