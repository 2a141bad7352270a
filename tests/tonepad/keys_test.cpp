// The key input of the text screen: window events to key codes, the queue
// and the wait for a key.
#include <gtest/gtest.h>

#include <stdexcept>

#include "screenharness.h"
#include "tonepad/screen/keyinput.h"

using namespace tonepad::screen;
using tonepadtest::Keys;

namespace {

// Down, Press and Up drive KeyDown, KeyPress and KeyUp in the switch below, and Lost drives
// FocusLost.
enum EventKind { Down, Press, Up, Lost };
// One window event for a test case. mods defaults to 0, so a key up that lists none is a release
// with no modifiers held.
struct Event {
    EventKind kind;
    int value; // virtual key or character byte
    unsigned mods = 0;
};

// fontDialogs is how many times onFontKey must fire for the case. It is 0 unless the case says
// otherwise.
struct TranslationCase {
    const char* what;
    std::vector<Event> events;
    std::vector<KeyCode> expected;
    int fontDialogs = 0;
};

// Empties the queue through WaitKey and returns the codes in queue order. The loop is bounded by
// KeyCount, so WaitKey is only called when a key is already there and never has to wait.
std::vector<KeyCode> Drain(KeyInput& in)
{
    // WaitKey needs a pump or it throws logic_error, as the last queue test shows; this one does
    // nothing.
    struct Nothing : EventPump {
        void ProcessPending() override {}
        void WaitForEvents(int) override {}
    } none;
    in.SetPump(&none);
    std::vector<KeyCode> out;
    while (in.KeyCount() > 0)
        out.push_back(in.WaitKey());
    // The pump is a local object, so it is unset before it goes out of scope.
    in.SetPump(nullptr);
    return out;
}

} // namespace

TEST(KeyTranslation, WindowEventsBecomeOneCodeEach)
{
    // These bits are or-ed into Event::mods. The expected codes show how they combine: F1 is 0x70,
    // and with Shift and Ctrl it becomes 0xD70 = 0x800 + 0x400 + 0x100 + 0x70. Home is 0x24, and
    // with Alt it becomes 0x8224.
    const unsigned S = kModShift, A = kModAlt, C = kModCtrl;
    // Each case sends its events to a fresh KeyInput and compares every queued code, in order,
    // against expected.
    const TranslationCase cases[] = {
        {"a double-byte character typed as two bytes is one code", {{Press, 0x88}, {Press, 0x9F}}, {0x889F}},
        {"a lead byte waits for its trail byte", {{Press, 0x82}}, {}},
        {"half-width katakana are single bytes", {{Press, 0xB1}, {Press, 'a'}}, {0xB1, 'a'}},
        {"a byte that cannot be a trail byte is taken on its own", {{Press, 0x81}, {Press, '%'}}, {'%'}},
        {"Enter comes through the character path only", {{Down, 13}, {Press, 13}, {Up, 13}}, {13}},
        {"Ctrl+A arrives as the control character", {{Down, 17}, {Press, 1}, {Up, 17}}, {1}},
        {"letters come only through the character path", {{Down, 65}, {Press, 'a'}, {Up, 65}}, {'a'}},
        {"a plain arrow comes on key down", {{Down, 37}, {Up, 37}}, {kKeyLeft}},
        {"a held arrow repeats into an empty queue", {{Down, 40}, {Down, 40}}, {kKeyDown}},
        {"an arrow pressed while keys wait adds nothing", {{Press, 'x'}, {Down, 38}, {Up, 38}}, {'x'}},
        {"Shift+Left comes once, with its modifier",
         {{Down, 16, S}, {Down, 37, S}, {Up, 37, S}, {Up, 16}}, {0x8125}},
        {"Page Up, Home, Insert and Delete on key up", {{Up, 33}, {Up, 36}, {Up, 45}, {Up, 46}},
         {kKeyPageUp, kKeyHome, kKeyInsert, kKeyDelete}},
        {"modifier bits add up", {{Up, 112, S | C}, {Up, 121, S}, {Up, 36, A}, {Up, 33, C}},
         {0xD70, 0x979, 0x8224, 0x8421}},
        {"F12 asks for the screen font and is queued", {{Up, 123}}, {kKeyF12}, 1},
        {"Shift+F12 does not ask for the font", {{Up, 123, S}}, {0x97B}, 0},
        {"keys without a code of their own queue nothing on key up", {{Up, 96}, {Up, 186}, {Up, 65, C}}, {}},
        // A quick chord lets go of the modifier before the key: the key keeps
        // the modifiers it went down with.
        {"Shift+F10 as a quick chord", {{Down, 16, S}, {Down, 121, S}, {Up, 16}, {Up, 121}}, {0x979}},
        {"Shift+F1 as a quick chord", {{Down, 16, S}, {Down, 112, S}, {Up, 16}, {Up, 112}}, {0x970}},
        {"Shift+F6 as a quick chord", {{Down, 16, S}, {Down, 117, S}, {Up, 16}, {Up, 117}}, {0x975}},
        {"Shift+Page Up as a quick chord", {{Down, 16, S}, {Down, 33, S}, {Up, 16}, {Up, 33}}, {0x8121}},
        {"Shift+Home as a quick chord", {{Down, 16, S}, {Down, 36, S}, {Up, 16}, {Up, 36}}, {0x8124}},
        {"Shift+Left as a quick chord", {{Down, 16, S}, {Down, 37, S}, {Up, 16}, {Up, 37}}, {0x8125}},
        {"Ctrl+Shift+F1 as a quick chord",
         {{Down, 17, C}, {Down, 16, S | C}, {Down, 112, S | C}, {Up, 17, S}, {Up, 16}, {Up, 112}}, {0xD70}},
        {"Alt+Home as a quick chord", {{Down, 18, A}, {Down, 36, A}, {Up, 18}, {Up, 36}}, {0x8224}},
        {"a modifier pressed after the key is not the key's", {{Down, 121}, {Down, 16, S}, {Up, 121, S}, {Up, 16}},
         {kKeyF10}},
        {"each press has its own modifiers",
         {{Down, 16, S}, {Down, 121, S}, {Up, 16}, {Up, 121}, {Down, 121}, {Up, 121}}, {0x979, kKeyF10}},
        {"a key held when the keyboard was lost takes its key up's modifiers",
         {{Down, 121, S}, {Lost, 0}, {Up, 121, C}}, {0xC79}},
    };
    // A new KeyInput per case keeps held modifiers and a waiting lead byte from leaking into the
    // next case.
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(c.what);
        KeyInput in;
        int fonts = 0;
        // Counts font requests so F12 and Shift+F12 can be told apart.
        in.onFontKey = [&] { ++fonts; };
        for (const Event& e : c.events) {
            switch (e.kind) {
            case Down: in.KeyDown(e.value, e.mods); break;
            // KeyPress takes one byte of a character; a double-byte character arrives as two
            // calls.
            case Press: in.KeyPress(static_cast<uint8_t>(e.value)); break;
            case Up: in.KeyUp(e.value, e.mods); break;
            case Lost: in.FocusLost(); break;
            }
        }
        EXPECT_EQ(Drain(in), c.expected);
        EXPECT_EQ(fonts, c.fontDialogs);
    }
}

TEST(KeyTranslation, TheModifierWordFollowsTheModifierKeys)
{
    KeyInput in;
    in.KeyDown(16, kModShift);
    // In the modifier word, Shift is 2, Ctrl 4 and Alt 8.
    EXPECT_EQ(in.ModifierState(), 2);
    in.KeyDown(17, kModShift | kModCtrl);
    in.KeyDown(18, kModShift | kModCtrl | kModAlt);
    EXPECT_EQ(in.ModifierState(), 2 | 4 | 8);
    // Letting go of Ctrl leaves Shift and Alt, giving 2 | 8.
    in.KeyUp(17, kModShift | kModAlt);
    EXPECT_EQ(in.ModifierState(), 2 | 8);
    // A window that loses the keyboard hears no key up: nothing stays held.
    in.KeyPress(0x88);
    // FocusLost also drops the waiting lead byte 0x88, so 'b' comes out alone and not joined to
    // it.
    in.FocusLost();
    EXPECT_EQ(in.ModifierState(), 0);
    in.KeyPress('b');
    EXPECT_EQ(Drain(in), std::vector<KeyCode>{'b'});
}

TEST(KeyQueue, ACodeForAKeysPlaceCarriesTheCharacterTheLayoutTyped)
{
    KeyInput in;
    // The second argument is the character the layout typed. LastTypedAs returns it once WaitKey
    // hands over that code, and 0 for a key put without one.
    in.PutKey(ShiftDigitKey(2), '@');
    in.PutKey('a');
    in.PutKey(ShiftDigitKey(0), ')');
    const std::vector<KeyCode> codes = {ShiftDigitKey(2), 'a', ShiftDigitKey(0)};
    const std::vector<KeyCode> typed = {'@', 0, ')'};
    struct Nothing : EventPump {
        void ProcessPending() override {}
        void WaitForEvents(int) override {}
    } none;
    in.SetPump(&none);
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(in.WaitKey(), codes[i]) << i;
        EXPECT_EQ(in.LastTypedAs(), typed[i]) << i;
    }
    // A Shift digit code is 0x100 plus the digit character, and an Alt digit code is 0x200 plus
    // it: ShiftDigitKey(1) = 0x100 + '1' = 0x131.
    EXPECT_EQ(ShiftDigitKey(1), 0x131);
    EXPECT_EQ(ShiftDigitKey(9), 0x139);
    EXPECT_EQ(ShiftDigitKey(0), 0x130);
    EXPECT_EQ(AltDigitKey(7), 0x237);
}

TEST(KeyCodes, NoCharacterIsADigitRowKey)
{
    // "'" and '"' have keys of their own on a US keyboard and are Shift+7
    // and Shift+2 on a Japanese one: as characters they choose no track.
    for (KeyCode c = 0; c < 0x100; ++c)
        EXPECT_EQ(DigitRowNumber(c), 0) << c;
    // Every double-byte code with a lead byte from 0x81 to 0xFC is checked, each with trail byte
    // 0x40.
    for (KeyCode lead = 0x81; lead <= 0xFC; ++lead)
        EXPECT_EQ(DigitRowNumber(static_cast<KeyCode>(lead << 8 | 0x40)), 0) << lead;
    for (int d = 0; d <= 9; ++d) {
        SCOPED_TRACE(d);
        // Digit 0 names track 10, not 0.
        const int number = d == 0 ? 10 : d;
        EXPECT_EQ(DigitRowNumber(ShiftDigitKey(d)), number);
        EXPECT_EQ(DigitRowNumber(AltDigitKey(d)), number);
        EXPECT_FALSE(IsTypedCharacter(ShiftDigitKey(d)));
        EXPECT_FALSE(IsTypedCharacter(AltDigitKey(d)));
    }
    // Only Shift and Alt digit codes count; Shift+A, Ctrl+1 and F1 give 0.
    EXPECT_EQ(DigitRowNumber(kKeyShift + 'A'), 0);
    EXPECT_EQ(DigitRowNumber(kKeyCtrl + '1'), 0);
    EXPECT_EQ(DigitRowNumber(kKeyF1), 0);
}

TEST(KeyQueue, HoldsNinetyNineKeysAndDropsFurtherOnes)
{
    KeyInput in;
    // PutKey returns 1 for all 100 puts, even the one that is dropped.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(in.PutKey(static_cast<KeyCode>(1000 + i)), 1);
    EXPECT_EQ(in.KeyCount(), 99);
    // A Page Up key up reaching a full queue is dropped as well.
    in.KeyUp(33, 0); // through the window as well
    const std::vector<KeyCode> all = Drain(in);
    ASSERT_EQ(all.size(), 99u);
    EXPECT_EQ(all.front(), 1000);
    EXPECT_EQ(all.back(), 1098) << "first in, first out; the 100th key is lost";
}

TEST(KeyQueue, WaitKeyPumpsEventsAndCallsTheIdleCallbackUntilAKeyComes)
{
    struct CountingPump : EventPump {
        KeyInput* in = nullptr;
        int processed = 0, waits = 0;
        void ProcessPending() override
        {
            // On the third pass the pump queues two keys, which ends the wait.
            if (++processed == 3) {
                in->PutKey('q');
                in->PutKey('r');
            }
        }
        void WaitForEvents(int maxMs) override
        {
            ++waits;
            // A non-positive wait would make WaitKey busy-loop.
            EXPECT_GT(maxMs, 0) << "the wait sleeps, it does not spin";
        }
    } pump;
    KeyInput in(&pump);
    pump.in = &in;
    int idles = 0;
    // The counts show that WaitKey runs the idle callback after every pass, including the one that
    // brought 'q', but waits only between passes: 3 passes, 3 idles, 2 waits.
    EXPECT_EQ(in.WaitKey([&] { return ++idles; }), 'q');
    EXPECT_EQ(pump.processed, 3);
    EXPECT_EQ(idles, 3) << "the idle callback runs after every pass of events";
    EXPECT_EQ(pump.waits, 2);
    // 'r' is already queued, so WaitKey does not touch the pump and processed stays at 3.
    EXPECT_EQ(in.WaitKey(), 'r') << "a queued key comes without pumping";
    EXPECT_EQ(pump.processed, 3);

    KeyInput unpumped;
    // A KeyInput with no pump cannot wait, and WaitKey throws rather than block.
    EXPECT_THROW(unpumped.WaitKey(), std::logic_error);
}

TEST(KeyScript, NamesKeysAsTheScreensSeeThem)
{
    // Braces name keys, hex gives a raw code and LBrace gives '{'. For example, {S-A-Home} is
    // 0x8000 + 0x100 (Shift) + 0x200 (Alt) + 0x24 = 0x8324.
    EXPECT_EQ(Keys("a1{Enter}{Esc}{S-F10}{C-PgUp}{S-A-Home}{0x8125}{LBrace}"),
              (std::vector<KeyCode>{'a', '1', 13, 27, 0x979, 0x8421, 0x8324, 0x8125, '{'}));
    // A character given to the script as UTF-8 comes back as the single double-byte code the
    // screens use.
    EXPECT_EQ(Keys("あ"), std::vector<KeyCode>{0x82A0});
}
