/*
 * Runs the SUB COMMAND menu, which sends each function key to a modal window that edits song or
 * settings fields in place: the 16 MIDI BUS bytes, three 12-byte control file names, six play
 * filter flags, song clear and the exit question. Each window draws itself, then loops on a
 * toolkit edit call for its current row. It writes the value back after every key and moves with
 * Up/Down until Enter or Escape, so Escape keeps changes already made. A bus byte holds a mode in
 * bits 5-6 and a count in its low five bits. NormaliseBus runs before the first draw and after
 * every change, so covered channels always match the mode-4 channels above them.
 */
#include "tonepad/editor/subcommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp932.h"
#include "tonepad/editor/editor.h"
#include "tonepad/editor/mainscreen.h"

namespace tonepad {

using namespace screen;

namespace {

// Marks a channel swallowed by an earlier mode-4 channel. Bit 7 sets it apart from every byte that
// NormaliseBus or the window writes, all of which stay below 0x80.
constexpr uint8_t kCovered = 0xC0;
// A mode-3 byte with count 0: (0x40 >> 5) & 3 is 2, and adding one gives 3.
constexpr uint8_t kModeThree = 0x40;

// Bits 5 and 6 hold the mode minus one, so 0x20 gives 2 and 0x61 gives 4; bit 7 plays no part.
int BusMode(uint8_t b) { return ((b >> 5) & 3) + 1; }
// The count ranges over 0-31. NormaliseBus holds any span it makes to channel 15.
int BusCount(uint8_t b) { return b & 0x1F; }

// Takes integer halves of the spare columns and rows; with 80 columns and width 11 the left edge
// is (80 - 11) / 2 = 34.
ScreenWindow Centred(EditorScreens& s, int width, int height)
{
    return ScreenWindow{(s.screen().Columns() - width) / 2, (s.screen().Rows() - height) / 2, width, height};
}

// Draws the row of one channel at window row 2 + ch: its one-based number, the mode digit at
// column 6 and, for mode 4 only, the count at column 8.
void DrawBusChannel(EditorScreens& s, const ScreenWindow& w, int ch)
{
    Toolkit& ui = s.ui();
    const uint8_t b = s.model().song.busBlock[ch];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d ", ch + 1);
    ui.TextInWindow(&w, buf, 0xB0, 0, 2 + ch);
    // A covered channel shows only its number; both value cells are blanked.
    if (b == kCovered) {
        ui.TextInWindow(&w, "    ", 15, 6, 2 + ch);
        ui.TextInWindow(&w, "  ", 15, 8, 2 + ch);
        return;
    }
    // The trailing spaces reach column 9, so a count left from an earlier mode-4 state is wiped
    // when the mode changes.
    std::snprintf(buf, sizeof buf, "%1d   ", BusMode(b));
    ui.TextInWindow(&w, buf, 15, 6, 2 + ch);
    if (BusMode(b) == 4) {
        std::snprintf(buf, sizeof buf, "%2d", BusCount(b));
        ui.TextInWindow(&w, buf, 15, 8, 2 + ch);
    }
}

// Redraws the values, memo and staff parts of the main screen. It is used where a window or an
// unknown key has drawn over them.
void RedrawMain(EditorScreens& s) { DrawMainScreen(s, kMainValues | kMainMemo | kMainStaff); }

} // namespace

// Makes one forward pass in which coveredUntil is the last channel swallowed by the latest mode-4
// channel. Example: bus[2] = 0x63 (mode 4, count 3) gives coveredUntil = min(15, 2 + 3 - 1) = 4,
// so channels 3 and 4 become 0xC0, and a 0xC0 at channel 5 becomes 0x40.
void NormaliseBus(uint8_t bus[16])
{
    int coveredUntil = -1;
    for (int ch = 0; ch < 16; ++ch) {
        // Inside a span the byte is overwritten whatever it held, including a mode-4 byte whose
        // own span is then lost.
        if (ch <= coveredUntil) {
            bus[ch] = kCovered;
            continue;
        }
        // A marker outside any span is freed, so shortening or removing a span releases the
        // channels behind it.
        if (bus[ch] == kCovered)
            bus[ch] = kModeThree;
        const int mode = BusMode(bus[ch]);
        // Mode 2 is reduced to its bare form, e.g. 0x25 becomes 0x21.
        if (mode == 2)
            bus[ch] = 0x20 | 1;
        // Count 1 gives coveredUntil = ch, which swallows nothing because later channels are past
        // it; count 0 covers to the end.
        if (mode == 4) {
            const int k = BusCount(bus[ch]);
            // Held to the 16 channels there are.
            coveredUntil = k == 0 ? 15 : std::min(15, ch + k - 1);
        }
    }
}

// Channel 0 can never be covered (coveredUntil starts at -1), so the cursor can always start
// there.
void MidiBusWindow(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    uint8_t* bus = s.model().song.busBlock;
    ui.DrawFunctionKey(20, 1);
    const ScreenWindow w = Centred(s, 11, 18);
    ui.DrawFramedWindow(w, " MIDI BUS", 0xE0, 11, kFrameLine | 11);
    ui.TextInWindow(&w, "CH. MODE  ", 0xB0, 0, 1);
    NormaliseBus(bus);
    for (int ch = 0; ch < 16; ++ch)
        DrawBusChannel(s, w, ch);
    int ch = 0;
    for (;;) {
        const int row = w.top + 2 + ch;
        // before is kept apart from mode so the Page key wrap tests the mode shown before
        // EditDecimal changed it.
        const int before = BusMode(bus[ch]);
        int32_t mode = before;
        KeyCode key = ui.EditDecimal(1, 4, w.left + 5, row, 2, mode, 15, 15, kEndFirstKey);
        // Page Up on mode 4 wraps to 1 and Page Down on mode 1 wraps to 4. In any other case mode
        // keeps what EditDecimal left.
        if (key == kKeyPageUp && before == 4)
            mode = 1;
        else if (key == kKeyPageDown && before == 1)
            mode = 4;
        // A digit or page key rebuilds the byte from the mode alone. Modes 2 and 4 get count 1, so
        // picking mode 4 stores 0x61 and covers nothing until the count is raised.
        const bool set = (key >= '1' && key <= '4') || key == kKeyPageUp || key == kKeyPageDown;
        if (set) {
            bus[ch] = static_cast<uint8_t>((mode - 1) * 32 + ((mode == 2 || mode == 4) ? 1 : 0));
            NormaliseBus(bus);
            for (int c = 0; c < 16; ++c)
                DrawBusChannel(s, w, c);
            // The cursor stays on the channel just set; the channel cannot cover itself.
            continue;
        }
        // Right on a mode-4 channel edits its count at column 8. The key that ends that edit falls
        // through to the handling below, so Up or Down both stores the count and moves.
        if (key == kKeyRight && BusMode(bus[ch]) == 4) {
            int32_t count = BusCount(bus[ch]);
            key = ui.EditDecimal(0, 16, w.left + 8, row, 2, count, 15, 15,
                                 kEndEscape | kEndEnter | kEndUp | kEndDown | kEndLeft);
            // A count of 16 covers every channel after this one, as 0 does.
            bus[ch] = static_cast<uint8_t>((bus[ch] & 0x60) | (count & 0x1F));
            NormaliseBus(bus);
            for (int c = 0; c < 16; ++c)
                DrawBusChannel(s, w, c);
        }
        // Up and Down skip covered channels. When no uncovered channel lies in that direction, ch
        // stays put.
        if (key == kKeyUp) {
            for (int c = ch - 1; c >= 0; --c)
                if (bus[c] != kCovered) {
                    ch = c;
                    break;
                }
        } else if (key == kKeyDown) {
            for (int c = ch + 1; c < 16; ++c)
                if (bus[c] != kCovered) {
                    ch = c;
                    break;
                }
        } else if (key == kKeyEnter || key == kKeyEscape) {
            // Enter and Escape both just leave, because every change has already been stored in
            // bus.
            return;
        }
    }
}

// strnlen stops at 12, so a name filling all 12 bytes is read without a terminating zero.
void ControlFileNameWindow(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    auto& names = s.model().song.controlFileNames;
    ui.DrawFunctionKey(21, 1);
    const ScreenWindow w = Centred(s, 20, 4);
    ui.DrawFramedWindow(w, " CONTROL FILE NAME", 0xE0, 11, 11);
    static const char* const kLabels[3] = {"GSD 1:", "GSD 2:", "CM-64:"};
    for (int i = 0; i < 3; ++i) {
        ui.TextInWindow(&w, kLabels[i], 0xB0, 0, 1 + i);
        ui.TextInWindow(&w, std::string(names[i], strnlen(names[i], 12)), 15, 7, 1 + i);
    }
    int i = 0;
    for (;;) {
        std::string name(names[i], strnlen(names[i], 12));
        const KeyCode key = ui.EditText(false, w.left + 7, w.top + 1 + i, 12, name, 15, 15,
                                        kEndEscape | kEndEnter | kEndUp | kEndDown);
        // The name ends at its first space, held to 12 bytes of whole characters.
        name = platform::Cp932Cut(name.substr(0, name.find(' ')), 12);
        // The whole field is zeroed before copying, so no bytes of a longer previous name remain
        // behind the new one.
        std::memset(names[i], 0, sizeof names[i]);
        std::memcpy(names[i], name.data(), name.size());
        // Up and Down stop at the first and last field instead of wrapping.
        if (key == kKeyUp)
            i = std::max(0, i - 1);
        else if (key == kKeyDown)
            i = std::min(2, i + 1);
        else if (key == kKeyEnter || key == kKeyEscape)
            return;
    }
}

// Any nonzero flag shows as ON. The toggle's result is written back after each key, so leaving
// with Escape keeps it.
void PlayFilterWindow(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    int32_t* filter = s.model().settings.playFilter;
    ui.DrawFunctionKey(25, 1);
    const ScreenWindow w = Centred(s, 22, 7);
    ui.DrawFramedWindow(w, "     PLAY  FILTER", 0x20, kFrameLine | 11, kFrameLine | 11);
    static const char* const kLabels[6] = {"AFTER TOUCH(POLY):", "CONTROL CHANGE   :", "PROGRAM CHANGE   :",
                                           "AFTER TOUCH(CH. ):", "PITCH BEND       :", "EXCLUSIVE MESSAGE:"};
    for (int i = 0; i < 6; ++i) {
        ui.TextInWindow(&w, kLabels[i], 0xB0, 0, 1 + i);
        ui.TextInWindow(&w, filter[i] ? " ON" : "OFF", 15, 18, 1 + i);
    }
    int i = 0;
    for (;;) {
        int32_t v = filter[i] ? 1 : 0;
        const KeyCode key = ui.EditToggle(w.left + 18, w.top + 1 + i, v);
        filter[i] = v;
        if (key == kKeyUp)
            i = std::max(0, i - 1);
        else if (key == kKeyDown)
            i = std::min(5, i + 1);
        else if (key == kKeyEnter || key == kKeyEscape)
            return;
    }
}

// Any key other than Enter at the question leaves the song untouched and returns false.
bool SongClearWindow(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    ui.DrawFunctionKey(28, 1);
    const ScreenWindow w = Centred(s, 24, 4);
    ui.DrawFramedWindow(w, "###### SONG CLEAR ######", 0xD0, kFrameLine | 13, kFrameLine | 13);
    if (ui.Confirm(w.left + 1, w.top + 2, 15) != kKeyEnter)
        return false;
    s.model().ClearSong(36);
    return true;
}

// Unlike the other windows it sits at a fixed place rather than centred. It returns Confirm's key
// unchanged, which SubCommandMenu compares with Enter.
int ExitWindow(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    ui.DrawFunctionKey(29, 1);
    const ScreenWindow window{25, 9, 28, 6};
    ui.DrawFramedWindow(window, "#####  EXIT TO MS-DOS  #####", 0xCF, kFrameLine | 12, kFrameLine | 12);
    ui.TextInWindow(&window, "           QUIT           ", 0xE0, 1, 2);
    return ui.Confirm(window.left + 1, window.top + 4, 15);
}

// Loops until a handled key. An unlisted key redraws the main screen and the key bar, then waits
// again, while F4 and F8 leave at once with 0.
int SubCommandMenu(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    ui.TextInWindow(nullptr, "    SUB COMMAND    ", 0xE0, 0, 1);
    ui.DrawFunctionKeyBar(2);
    for (;;) {
        const KeyCode key = ui.NextKey();
        switch (key) {
        case kKeyEscape:
        case kKeySpace: return 0;
        case '|':
            ui.TextInWindow(nullptr, "hello,world.", 0x40F, 0, 2);
            ui.NextKey();
            ui.SetCursorA(0, 0, 0, nullptr);
            // Clears all of row 2 so the text shown by '|' disappears.
            ui.ClearCells(0, 2, s.screen().Columns());
            return 0;
        case FunctionKey(1): MidiBusWindow(s); return 0;
        case FunctionKey(2): ControlFileNameWindow(s); return 0;
        case FunctionKey(4):
        case FunctionKey(8): return 0;
        case FunctionKey(6): PlayFilterWindow(s); return 0;
        case FunctionKey(9):
            // The main screen is redrawn whether or not the clear was confirmed, because the
            // window was drawn over it.
            SongClearWindow(s);
            RedrawMain(s);
            return 0;
        // Only a confirmed EXIT yields -1; a refusal returns to the caller like any other command.
        case FunctionKey(10): return ExitWindow(s) == kKeyEnter ? -1 : 0;
        default:
            RedrawMain(s);
            ui.DrawFunctionKeyBar(2);
            break;
        }
    }
}

} // namespace tonepad
