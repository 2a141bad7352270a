// Qt key events in the terms of the text screen's key input: virtual-key
// numbers, the event's modifiers, and the code page 932 bytes of the
// characters a key or the input method delivers.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <string>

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

// Text committed by an input method, in code page 932 (characters the code
// page cannot hold are left out).
std::string TextBytes(const QString& text);

} // namespace tonepad::screen
