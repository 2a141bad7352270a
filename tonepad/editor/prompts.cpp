/*
 * One-row prompts and editors built on the toolkit's key wait and its decimal and hex editors.
 * Each prompt draws its labels, then runs the editors field by field, going forward on Enter and
 * back on Escape; most clear the row they used before returning. A key read by KeyWait only to
 * show the cursor is pushed back with UngetKey, so the editor that follows receives it as its
 * first key. The exclusive-line helpers draw a byte row in which placeholder bytes and the end
 * byte appear by name, and edit one byte of it in place.
 */
#include "tonepad/editor/prompts.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr Attribute kLabelCyan = 0xB0;   // black on cyan
constexpr Attribute kLabelYellow = 0xE0; // black on yellow
constexpr Attribute kValue = 15;         // white on black
constexpr Attribute kPlaceholderName = 0xF0;
constexpr Attribute kExclusiveLine = 0x10F; // white on black, underlined
// The end set used by most editors here: editing ends on Escape or Enter.
constexpr uint16_t kEscEnter = kEndEscape | kEndEnter;

void Label(Toolkit& ui, int column, int row, Attribute attr, const char* text)
{
    ui.TextInWindow(nullptr, text, attr, column, row);
}

void Value(Toolkit& ui, int column, int row, const std::string& text)
{
    ui.TextInWindow(nullptr, text, kValue, column, row);
}

bool IsHexKey(KeyCode k)
{
    return (k >= '0' && k <= '9') || (k >= 'A' && k <= 'F') || (k >= 'a' && k <= 'f');
}

// A placeholder byte indexes kPlaceholderNames by its distance from kExGate.
bool IsPlaceholder(uint8_t b) { return b >= kExGate && b <= kExSendSum; }

constexpr const char* kPlaceholderNames[5] = {"gt", "ve", "ch", "cs", "ss"};

} // namespace

// The starting values are at least 1, and a null step pointer turns this into a measure-only
// prompt. Escape in MEAS leaves without touching measure, while Escape in STEP returns to MEAS
// editing. measure and *step are written only after every field has ended with Enter.
int MeasStepPrompt(Toolkit& ui, int column, int row, int32_t& measure, int32_t* step)
{
    int32_t m = measure > 0 ? measure : 1;
    int32_t s = step ? (*step > 0 ? *step : 1) : 0;
    for (;;) {
        ui.ClearCells(column, row, 32);
        Label(ui, column, row, kLabelCyan, "MEAS");
        const std::string shown = Format("%4d", m);
        Value(ui, column + 4, row, shown);
        // The cursor waits on the last digit; the key is then pushed back for EditDecimal.
        KeyCode k = ui.KeyWait(column + 7, row, kValue, shown.back());
        // Space or Right at the first cell: the end of the song.
        if (k == kKeySpace || k == kKeyRight) {
            // Space or Right sets 9999 and becomes Enter, so the pushed-back key hands the editor
            // an Enter straight away.
            m = 9999;
            k = kKeyEnter;
        }
        ui.UngetKey(k);
        k = ui.EditDecimal(1, 9999, column + 4, row, 4, m, kValue, kValue, kEscEnter);
        if (k == kKeyEscape) {
            ui.ClearCells(column, row, 32);
            return kKeyEscape;
        }
        if (step) {
            Label(ui, column + 8, row, kLabelCyan, "STEP");
            k = ui.EditDecimal(1, 9999, column + 12, row, 4, s, kValue, kValue, kEscEnter);
            if (k == kKeyEscape)
                continue;
        }
        measure = m;
        if (step)
            *step = s;
        ui.ClearCells(column, row, 32);
        return kKeyEnter;
    }
}

// Editing always starts from 0, not from the current bias. bias changes only on Enter, the row is
// cleared on every exit, and the ending key is returned.
KeyCode BiasPrompt(Toolkit& ui, int column, int row, int32_t& bias)
{
    ui.ClearCells(column, row, 32);
    Label(ui, column, row, kLabelCyan, "BIAS");
    int32_t b = 0;
    const KeyCode k = ui.EditDecimal(-99, 99, column + 4, row, 4, b, kValue, kValue, kEscEnter);
    if (k == kKeyEnter)
        bias = b;
    ui.ClearCells(column, row, 32);
    return k;
}

// Draws no label and clears nothing; it edits two cells in the range 1-99.
KeyCode TrackNumberPrompt(Toolkit& ui, int column, int row, int32_t& track)
{
    return ui.EditDecimal(1, 99, column, row, 2, track, kValue, kValue, kEscEnter);
}

// Five fields, numbered 0-4: track, top, end, times and bias. Enter moves forward and Escape moves
// back. Escape in the track field leaves with Escape, and Enter in the bias field accepts.
int CopyPrompt(Toolkit& ui, int column, int row, int32_t& track, int32_t& top, int32_t& end, int32_t& times,
               int32_t& bias)
{
    ui.ClearCells(column, row, 33);
    Label(ui, column, row, kLabelYellow, "COPY");
    Label(ui, column + 5, row, kLabelYellow, "TR.");
    Value(ui, column + 8, row, Format("%2d", track));
    Label(ui, column + 10, row, kLabelCyan, "TOP");
    Value(ui, column + 13, row, Format("%4d", top));
    Label(ui, column + 17, row, kLabelCyan, "END");
    Value(ui, column + 20, row, Format("%4d", std::max(end, top)));
    Label(ui, column + 25, row, kLabelCyan, "TIMES");
    Value(ui, column + 30, row, Format("%3d", times));
    int field = 0;
    for (;;) {
        KeyCode k = kKeyEscape;
        switch (field) {
        case 0: k = ui.EditDecimal(1, 99, column + 8, row, 2, track, kValue, kValue, kEscEnter); break;
        case 1: k = ui.EditDecimal(1, 9999, column + 13, row, 4, top, kValue, kValue, kEscEnter); break;
        case 2:
            // The end never shows below the top.
            end = std::max(end, top);
            k = ui.EditDecimal(1, 9999, column + 20, row, 4, end, kValue, kValue, kEscEnter);
            break;
        case 3: k = ui.EditDecimal(1, 999, column + 30, row, 3, times, kValue, kValue, kEscEnter); break;
        default:
            // BiasPrompt returns whatever key ended it, so it is repeated until that key is Enter
            // or Escape.
            do
                k = BiasPrompt(ui, column + 33, row, bias);
            while (k != kKeyEnter && k != kKeyEscape);
            break;
        }
        if (k == kKeyEnter) {
            if (field == 4) {
                ui.ClearCells(column, row, 33);
                return kKeyEnter;
            }
            ++field;
        } else if (k == kKeyEscape) {
            if (field == 0) {
                ui.ClearCells(column, row, 33);
                return kKeyEscape;
            }
            --field;
        }
    }
}

// The resolution ranges over 1..timeBase, and a timeBase below 1 still allows 1. Any ending key
// other than Enter or Escape re-enters the resolution editor. In the rate field (0-100), Right
// opens optionWindow when one is given and then edits the rate again, and Escape goes back to the
// resolution.
int QuantizePrompt(Toolkit& ui, int column, int row, int32_t& resolution, int32_t& rate, int32_t timeBase,
                   const std::function<void()>& optionWindow)
{
    ui.ClearCells(column, row, 32);
    Label(ui, column, row, kLabelCyan, "RESOLUTION");
    int field = 0;
    for (;;) {
        if (field == 0) {
            const KeyCode k = ui.EditDecimal(1, std::max(1, timeBase), column + 10, row, 3, resolution, kValue,
                                             kValue, kEscEnter);
            if (k == kKeyEscape) {
                ui.ClearCells(column, row, 32);
                return kKeyEscape;
            }
            if (k == kKeyEnter)
                field = 1;
            continue;
        }
        Label(ui, column + 14, row, kLabelCyan, "RATE");
        Label(ui, column + 22, row, kLabelCyan, "OPTION");
        const KeyCode k = ui.EditDecimal(0, 100, column + 18, row, 3, rate, kValue, kValue, kEscEnter | kEndRight);
        if (k == kKeyEnter) {
            ui.ClearCells(column, row, 32);
            return kKeyEnter;
        }
        if (k == kKeyEscape)
            field = 0;
        else if (k == kKeyRight && optionWindow)
            optionWindow();
    }
}

KeyCode ParameterDialog(Toolkit& ui, ParameterDialogState& state, char kind, int column, int row, int32_t& top,
                        int32_t& end, int32_t& delay, int32_t& width, int32_t& step, int32_t limit)
{
    // The kind sets the range and the small and large steps. P ranges over -8192..8191 with steps
    // of 128 and 1024. G has two fields over 0..9999, and V has two fields over 0..127. Any other
    // kind has five fields over 0..127 with steps of 1 and 8.
    int fields = 5;
    int32_t low = 0, high = 127, small = 1, large = 8;
    switch (kind) {
    case 'P': low = -8192; high = 8191; small = 128; large = 1024; break;
    case 'G': fields = 2; high = 9999; large = 10; break;
    case 'V': fields = 2; large = 10; break;
    default: break; // E, M, N, O, T
    }
    const bool directEntry = kind == 'G' || kind == 'V';
    limit = std::max(1, limit);
    // state.field carries the field across calls and is reset when it does not exist for this
    // kind.
    if (state.field >= fields || state.field < 0)
        state.field = 0;

    Label(ui, column, row, kLabelYellow, "top");
    Label(ui, column + 8, row, kLabelYellow, "end");
    if (fields == 5) {
        Label(ui, column + 16, row, kLabelYellow, "delay");
        Label(ui, column + 26, row, kLabelYellow, "width");
        Label(ui, column + 36, row, kLabelYellow, "step");
    }
    struct Field {
        int32_t* value;
        int at;   // first cell of the value
        int size; // cells
    };
    const Field all[5] = {{&top, 3, 5}, {&end, 11, 5}, {&delay, 21, 5}, {&width, 31, 5}, {&step, 40, 4}};
    auto text = [&](int f) {
        const int32_t v = *all[f].value;
        // The width is shown modulo 100000 so that it fits five cells: 123456 shows as 23456.
        return f == 3 ? Format("%5d", v % 100000) : Format(f == 4 ? "%4d" : "%5d", v);
    };
    auto show = [&](int f) { Value(ui, column + all[f].at, row, text(f)); };
    for (int f = 0; f < fields; ++f)
        show(f);

    for (;;) {
        const int f = state.field;
        const std::string shown = text(f);
        const int last = column + all[f].at + all[f].size - 1;
        KeyCode k = ui.KeyWait(last, row, kValue, shown.back());
        show(f);
        // For G and V, a digit in the top or end field starts direct entry over the field's last
        // four cells. An Enter there is reported to the caller as Page Up.
        if (directEntry && f < 2 && k >= '0' && k <= '9') {
            ui.UngetKey(k);
            k = ui.EditDecimal(low, high, last - 3, row, 4, *all[f].value, kValue, kValue, kEscEnter);
            show(f);
            return k == kKeyEnter ? kKeyPageUp : k;
        }
        switch (f) {
        case 0: StepValue(top, k, low, high, small, large); break;
        case 1: StepValue(end, k, low, high, small, large); break;
        case 2:
            // The width never drops below 1.
            StepValue(delay, k, 0, limit - 1, 1, 10);
            if (delay + width > limit)
                width = limit - delay;
            break;
        case 3: StepValue(width, k, 1, std::max(1, limit - delay), 1, 10); break;
        default: StepValue(step, k, 1, limit, 1, 10); break;
        }
        for (int i = 0; i < fields; ++i)
            show(i);
        // Left and Right move the field without passing either end, and the key is always
        // returned.
        if (k == kKeyLeft || k == kKeyRight) {
            if (k == kKeyLeft && f > 0)
                --state.field;
            if (k == kKeyRight && f + 1 < fields)
                ++state.field;
            return k;
        }
        // These keys go back to the caller; any other key only steps the value, and the loop
        // continues.
        const bool passKey = k == kKeyEnter || k == kKeyEscape || (k >= '1' && k <= '5') || k == 'M' || k == 'm' ||
            (k >= FunctionKey(1) && k <= FunctionKey(10)) || k == kKeyPageUp || k == kKeyPageDown ||
            k == kKeyShiftPageUp || k == kKeyShiftPageDown;
        if (passKey)
            return k;
    }
}

// Each byte takes three cells. A placeholder, the end byte and everything after the first end byte
// show as " ..". The second pass writes the placeholder names over their cells, and "F7" when
// showF7 is set, stopping at the first end byte. The info field shows the byte under the cursor in
// decimal and in eight bits: 65 gives " 65 01000001".
void DrawExclusiveLine(Toolkit& ui, const uint8_t* bytes, int length, int column, int row, int cursor,
                       int infoColumn, int infoRow, bool showF7)
{
    if (length <= 0)
        return;
    std::string line;
    bool ended = false;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (ended || IsPlaceholder(b) || b == kExEnd) {
            line += " ..";
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, " %02X", b);
            line += buf;
        }
        if (b == kExEnd)
            ended = true;
    }
    ui.TextInWindow(nullptr, line, kExclusiveLine, column, row);
    for (int i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (IsPlaceholder(b))
            ui.TextInWindow(nullptr, kPlaceholderNames[b - kExGate], kPlaceholderName, column + 3 * i + 1, row);
        if (b == kExEnd) {
            if (showF7)
                ui.TextInWindow(nullptr, "F7", kPlaceholderName, column + 3 * i + 1, row);
            break;
        }
    }
    if (cursor >= 0 && cursor < length) {
        const uint8_t b = bytes[cursor];
        std::string info = Format("%3d ", b);
        for (int bit = 7; bit >= 0; --bit)
            info += (b >> bit) & 1 ? '1' : '0';
        ui.TextInWindow(nullptr, info, kLabelYellow, infoColumn, infoRow);
    }
}

// A position outside the line returns Escape and changes nothing. The cursor waits on the byte's
// second cell, showing the low hex digit or the placeholder name's second letter. A hex key is
// pushed back and edited as 0-127 in two hex cells. F1-F5 store the placeholders
// kExGate..kExGate+4 and return Right. F10 fills from this byte to the end of the line with the
// end byte.
KeyCode EditExclusiveByte(Toolkit& ui, uint8_t* bytes, int length, int column, int row, int position)
{
    if (position < 0 || position >= length)
        return kKeyEscape;
    uint8_t& b = bytes[position];
    const int cell = column + 3 * position;
    static const char kHex[] = "0123456789ABCDEF";
    const char shown = IsPlaceholder(b) ? kPlaceholderNames[b - kExGate][1] : kHex[b & 15];
    KeyCode k = ui.KeyWait(cell + 2, row, kExclusiveLine, shown);
    if (IsHexKey(k)) {
        ui.UngetKey(k);
        int32_t v = b;
        k = ui.EditHex(0, 127, cell + 1, row, 2, v, kExclusiveLine, kExclusiveLine,
                       kEndEscape | kEndEnter | kEndArrows | kEndOther | kEndFunction);
        b = static_cast<uint8_t>(v);
        return k;
    }
    if (k >= FunctionKey(1) && k <= FunctionKey(5)) {
        b = static_cast<uint8_t>(kExGate + (k - FunctionKey(1)));
        return kKeyRight;
    }
    if (k == FunctionKey(10)) {
        std::fill(bytes + position, bytes + length, kExEnd);
        return k;
    }
    return k;
}

} // namespace tonepad
