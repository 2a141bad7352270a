/*
 * Turns the window's key events into queued key codes: KeyDown tracks held modifiers and records
 * the modifiers each key went down with, KeyPress joins lead and trail bytes into one code, and
 * KeyUp queues navigation and function keys with the modifiers recorded at their press. WaitKey
 * hands codes out oldest first, pumping events while the queue is empty, and FocusLost drops all
 * held state.
 */
#include "tonepad/screen/keyinput.h"

#include <stdexcept>

namespace tonepad::screen {

namespace {

// Maps the modifier word's bits (2 Shift, 4 Ctrl, 8 Alt) onto the event's bits (1 Shift, 4 Ctrl, 2
// Alt).
unsigned HeldModifiers(uint16_t word)
{
    unsigned m = 0;
    if (word & kHeldShift)
        m |= kModShift;
    if (word & kHeldCtrl)
        m |= kModCtrl;
    if (word & kHeldAlt)
        m |= kModAlt;
    return m;
}

bool IsPlainArrow(KeyCode code) { return code >= kKeyLeft && code <= kKeyDown; }

} // namespace

KeyCode NavigationCode(int vk)
{
    if (vk >= kVkPrior && vk <= kVkDown)
        return static_cast<KeyCode>(kKeyPageUp + (vk - kVkPrior));
    if (vk == kVkInsert)
        return kKeyInsert;
    if (vk == kVkDelete)
        return kKeyDelete;
    if (vk >= kVkF1 && vk <= kVkF12)
        return static_cast<KeyCode>(kKeyF1 + (vk - kVkF1));
    return 0;
}

int KeyInput::PutKey(KeyCode code, KeyCode typedAs)
{
    if (count_ < kQueueSize) {
        queue_[count_] = code;
        typedAs_[count_] = typedAs;
        ++count_;
    }
    return 1;
}

KeyCode KeyInput::WaitKey(const std::function<int()>& idle)
{
    while (count_ == 0) {
        if (!pump_)
            throw std::logic_error("a key was awaited with no event pump");
        // Pending events may call KeyDown, KeyPress or KeyUp, so the count is checked again before
        // sleeping.
        pump_->ProcessPending();
        if (idle)
            idle();
        if (count_ == 0)
            pump_->WaitForEvents(kWaitSliceMs);
    }
    const KeyCode code = queue_[0];
    lastTypedAs_ = typedAs_[0];
    for (int i = 1; i < count_; ++i) {
        queue_[i - 1] = queue_[i];
        typedAs_[i - 1] = typedAs_[i];
    }
    --count_;
    return code;
}

void KeyInput::Clear()
{
    count_ = 0;
    pendingLead_ = 0;
    lastTypedAs_ = 0;
}

void KeyInput::KeyDown(int vk, unsigned modifiers)
{
    switch (vk) {
    case kVkShift: modifiers_ |= kHeldShift; return;
    case kVkMenu: modifiers_ |= kHeldAlt; return;
    case kVkControl: modifiers_ |= kHeldCtrl; return;
    default: break;
    }
    // Records kWentDown with the press's modifier bits, so KeyUp uses them even when a modifier is
    // released first.
    if (vk > 0 && vk < kTrackedKeys)
        downModifiers_[static_cast<size_t>(vk)] = static_cast<uint8_t>(kWentDown | (modifiers & 7u));
    if (vk < kVkLeft || vk > kVkDown)
        return;
    // An arrow held with a modifier comes on key up with its modifier bits;
    // queueing the plain arrow as well would deliver one press twice.
    if ((modifiers | HeldModifiers(modifiers_)) != 0)
        return;
    // A plain arrow joins only an empty queue, so repeated presses while a screen is busy add
    // nothing.
    if (count_ == 0)
        PutKey(NavigationCode(vk));
}

void KeyInput::KeyPress(uint8_t byte)
{
    if (byte == kKeyEnter) {
        PutKey(kKeyEnter);
        return;
    }
    if (pendingLead_ != 0) {
        const uint16_t lead = pendingLead_;
        pendingLead_ = 0;
        if (IsCp932Trail(byte)) {
            PutKey(static_cast<KeyCode>(lead + byte));
            return;
        }
        // Not a trail byte: the lone lead byte is dropped and this byte is
        // taken on its own.
    }
    if (platform::IsCp932Lead(byte)) {
        // Kept in the high byte, so adding the trail byte later gives lead x 256 + trail.
        pendingLead_ = static_cast<uint16_t>(byte << 8);
        return;
    }
    PutKey(byte);
}

void KeyInput::KeyUp(int vk, unsigned modifiers)
{
    switch (vk) {
    case kVkShift: modifiers_ &= static_cast<uint16_t>(~kHeldShift); return;
    case kVkMenu: modifiers_ &= static_cast<uint16_t>(~kHeldAlt); return;
    case kVkControl: modifiers_ &= static_cast<uint16_t>(~kHeldCtrl); return;
    case kVkReturn: return;
    default: break;
    }
    if (vk > 0 && vk < kTrackedKeys) {
        uint8_t& down = downModifiers_[static_cast<size_t>(vk)];
        // Shift down, F10 down, Shift up, F10 up: the entry holds 0x81, so modifiers become 1 and
        // the code 0x879 + 0x100 = 0x979.
        if (down & kWentDown)
            modifiers = down & 7u;
        down = 0;
    }
    KeyCode code = NavigationCode(vk);
    if (code == 0)
        return;
    if (modifiers & kModShift)
        code = static_cast<KeyCode>(code + kKeyShift);
    if (modifiers & kModAlt)
        code = static_cast<KeyCode>(code + kKeyAlt);
    if (modifiers & kModCtrl)
        code = static_cast<KeyCode>(code + kKeyCtrl);
    // Only an unmodified F12 equals kKeyF12; the font dialog runs before the F12 code is queued.
    if (code == kKeyF12 && onFontKey)
        onFontKey();
    if (IsPlainArrow(code))
        return;
    PutKey(code);
}

// The queue itself is kept; only held modifiers, a half-typed character and the press records go.
void KeyInput::FocusLost()
{
    modifiers_ = 0;
    pendingLead_ = 0;
    downModifiers_.fill(0);
}

} // namespace tonepad::screen
