/*
 * Translates Qt key events into the key input's terms: virtual-key numbers, modifier bits, a
 * digit-row place and code page 932 bytes. CharacterBytes and TextBytes produce the bytes fed to
 * KeyPress, VirtualKeyOf and ModifiersOf give the arguments of KeyDown and KeyUp, and
 * SingleCharacterCode packs one key's bytes into a single code.
 */
#include "tonepad/screen/qt/qtkeys.h"

#include "platform/cp932.h"
#include "tonepad/screen/keyinput.h"

namespace tonepad::screen {

int VirtualKeyOf(int k)
{
    switch (k) {
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Alt: return kVkMenu;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    default: break;
    }
    // Qt's F1..F12 are consecutive, as are virtual keys 112..123.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12)
        return kVkF1 + (k - Qt::Key_F1);
    return 0;
}

unsigned ModifiersOf(Qt::KeyboardModifiers m)
{
    unsigned out = 0;
    if (m & Qt::ShiftModifier)
        out |= kModShift;
    if (m & Qt::AltModifier)
        out |= kModAlt;
    if (m & Qt::ControlModifier)
        out |= kModCtrl;
    return out;
}

int DigitRowDigit(quint32 scan, int k)
{
    constexpr quint32 kKeyOne = 10, kKeyZero = 19; // X keyboard codes of "1" and "0"
    // Scan 10 gives 1, 11 gives 2, and so on to 19, which gives (9 + 1) % 10 = 0.
    if (scan != 0)
        return scan >= kKeyOne && scan <= kKeyZero ? static_cast<int>((scan - kKeyOne + 1) % 10) : -1;
    return k >= Qt::Key_0 && k <= Qt::Key_9 ? k - Qt::Key_0 : -1;
}

std::string KeyCharacterBytes(int k)
{
    constexpr int kFirstSpecialKey = 0x01000000; // Qt::Key_Escape and the keys after it
    // Space and the control characters, Delete and Qt's non-character keys give no bytes.
    if (k <= 0x20 || k == 0x7F || k >= kFirstSpecialKey)
        return {};
    const char32_t c = static_cast<char32_t>(k);
    return TextBytes(QString::fromUcs4(&c, 1));
}

KeyCode SingleCharacterCode(const std::string& bytes)
{
    if (bytes.size() == 1)
        return static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2 && platform::IsCp932Lead(static_cast<unsigned char>(bytes[0])))
        return static_cast<KeyCode>(static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
    return 0;
}

std::string TextBytes(const QString& text)
{
    std::string out;
    for (const QChar* p = text.constBegin(); p != text.constEnd(); ++p) {
        QString one(*p);
        // Each character is converted on its own, with a surrogate pair kept together, so one that
        // cannot be converted drops alone.
        if (p->isHighSurrogate() && p + 1 != text.constEnd())
            one += *++p;
        const std::string utf8 = one.toStdString();
        const std::string bytes = platform::Utf8ToCp932(utf8);
        // A "?" from a character other than "?" marks one the code page cannot hold.
        if (bytes == "?" && utf8 != "?")
            continue; // not in the code page
        out += bytes;
    }
    return out;
}

std::string CharacterBytes(const QKeyEvent& e)
{
    const int vk = VirtualKeyOf(e.key());
    if (vk == kVkReturn)
        return std::string(1, '\r');
    if (vk != 0)
        return {};
    const QString text = e.text();
    if (text.isEmpty()) {
        // Ctrl+A gives 1 through Ctrl+Z 26, used only when the event carries no text.
        if ((e.modifiers() & Qt::ControlModifier) && e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z)
            return std::string(1, static_cast<char>(e.key() - Qt::Key_A + 1));
        return {};
    }
    return TextBytes(text);
}

} // namespace tonepad::screen
