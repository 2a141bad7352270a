/*
 * Shows the text screen as a modal Qt dialog that carries out the host's calls (timers, notice,
 * file dialog, closing) and acts as the key input's event pump. Key events pass through the qtkeys
 * translations into KeyInput, the two timers call the shown program's handlers, and each change of
 * the surface schedules a repaint. Closing, by the program or the user, goes through done, which
 * asks the program, stops the timers and calls OnClose before the dialog's run ends.
 */
#include "tonepad/screen/qt/qtwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPainter>
#include <QScreen>
#include <QStringList>

#include "platform/cp932.h"
#include "platform/msgbox.h"
#include "platform/qt/qtmsgbox.h"
#include "tonepad/screen/qt/qtkeys.h"

namespace tonepad::screen {

namespace {

constexpr int kStartIntervalMs = 1000;
constexpr int kClockIntervalMs = 100;

QString FromCp932(const std::string& s) { return QString::fromStdString(platform::Cp932ToUtf8(s)); }

} // namespace

TextScreenWindow::TextScreenWindow(const std::string& caption, KeyInput& keys, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint),
      keys_(keys)
{
    setWindowTitle(QString::fromStdString(caption));
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(640, 480);
    // Centres the window on the primary screen's available area, when there is one.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // KeyInput is held by reference; from here its waits pump this window's events and F12 opens
    // the font dialog.
    keys_.SetPump(this);
    keys_.onFontKey = [this] { chooseFont(); };
    surface_.changed = [this] { update(); };
    startTimer_.setInterval(kStartIntervalMs);
    clockTimer_.setInterval(kClockIntervalMs);
    // The handlers run only while a program is set.
    connect(&startTimer_, &QTimer::timeout, this, [this] {
        if (program_)
            program_->OnStartTimer();
    });
    connect(&clockTimer_, &QTimer::timeout, this, [this] {
        if (program_)
            program_->OnClockTimer();
    });
}

TextScreenWindow::~TextScreenWindow()
{
    startTimer_.stop();
    clockTimer_.stop();
    // Detaches everything that points at this window from the key input and the surface, so
    // nothing calls into it afterwards.
    keys_.onFontKey = nullptr;
    keys_.SetPump(nullptr);
    surface_.changed = nullptr;
}

int TextScreenWindow::RunModal()
{
    // The client area follows the screen's height (whole rows).
    resize(640, surface_.image().height());
    // Returns the result passed to done.
    return exec();
}

void TextScreenWindow::EnableStartTimer(bool on)
{
    if (on)
        startTimer_.start();
    else
        startTimer_.stop();
}

void TextScreenWindow::EnableClockTimer(bool on)
{
    if (on)
        clockTimer_.start();
    else
        clockTimer_.stop();
}

void TextScreenWindow::Notice(const std::string& text)
{
    platform::InstallQtMessageBoxes();
    platform::ShowInfo(text, "tonepad", platform::MsgIcon::None);
}

QString TextScreenWindow::DialogFilter(const std::string& filter)
{
    const QStringList parts = FromCp932(filter).split(QLatin1Char('|'));
    QStringList entries;
    // Takes description and pattern pairs: "MID|*.mid|ALL|*.*" becomes "MID (*.mid *.MID);;ALL
    // (*.*)", and a lone trailing part is ignored.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << p.toLower();
            // A pattern with no letters, such as "*.*", is listed once.
            if (p.toUpper() != p.toLower())
                patterns << p.toUpper();
        }
        entries << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

int TextScreenWindow::SelectFile(const std::string& title, const std::string& filter, std::string& name,
                                 FileDialogPurpose purpose)
{
    // Without a display the dialog counts as cancelled.
    if (!platform::CanShowWindows())
        return 27;
    const QString chosen = purpose == FileDialogPurpose::kSave
        // The screen asks its own question before a file is replaced.
        ? QFileDialog::getSaveFileName(this, FromCp932(title), QString::fromStdString(name), DialogFilter(filter),
                                       nullptr, QFileDialog::DontConfirmOverwrite)
        : QFileDialog::getOpenFileName(this, FromCp932(title), QString::fromStdString(name), DialogFilter(filter));
    if (chosen.isEmpty())
        return 27;
    // name changes only on confirmation.
    name = chosen.toStdString();
    return 13;
}

void TextScreenWindow::CloseWindow() { close(); }

std::uintptr_t TextScreenWindow::WindowHandle() const { return static_cast<std::uintptr_t>(winId()); }

void TextScreenWindow::ProcessPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TextScreenWindow::WaitForEvents(int maxMs)
{
    // The timer's event wakes the wait when nothing else does.
    QTimer wake;
    wake.setSingleShot(true);
    // The timer is destroyed on return, so no leftover wake reaches a later wait.
    wake.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TextScreenWindow::keyPressEvent(QKeyEvent* e)
{
    // The digit row with Shift or Alt gives the quick track keys by the
    // key's place, whatever character the layout puts on it: Shift+2 on a
    // layout that gives "@" must choose track 2, never type the "@" command.
    // A text field still types the layout's character. With Ctrl and Shift
    // the key types that character: the way to a command whose character a
    // layout keeps on the digit row only.
    const Qt::KeyboardModifiers held =
        e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
    const int digit = DigitRowDigit(e->nativeScanCode(), e->key());
    // Exactly Shift or exactly Alt: Shift+2 queues 0x132 with the layout's character for the key
    // as typedAs, Alt+2 queues 0x232.
    if (digit >= 0 && (held == Qt::AltModifier || held == Qt::ShiftModifier)) {
        if (held == Qt::AltModifier)
            keys_.PutKey(AltDigitKey(digit));
        else
            keys_.PutKey(ShiftDigitKey(digit), SingleCharacterCode(CharacterBytes(*e)));
        e->accept();
        return;
    }
    if (digit >= 0 && held == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Types the character the Qt key names, fed as bytes like any typed character.
        for (char c : KeyCharacterBytes(e->key()))
            keys_.KeyPress(static_cast<uint8_t>(c));
        e->accept();
        return;
    }
    const int vk = VirtualKeyOf(e->key());
    // Navigation, function and modifier keys reach KeyDown; CharacterBytes gives them no bytes,
    // except Enter, which is queued through KeyPress.
    if (vk != 0)
        keys_.KeyDown(vk, ModifiersOf(e->modifiers()));
    for (char c : CharacterBytes(*e))
        keys_.KeyPress(static_cast<uint8_t>(c));
    e->accept();
}

void TextScreenWindow::keyReleaseEvent(QKeyEvent* e)
{
    // A held key repeats by pressing again; only the real release counts.
    if (!e->isAutoRepeat()) {
        const int vk = VirtualKeyOf(e->key());
        if (vk != 0)
            keys_.KeyUp(vk, ModifiersOf(e->modifiers()));
    }
    e->accept();
}

void TextScreenWindow::inputMethodEvent(QInputMethodEvent* e)
{
    // Only committed text is typed; a composition still in progress is not.
    for (char c : TextBytes(e->commitString()))
        keys_.KeyPress(static_cast<uint8_t>(c));
    e->accept();
}

QVariant TextScreenWindow::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Reports input methods as enabled, so their committed text is sent here.
    if (query == Qt::ImEnabled)
        return true;
    return QDialog::inputMethodQuery(query);
}

void TextScreenWindow::focusOutEvent(QFocusEvent* e)
{
    // Otherwise a modifier released while another window had the keyboard would stay held.
    keys_.FocusLost();
    QDialog::focusOutEvent(e);
}

void TextScreenWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Stretches the screen bitmap over the whole window; with WA_OpaquePaintEvent nothing else is
    // painted beneath it.
    p.drawImage(rect(), surface_.image());
}

void TextScreenWindow::closeEvent(QCloseEvent* e)
{
    // Until done has closed the program, the program may refuse; once it is closed, close events
    // pass straight through.
    if (program_ && !closed_ && !program_->OnCloseRequest()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TextScreenWindow::done(int result)
{
    if (program_ && !closed_) {
        // A refusal leaves the dialog running.
        if (!program_->OnCloseRequest())
            return;
        // Set before OnClose, so OnClose runs at most once and later close requests are not put to
        // the program.
        closed_ = true;
        startTimer_.stop();
        clockTimer_.stop();
        program_->OnClose();
    }
    QDialog::done(result);
}

void TextScreenWindow::chooseFont()
{
    if (!platform::CanShowWindows())
        return;
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, surface_.font(), this, QStringLiteral("Font"));
    // Cancelling keeps the old font; a new one applies to later DrawText calls, with the cell size
    // unchanged.
    if (ok)
        surface_.SetFont(font);
}

} // namespace tonepad::screen
