// The key codes of the text screen: one 16-bit code per key that a screen
// loop reads.
//
//   a character            its code page 932 code: a single byte (Enter 13,
//                          Escape 27, Backspace 8, Tab 9, Space 32, letters,
//                          digits, punctuation; Ctrl+A arrives as 1), or a
//                          double-byte character as lead byte x 256 + trail
//   Page Up .. Home        0x8021 .. 0x8024
//   Left, Up, Right, Down  0x8025 .. 0x8028
//   Insert, Delete         0x802D, 0x802E
//   F1 .. F12              0x870 .. 0x87B
//   digit row with Shift   0x130 .. 0x139, with Alt 0x230 .. 0x239 (below)
//
// On the navigation and function keys Shift adds 0x100, Alt 0x200 and Ctrl
// 0x400 (they combine); a plain character never carries them. The low byte
// of a navigation code (0x21-0x2E) is never a trail byte, so no navigation
// code, with or without modifiers, is ever a double-byte character.
#pragma once

#include <cstdint>

#include "platform/cp932.h"

namespace tonepad::screen {

using KeyCode = uint16_t;

inline constexpr KeyCode kKeyBackspace = 8;
inline constexpr KeyCode kKeyTab = 9;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyEscape = 27;
inline constexpr KeyCode kKeySpace = 32;

inline constexpr KeyCode kKeyPageUp = 0x8021;
inline constexpr KeyCode kKeyPageDown = 0x8022;
inline constexpr KeyCode kKeyEnd = 0x8023;
inline constexpr KeyCode kKeyHome = 0x8024;
inline constexpr KeyCode kKeyLeft = 0x8025;
inline constexpr KeyCode kKeyUp = 0x8026;
inline constexpr KeyCode kKeyRight = 0x8027;
inline constexpr KeyCode kKeyDown = 0x8028;
inline constexpr KeyCode kKeyInsert = 0x802D;
inline constexpr KeyCode kKeyDelete = 0x802E;
inline constexpr KeyCode kKeyF1 = 0x870; // F1 + i for F(i+1), up to F12 0x87B
inline constexpr KeyCode kKeyF10 = 0x879;
inline constexpr KeyCode kKeyF12 = 0x87B;

// Modifier bits of the navigation and function keys.
inline constexpr KeyCode kKeyShift = 0x100;
inline constexpr KeyCode kKeyAlt = 0x200;
inline constexpr KeyCode kKeyCtrl = 0x400;

inline constexpr KeyCode kKeyShiftPageUp = kKeyPageUp + kKeyShift;     // 0x8121
inline constexpr KeyCode kKeyShiftPageDown = kKeyPageDown + kKeyShift; // 0x8122
inline constexpr KeyCode kKeyShiftHome = kKeyHome + kKeyShift;         // 0x8124

constexpr KeyCode FunctionKey(int n) { return static_cast<KeyCode>(kKeyF1 + n - 1); } // n = 1..12
constexpr KeyCode ShiftFunctionKey(int n) { return static_cast<KeyCode>(FunctionKey(n) + kKeyShift); }

// The keys of the digit row held with Shift or Alt alone (d = 0..9), by the
// key's place, whatever characters the keyboard's layout puts on them:
// Shift+1 .. Shift+9 are 0x131 .. 0x139 and Shift+0 is 0x130, Alt+1 ..
// Alt+9 are 0x231 .. 0x239 and Alt+0 is 0x230. They are codes of their own,
// never a character, so that a character is the same command from whatever
// key a layout puts it on ("@" is Shift+2 on a US keyboard and a key of its
// own on a Japanese one; "'" a key of its own on the one and Shift+7 on the
// other). The track editor and the play screen take them as quick track
// keys; a text field types the layout's character (KeyInput::LastTypedAs).
constexpr KeyCode ShiftDigitKey(int d) { return static_cast<KeyCode>(0x130 + d); }
constexpr KeyCode AltDigitKey(int d) { return static_cast<KeyCode>(0x230 + d); }

// The number a quick track key stands for: 1 .. 9 for the digit keys 1 .. 9
// with Shift or Alt, 10 for the key 0; 0 for any other code.
constexpr int DigitRowNumber(KeyCode k)
{
    const KeyCode low = k & 0xFF;
    if ((k & 0xFF00) != kKeyShift && (k & 0xFF00) != kKeyAlt)
        return 0;
    if (low < '0' || low > '9')
        return 0;
    return low == '0' ? 10 : low - '0';
}

// The function keys that end a field editor with the function-key flag:
// F1-F10, Shift+F1-Shift+F10, and every code from F11 (0x87A) to
// Shift+F12 (0x97B).
constexpr bool IsFieldFunctionKey(KeyCode k)
{
    return (k >= 0x870 && k <= 0x879) || (k >= 0x970 && k <= 0x979) || (k >= 0x87A && k <= 0x97B);
}

// A valid trail byte of a double-byte character.
constexpr bool IsCp932Trail(unsigned c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// A code that the text editor types: a byte of 32 or more, or a double-byte
// character (a lead byte and a trail byte). Navigation and function codes,
// with or without modifier bits, are never typed.
constexpr bool IsTypedCharacter(KeyCode k)
{
    if (k < 0x100)
        return k >= 32;
    return platform::IsCp932Lead(static_cast<unsigned char>(k >> 8)) && IsCp932Trail(k & 0xFF);
}

} // namespace tonepad::screen
