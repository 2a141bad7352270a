// Qt key events in the terms of the text screen's key input: virtual-key
// numbers, the event's modifiers, and the code page 932 bytes of the
// characters a key or the input method delivers.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <string>

#include "tonepad/screen/keycodes.h"

namespace tonepad::screen {

// The virtual-key number of a Qt key (Page Up 33 .. Down 40, Insert 45,
// Delete 46, F1 112 .. F12 123, Shift 16, Ctrl 17, Alt 18, Enter 13), or 0
// for a key the translation does not know by number.
int VirtualKeyOf(int qtKey);

// kModShift / kModAlt / kModCtrl of the event's modifiers.
unsigned ModifiersOf(Qt::KeyboardModifiers modifiers);

// The bytes the character path receives for a key press: none for the
// navigation and function keys (they come on key up) and the modifiers
// themselves; Enter gives 13; else the event's text in code page 932 (a
// character the code page cannot hold is left out); Ctrl with a letter whose
// event has no text gives the control character.
std::string CharacterBytes(const QKeyEvent& event);

// The digit (0-9) of a key of the digit row, by the key's place on the
// keyboard, whatever the layout prints on it; -1 for any other key. The
// place is the event's native scan code: an X keyboard code (the X and the
// Wayland backends both report them; 10 .. 19 are the keys "1" .. "0" on
// every keyboard). An event without one (0) falls back to its Qt key, which
// names a digit only where the layout puts the digit on the key.
int DigitRowDigit(quint32 nativeScanCode, int qtKey);

// The character a Qt key names, in code page 932: Qt names the key of a
// character by that character (letters in upper case), whatever modifiers
// were held; empty for the keys that are no character.
std::string KeyCharacterBytes(int qtKey);

// The code of bytes the character path would receive for one key: a single
// byte, or a double-byte character; 0 for none (or more than one character).
KeyCode SingleCharacterCode(const std::string& bytes);

// Text committed by an input method, in code page 932 (characters the code
// page cannot hold are left out).
std::string TextBytes(const QString& text);

} // namespace tonepad::screen
