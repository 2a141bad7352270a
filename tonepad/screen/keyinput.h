// The keyboard of the text screen: the window's key events become key codes
// (keycodes.h) in a queue of 99 entries, and screen loops take them out with
// WaitKey, which lets the window's events run while it waits.
//
// Three window events feed the queue, named by the keys' virtual-key numbers
// (Page Up 33 .. Down 40, Insert 45, Delete 46, F1 112 .. F12 123, Shift 16,
// Ctrl 17, Alt 18, Enter 13):
//   KeyDown   Shift, Ctrl, Alt set their bit of the modifier word; a plain
//             arrow is queued at once, but only into an empty queue, so that a
//             held arrow repeats without piling up.
//   KeyPress  a character byte: Enter is queued as 13; a lead byte waits for
//             its trail byte and the pair is queued as one code.
//   KeyUp     the modifiers clear their bits; a navigation or function key is
//             queued with its modifier bits (plain arrows excepted: they came
//             on key down). F12 without modifiers also asks for the screen
//             font. Character keys queue nothing here.
// Each key therefore reaches the queue once: an arrow held with a modifier
// comes only on key up (with its modifier bits), characters only through
// KeyPress, and a byte that cannot follow a pending lead byte is taken on its
// own, so that no character ever turns into a navigation code.
//
// A key's modifier bits are those its own key-down event carried: a quick
// chord lets go of Shift before the key itself (Shift down, F10 down, Shift
// up, F10 up, all within a few milliseconds), and it is still Shift+F10.
// Only a key whose key down the window never saw (it got the keyboard while
// the key was held) takes the modifiers of its key-up event.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "tonepad/screen/keycodes.h"

namespace tonepad::screen {

// Lets the window's pending events run while a loop waits for a key. The Qt
// window pumps its event loop; tests script keys through it.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Processes what is pending now, without waiting.
    virtual void ProcessPending() = 0;
    // Sleeps until an event may have arrived, at most `maxMs` milliseconds.
    virtual void WaitForEvents(int maxMs) = 0;
};

// Modifier bits of a key event (the event's shift state).
enum KeyModifier : unsigned { kModShift = 1, kModAlt = 2, kModCtrl = 4 };

// Virtual-key numbers the translation knows.
enum VirtualKey : int {
    kVkReturn = 13,
    kVkShift = 16,
    kVkControl = 17,
    kVkMenu = 18, // Alt
    kVkPrior = 33,
    kVkLeft = 37,
    kVkDown = 40,
    kVkInsert = 45,
    kVkDelete = 46,
    kVkF1 = 112,
    kVkF12 = 123,
};

// Bits of the modifier word (ModifierState).
enum ModifierWord : uint16_t { kHeldShift = 2, kHeldCtrl = 4, kHeldAlt = 8 };

class KeyInput {
public:
    static constexpr int kQueueSize = 99;
    // How long one wait for events lasts before the idle callback runs again.
    static constexpr int kWaitSliceMs = 20;

    explicit KeyInput(EventPump* pump = nullptr) : pump_(pump) {}
    void SetPump(EventPump* pump) { pump_ = pump; }
    EventPump* pump() const { return pump_; }

    // Appends a code; a full queue drops it silently. Returns 1. `typedAs`
    // is the character the keyboard's layout gave for the key, when the code
    // stands for the key's place instead (a digit-row key with Shift): a text
    // field types that character (LastTypedAs), every other screen reads the
    // code. 0: the code is what was typed.
    int PutKey(KeyCode code, KeyCode typedAs = 0);
    int KeyCount() const { return count_; }
    // The oldest code, removed from the queue. While the queue is empty:
    // processes the pending events, calls `idle` (when given), and waits for
    // further events a slice at a time (no busy waiting). Throws
    // std::logic_error when there is no pump to wait on.
    KeyCode WaitKey(const std::function<int()>& idle = {});
    // The character the layout gave for the key WaitKey returned last (see
    // PutKey), or 0.
    KeyCode LastTypedAs() const { return lastTypedAs_; }
    void Clear();

    void KeyDown(int virtualKey, unsigned modifiers);
    void KeyPress(uint8_t byte);
    void KeyUp(int virtualKey, unsigned modifiers);
    // The window lost the keyboard: no modifier is held any more and a
    // half-typed double-byte character is forgotten.
    void FocusLost();

    // 2 Shift, 4 Ctrl, 8 Alt, as held now.
    uint16_t ModifierState() const { return modifiers_; }

    // Called for F12 without modifiers (the screen-font dialog).
    std::function<void()> onFontKey;

private:
    // Modifier bits a key went down with, kept until it comes up; 0 while no
    // key down of it was seen.
    static constexpr uint8_t kWentDown = 0x80;
    static constexpr int kTrackedKeys = 256;

    std::array<KeyCode, kQueueSize> queue_{};
    std::array<KeyCode, kQueueSize> typedAs_{};
    int count_ = 0;
    KeyCode lastTypedAs_ = 0;
    std::array<uint8_t, kTrackedKeys> downModifiers_{};
    uint16_t modifiers_ = 0;
    uint16_t pendingLead_ = 0;
    EventPump* pump_;
};

// The code a key-up event of `virtualKey` gives without modifiers, or 0 for
// a key that has none.
KeyCode NavigationCode(int virtualKey);

} // namespace tonepad::screen
