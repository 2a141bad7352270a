/*
 * Shows an event filter as a centred framed window, one OFF/ON row per filter word from word 2 on,
 * with the low and high key numbers on row 10 when that row is shown. A key loop then edits one
 * field at a time until Enter or Escape, which it returns; every edit lands directly in the
 * caller's filter.
 */
#include "tonepad/editor/editfilterdialog.h"

#include <algorithm>
#include <cstdio>

namespace tonepad {

using namespace screen;

namespace {

constexpr int kWidth = 22;
constexpr Attribute kTitleAttr = 160;
constexpr Attribute kRowAttr = 176;
constexpr Attribute kValueAttr = 15;
constexpr int kFrame = kFrameLine | 11; // cyan lines on both sides
constexpr int kSwitchColumn = 18;
constexpr int kLoColumn = 8;
constexpr int kHiColumn = 14;
constexpr int kKeyRow = 10; // the row of word 11 (notes and their key range)

// The row texts of words 2 to 16.
constexpr const char* kRowTexts[15] = {
    "PITCH BEND       :", "PROGRAM CHANGE   :", "PEDAL            :", "VOLUME           :",
    "EXPRESSION       :", "MODULATION       :", "CONTROL CHANGE   :", "AFTER TOUCH(CH.) :",
    "AFTER TOUCH(KEY) :", "KEY# Lo    Hi    :", "TEMPO CHANGE     :", "MIDI CH. CHANGE  :",
    "EXCLUSIVE MESSAGE:", "PANPOT           :", "TRACK MEMO       :",
};

std::string Number(int32_t v)
{
    char buf[16];
    // Numbers are right-aligned in three columns, the width of the key-range fields.
    std::snprintf(buf, sizeof buf, "%3d", v);
    return buf;
}

} // namespace

int EditFilterDialog(Toolkit& ui, const char* title, edit::EditFilter& filter, int rows)
{
    // rows is held to 1..15, the count of row texts, so kRowTexts[r - 1] stays in bounds.
    rows = std::clamp(rows, 1, 15);
    const TextScreen& screen = ui.screen();
    // The height is rows + 1 because the rows start at window row 1, below the title.
    const ScreenWindow window{(screen.Columns() - kWidth) / 2, std::max(0, (screen.Rows() - (rows + 1)) / 2), kWidth,
                              rows + 1};
    ui.DrawFramedWindow(window, title, kTitleAttr, kFrame, kFrame);
    // Only a dialog of at least 10 rows has the key row, so the 9-row quantize window never shows
    // Lo and Hi.
    const bool keyRow = rows >= kKeyRow;
    for (int r = 1; r <= rows; ++r) {
        ui.TextInWindow(&window, kRowTexts[r - 1], kRowAttr, 0, r);
        // Window row r shows filter word r + 1.
        ui.TextInWindow(&window, filter[r + 1] ? " ON" : "OFF", kValueAttr, kSwitchColumn, r);
    }
    if (keyRow) {
        ui.TextInWindow(&window, Number(filter[edit::kFilterKeyLow]), kValueAttr, kLoColumn, kKeyRow);
        ui.TextInWindow(&window, Number(filter[edit::kFilterKeyHigh]), kValueAttr, kHiColumn, kKeyRow);
    }

    enum Field { kSwitch, kHigh, kLow };
    int row = 1;
    Field field = kSwitch;
    const uint16_t numberKeys = kEndEscape | kEndEnter | kEndArrows;
    for (;;) {
        const int y = window.top + row;
        KeyCode k;
        if (field == kSwitch) {
            k = ui.EditToggle(window.left + kSwitchColumn, y, filter[row + 1]);
        } else {
            const int word = field == kHigh ? edit::kFilterKeyHigh : edit::kFilterKeyLow;
            const int column = window.left + (field == kHigh ? kHiColumn : kLoColumn);
            k = ui.EditDecimal(0, 127, column, y, 3, filter[word], kValueAttr, kValueAttr, numberKeys);
            // The number is redrawn after editing so it shows right-aligned whatever was typed.
            ui.TextInWindow(nullptr, Number(filter[word]), kValueAttr, column, y);
        }
        switch (k) {
        case kKeyEnter: return kKeyEnter;
        case kKeyEscape: return kKeyEscape;
        // Up and Down stop at the first and last rows and always return to the switch field.
        case kKeyUp:
            if (row > 1)
                --row;
            field = kSwitch;
            break;
        case kKeyDown:
            if (row < rows)
                ++row;
            field = kSwitch;
            break;
        case kKeyLeft:
            // Left goes from the switch to Hi and from Hi to Lo, and stays on Lo.
            if (row == kKeyRow && keyRow)
                field = field == kSwitch ? kHigh : kLow;
            break;
        case kKeyRight:
            if (field == kLow)
                field = kHigh;
            else if (field == kHigh)
                field = kSwitch;
            break;
        default: break;
        }
    }
}

} // namespace tonepad
