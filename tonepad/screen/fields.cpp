// The field editors of the toolkit: decimal and hexadecimal numbers, code
// page 932 text, a choice from a list, the key-wait cell, the OFF/ON toggle
// and the yes/no question.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/cp932.h"
#include "tonepad/screen/toolkit.h"

namespace tonepad::screen {

namespace {

// Fields never exceed the 128-byte work buffer of the editors.
constexpr int kFieldMax = 127;

// Only the ten ASCII digit codes count; callers pass the typed character, not the raw key.
bool IsDigitKey(KeyCode k) { return k >= '0' && k <= '9'; }

// The hexadecimal digit of a key ("a"-"f" taken as "A"-"F"), or 0.
char HexDigitOf(KeyCode k)
{
    // A digit yields the character '0' to '9', never the value 0, so a return of 0 always means
    // "no hex digit"; lower case is folded up so that ParseHex needs only 'A' to 'F'.
    if (IsDigitKey(k) || (k >= 'A' && k <= 'F'))
        return static_cast<char>(k);
    if (k >= 'a' && k <= 'f')
        return static_cast<char>(k - 'a' + 'A');
    return 0;
}

// The four page keys step a number field by 1, and their Shift forms by 10 in decimal or 16 in hex
// (see editNumber).
bool IsPageKey(KeyCode k)
{
    return k == kKeyPageUp || k == kKeyPageDown || k == kKeyShiftPageUp || k == kKeyShiftPageDown;
}

// What the end-key flags say of a key: 0 not an end key, 1 ends and stores,
// 2 ends without storing. The editor-specific bits 0x2000 and 0x8000 are
// left to each editor.
int CommonEnd(KeyCode k, uint16_t flags)
{
    // Escape is tested first, so when its flag is set it always ends without storing, whatever
    // other flags are set.
    if (k == kKeyEscape && (flags & kEndEscape))
        return 2;
    if ((k == kKeyEnter && (flags & kEndEnter)) || (k == kKeyUp && (flags & kEndUp)) ||
        (k == kKeyDown && (flags & kEndDown)))
        return 1;
    if (IsFieldFunctionKey(k) && (flags & kEndFunction))
        return 1;
    return 0;
}

// Left and Right end a field only in the number and choice editors; EditText tests them itself
// because they move its cursor.
int CommonEndWithSides(KeyCode k, uint16_t flags)
{
    if (int e = CommonEnd(k, flags))
        return e;
    if ((k == kKeyLeft && (flags & kEndLeft)) || (k == kKeyRight && (flags & kEndRight)))
        return 1;
    return 0;
}

// The start of the character that covers byte `p` of a code page 932 text.
int CharStart(const std::string& s, int p)
{
    // The walk starts at byte 0 because a trail byte may look like a lead byte, so a boundary is
    // found only by scanning forward; a lead byte in the last position counts as one byte. E.g.
    // for "A", lead, trail, p = 2 gives 1, the start of the two-byte character.
    int i = 0;
    while (i < static_cast<int>(s.size())) {
        const int len = platform::IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < static_cast<int>(s.size())
            ? 2
            : 1;
        if (p < i + len)
            return i;
        i += len;
    }
    // Reached only when p lies at or past the end; the result is clamped to 0..size-1, and 0 for
    // an empty text.
    return std::max(0, std::min(p, static_cast<int>(s.size()) - 1));
}

int CharLength(const std::string& s, int p)
{
    // Out of range counts as one byte, so a cursor past the end still gets a one-cell highlight; a
    // lone lead byte at the end is one byte, as in CharStart.
    if (p < 0 || p >= static_cast<int>(s.size()))
        return 1;
    return platform::IsCp932Lead(static_cast<unsigned char>(s[p])) && p + 1 < static_cast<int>(s.size()) ? 2 : 1;
}

// Pads with spaces and cuts at the width; a lead byte left alone in the last
// cell becomes a space.
void FitText(std::string& s, int width)
{
    // Cutting may split a two-byte character. E.g. width 4 and "ABC", lead, trail: resize keeps
    // "ABC" and the lead, CharStart(3) is 3 and that byte is a lead, so it becomes a space; a
    // complete pair ending at the last cell is left alone.
    s.resize(width, ' ');
    const int last = CharStart(s, width - 1);
    if (last == width - 1 && platform::IsCp932Lead(static_cast<unsigned char>(s[last])))
        s[last] = ' ';
}

// Digits of the magnitude are right-aligned and cut to their low-order digits, and a negative
// value puts '-' in the first cell: -42 at width 4 gives "- 42", 12345 at width 3 gives "345".
std::string FormatDecimal(int32_t value, int width)
{
    const long long magnitude = std::llabs(static_cast<long long>(value));
    std::string digits = std::to_string(magnitude);
    if (static_cast<int>(digits.size()) > width)
        digits = digits.substr(digits.size() - width);
    std::string field = std::string(width - digits.size(), ' ') + digits;
    if (value < 0)
        field[0] = '-';
    return field;
}

// The value's 32-bit pattern in upper-case hex, zero-padded and cut to its low-order digits: 0x1F
// at width 4 gives "001F", -1 at width 2 gives "FF".
std::string FormatHex(int32_t value, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<uint32_t>(value));
    std::string digits = buf;
    if (static_cast<int>(digits.size()) > width)
        digits = digits.substr(digits.size() - width);
    return std::string(width - digits.size(), '0') + digits;
}

// An inverted range collapses to the minimum; clamping in long long before narrowing keeps
// out-of-range input from wrapping.
int32_t ClampDecimal(long long v, int32_t minimum, int32_t maximum)
{
    if (maximum < minimum)
        maximum = minimum;
    return static_cast<int32_t>(std::clamp<long long>(v, minimum, maximum));
}

// The bounds are compared as unsigned 32-bit patterns, so a negative bound counts as a large one;
// a parsed value above 32 bits becomes the upper bound instead of wrapping.
int32_t ClampHex(unsigned long long v, int32_t minimum, int32_t maximum)
{
    const uint32_t lo = static_cast<uint32_t>(minimum);
    uint32_t hi = static_cast<uint32_t>(maximum);
    if (hi < lo)
        hi = lo;
    const uint32_t u = v > 0xFFFFFFFFull ? hi : static_cast<uint32_t>(v);
    return static_cast<int32_t>(std::clamp(u, lo, hi));
}

// Spaces and the sign are skipped, so "- 42" reads as 42, and then as -42 when negatives are
// allowed; at most 9 digits reach here, so the sum fits.
long long ParseDecimal(const std::string& field, bool negatives)
{
    long long v = 0;
    for (char c : field)
        if (c >= '0' && c <= '9')
            v = v * 10 + (c - '0');
    return negatives && !field.empty() && field[0] == '-' ? -v : v;
}

// Fields hold at most 8 hex digits, so the result fits in 32 bits before ClampHex.
unsigned long long ParseHex(const std::string& field)
{
    unsigned long long v = 0;
    for (char c : field) {
        if (c >= '0' && c <= '9')
            v = v * 16 + static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + static_cast<unsigned>(c - 'A' + 10);
    }
    return v;
}

} // namespace

// The whole field is drawn in attr, then a slice is redrawn reversed as the cursor; a negative
// start or zero length draws no cursor, and substr cuts a slice that runs past the end.
void Toolkit::drawField(int column, int row, const std::string& field, Attribute attr, int reverseFrom,
                        int reverseLength)
{
    drawAt(column, row, attr, field);
    if (reverseFrom >= 0 && reverseLength > 0 && reverseFrom < static_cast<int>(field.size()))
        drawAt(column + reverseFrom, row, static_cast<Attribute>(attr | kAttrReverseBit),
               field.substr(reverseFrom, reverseLength));
}

// Decimal and hex fields share editNumber; the flag selects formatting, parsing, the digit keys
// and the end rules.
KeyCode Toolkit::EditDecimal(int32_t minimum, int32_t maximum, int column, int row, int width, int32_t& value,
                             Attribute attr, Attribute editAttr, uint16_t endKeys)
{
    return editNumber(false, minimum, maximum, column, row, width, value, attr, editAttr, endKeys);
}

KeyCode Toolkit::EditHex(int32_t minimum, int32_t maximum, int column, int row, int width, int32_t& value,
                         Attribute attr, Attribute editAttr, uint16_t endKeys)
{
    return editNumber(true, minimum, maximum, column, row, width, value, attr, editAttr, endKeys);
}

KeyCode Toolkit::editNumber(bool hex, int32_t minimum, int32_t maximum, int column, int row, int width,
                            int32_t& value, Attribute attr, Attribute editAttr, uint16_t endKeys)
{
    // At most 9 decimal or 8 hex cells, so parsing never overflows.
    width = std::clamp(width, 1, hex ? 8 : 9);
    // Only decimal fields with a negative minimum get a sign cell, the first one; their digits
    // then start at cell 1 unless the field is one cell wide.
    const bool negatives = !hex && minimum < 0;
    const int firstDigit = negatives && width > 1 ? 1 : 0;
    auto format = [&](int32_t v) { return hex ? FormatHex(v, width) : FormatDecimal(v, width); };
    auto parse = [&](const std::string& f) {
        return hex ? ClampHex(ParseHex(f), minimum, maximum) : ClampDecimal(ParseDecimal(f, negatives), minimum, maximum);
    };

    SetCursorB(0, 0, 0, nullptr);
    std::string field = format(value);
    // Digits always enter at the last cell and shift left, so the cursor stays on that cell.
    drawField(column, row, field, attr, width - 1, 1);
    // Until the first digit or Backspace the field shows the formatted value; that first edit
    // blanks it, so typing replaces rather than appends. Only a touched field is parsed back into
    // value.
    bool touched = false;
    int digitsTyped = 0;
    KeyCode key = 0;
    bool store = false;
    for (;;) {
        key = NextKey();
        bool handled = false;
        bool changed = false;
        bool ended = false;
        // A digit or a sign is the character typed: a layout may type digits
        // with Shift on the digit row, where the key's code is its place.
        const KeyCode typed = TypedCharacter(key);
        const char hexDigit = hex ? HexDigitOf(typed) : 0;
        if (IsPageKey(key)) {
            handled = true;
            const int32_t small = hex ? 16 : 10;
            // E.g. a decimal field at 5 with range 0..127: Shift+PageDown gives -5, clamped to 0.
            long long delta = key == kKeyPageUp ? 1 : key == kKeyPageDown ? -1 : key == kKeyShiftPageUp ? small : -small;
            if (hex) {
                // ParseHex is unsigned, so a step below 0 is held at 0 before clamping; a hex
                // field stays open after a page step.
                field = format(ClampHex(static_cast<unsigned long long>(
                                            std::max<long long>(0, static_cast<long long>(ParseHex(field)) + delta)),
                                        minimum, maximum));
            } else {
                // A decimal page step ends the edit at once and stores the stepped value.
                field = format(ClampDecimal(ParseDecimal(field, negatives) + delta, minimum, maximum));
                ended = true;
                store = true;
            }
            touched = true;
            changed = true;
        } else if ((!hex && IsDigitKey(typed)) || hexDigit || (!hex && typed == '-' && negatives) ||
                   key == kKeyBackspace) {
            handled = true;
            if (!touched) {
                field.assign(width, ' ');
                touched = true;
            }
            if (typed == '-') {
                field[0] = field[0] == '-' ? ' ' : '-';
            } else if (key == kKeyBackspace) {
                // Backspace shifts the digits right and blanks the first digit cell, dropping the
                // last digit: " 123" becomes "  12".
                for (int i = width - 1; i > firstDigit; --i)
                    field[i] = field[i - 1];
                field[firstDigit] = ' ';
            } else {
                const char digit = hex ? hexDigit : static_cast<char>(typed);
                // A field showing only 0 has that zero replaced rather than shifted: typing 5 into
                // "   0" gives "   5", not "  05".
                const bool loneZero = field[width - 1] == '0' && (width == 1 || field[width - 2] == ' ');
                if (!loneZero)
                    for (int i = firstDigit; i < width - 1; ++i)
                        field[i] = field[i + 1];
                field[width - 1] = digit;
                ++digitsTyped;
            }
            // An emptied last cell shows 0; hex fields always show leading zeros.
            if (field[width - 1] == ' ')
                field[width - 1] = '0';
            if (hex)
                std::replace(field.begin(), field.end(), ' ', '0');
            changed = true;
            // A byte entry ends by itself on its second digit.
            if (hex && hexDigit && maximum == 127 && digitsTyped >= 2)
                key = kKeyRight;
        } else if (!hex && typed == '-') {
            // Consumed, so kEndOther does not end a field that has no negatives.
            handled = true; // no negatives: ignored
        }

        // Beyond the common and side keys: under kEndOther a hex field ends and stores on Insert
        // or Delete, while a decimal field ends without storing on any unhandled key. Under
        // kEndFirstKey a decimal field ends and stores on its first key of any kind, a hex field
        // only on an unhandled one, without storing.
        if (!ended) {
            if (int e = CommonEndWithSides(key, endKeys)) {
                ended = true;
                store = e == 1;
            } else if (hex && (endKeys & kEndOther) && (key == kKeyInsert || key == kKeyDelete)) {
                ended = true;
                store = true;
            } else if (!hex && (endKeys & kEndOther) && !handled) {
                ended = true;
                store = false;
            } else if (endKeys & kEndFirstKey) {
                if (!hex) {
                    ended = true;
                    store = true;
                } else if (!handled) {
                    ended = true;
                    store = false;
                }
            }
        }
        if (ended)
            break;
        if (changed)
            drawField(column, row, field, editAttr, width - 1, 1);
    }
    // An untouched field is not parsed, so ending with Enter without typing leaves value
    // unchanged, even outside minimum..maximum.
    if (store && touched)
        value = parse(field);
    SetCursorB(0, 0, 0, nullptr);
    // The field is redrawn from value, not from the edited text, so a cancel shows the old value
    // and a store shows its clamped form.
    drawField(column, row, format(value), attr, -1, 0);
    return key;
}

KeyCode Toolkit::EditText(bool keepCursor, int column, int row, int width, std::string& text, Attribute attr,
                          Attribute editAttr, uint16_t endKeys)
{
    width = std::clamp(width, 1, kFieldMax);
    std::string buf = text;
    FitText(buf, width);
    // textCursor_ is shared by every EditText call of this toolkit; keepCursor reuses where the
    // last call left it if that lies inside this field, snapped to its character start.
    int pos = keepCursor && textCursor_ >= 0 && textCursor_ < width ? textCursor_ : 0;
    pos = CharStart(buf, pos);

    SetCursorB(0, 0, 0, nullptr);
    drawField(column, row, buf, attr, pos, CharLength(buf, pos));
    bool edited = false;
    bool store = false;
    KeyCode key = 0;
    for (;;) {
        key = NextKey();
        bool changed = false;
        bool moved = false;
        bool ended = false;
        const int len = CharLength(buf, pos);
        // Delete removes the whole character under the cursor; FitText then pads the end with a
        // space.
        if (key == kKeyDelete) {
            buf.erase(pos, len);
            changed = true;
        } else if (key == kKeyBackspace) {
            if (pos > 0) {
                const int prev = CharStart(buf, pos - 1);
                buf.erase(prev, pos - prev);
                pos = prev;
                changed = true;
            }
        } else if (const KeyCode typed = TypedCharacter(key); IsTypedCharacter(typed)) {
            // Typing overwrites. A one-byte character over a two-byte one drops the trail byte. A
            // two-byte character over a one-byte one inserts its trail, pushing the rest right,
            // and FitText cuts the tail: in "AB  " at width 4 it gives lead, trail, "B", space.
            if (typed < 0x100) {
                buf[pos] = static_cast<char>(typed);
                if (len == 2)
                    buf.erase(pos + 1, 1);
                pos += 1;
            } else {
                buf[pos] = static_cast<char>(typed >> 8);
                if (len == 2)
                    buf[pos + 1] = static_cast<char>(typed & 0xFF);
                else
                    buf.insert(buf.begin() + pos + 1, static_cast<char>(typed & 0xFF));
                pos += 2;
            }
            changed = true;
        }
        if (changed)
            FitText(buf, width);

        if (int e = CommonEnd(key, endKeys)) {
            ended = true;
            store = e == 1;
        } else if (key == kKeyLeft) {
            // Left at the first cell ends and stores under kEndLeft; otherwise it moves one
            // character left.
            if ((endKeys & kEndLeft) && pos == 0) {
                ended = true;
                store = true;
            } else if (pos > 0) {
                pos = CharStart(buf, pos - 1);
                moved = true;
            }
        } else if (key == kKeyRight) {
            // Right ends and stores only when the cursor's character is the field's last;
            // otherwise it moves one character right.
            if ((endKeys & kEndRight) && pos + CharLength(buf, pos) >= width) {
                ended = true;
                store = true;
            } else {
                pos += CharLength(buf, pos);
                moved = true;
            }
        } else if ((endKeys & kEndOther) && (key == kKeyTab || key == kKeyPageUp || key == kKeyPageDown)) {
            ended = true;
            store = true;
        } else if (endKeys & kEndFirstKey) {
            ended = true;
            store = true;
        }
        // A two-byte character typed into the last cells can push pos to width; it is pulled back
        // and snapped to the start of its character.
        if (pos >= width)
            pos = width - 1;
        pos = CharStart(buf, pos);
        if (ended)
            break;
        // Once edited, every later redraw uses editAttr.
        if (changed)
            edited = true;
        if (changed || moved)
            drawField(column, row, buf, edited ? editAttr : attr, pos, CharLength(buf, pos));
    }
    // The cursor is kept for the next keepCursor call even when the edit is cancelled.
    textCursor_ = pos;
    if (store)
        text = buf;
    // A cancel shows the caller's unchanged text, fitted to the width.
    std::string shown = store ? buf : text;
    FitText(shown, width);
    SetCursorB(0, 0, 0, nullptr);
    drawField(column, row, shown, attr, -1, 0);
    return key;
}

KeyCode Toolkit::EditChoice(bool wrap, int column, int row, int width, int32_t& index,
                            const std::vector<std::string>& labels, Attribute attr, Attribute editAttr,
                            uint16_t endKeys)
{
    const int n = static_cast<int>(labels.size());
    // With no labels it returns at once, drawing nothing and leaving index unchanged.
    if (n == 0)
        return kKeyEscape; // nothing to choose from
    width = std::clamp(width, 1, kFieldMax);
    auto label = [&](int i) {
        std::string s = platform::Cp932Cut(labels[i], width);
        s.resize(width, ' ');
        return s;
    };
    // The cursor covers the last character of the label cell: from its start to the end of the
    // field.
    auto lastChar = [&](const std::string& s) { return CharStart(s, width - 1); };
    // The clamped index is shown, but index is written only when the edit ends with a store.
    int current = std::clamp(index, 0, n - 1);

    SetCursorB(0, 0, 0, nullptr);
    std::string shown = label(current);
    drawField(column, row, shown, attr, lastChar(shown), width - lastChar(shown));
    bool store = false;
    KeyCode key = 0;
    for (;;) {
        key = NextKey();
        // A key of 0 is skipped without testing it against the end keys.
        if (key == 0)
            continue;
        const int before = current;
        // PageUp moves to the next label and PageDown to the previous one. With 3 labels at index
        // 2, PageUp gives 0 when wrap is set and stays at 2 otherwise.
        if (key == kKeyPageUp)
            current = current + 1 < n ? current + 1 : wrap ? 0 : current;
        else if (key == kKeyPageDown)
            current = current > 0 ? current - 1 : wrap ? n - 1 : current;
        bool ended = false;
        if (int e = CommonEndWithSides(key, endKeys)) {
            ended = true;
            store = e == 1;
        } else if (endKeys & kEndFirstKey) {
            ended = true;
            store = true;
        }
        if (ended)
            break;
        if (current != before) {
            shown = label(current);
            drawField(column, row, shown, editAttr, lastChar(shown), width - lastChar(shown));
        }
    }
    if (store)
        index = current;
    SetCursorB(0, 0, 0, nullptr);
    // On cancel the caller's index is shown again, clamped into the list.
    drawField(column, row, label(store ? current : std::clamp(index, 0, n - 1)), attr, -1, 0);
    return key;
}

KeyCode Toolkit::KeyWait(int column, int row, Attribute attr, char character)
{
    // The one character is drawn reversed as the cursor and is not restored here; only a nonzero
    // key returns.
    drawAt(column, row, static_cast<Attribute>(attr | kAttrReverseBit), std::string(1, character));
    KeyCode key = 0;
    while (key == 0)
        key = NextKey();
    SetCursorB(0, 0, 0, nullptr);
    return key;
}

KeyCode Toolkit::EditToggle(int column, int row, int32_t& value)
{
    constexpr Attribute kToggleAttr = 15;
    for (;;) {
        // The cursor sits on the third character of " ON" or "OFF", at column + 2.
        const char* text = value ? " ON" : "OFF";
        drawAt(column, row, kToggleAttr, text);
        const KeyCode key = KeyWait(column + 2, row, kToggleAttr, text[2]);
        // PageUp sets ON and PageDown OFF, and both return Down so the caller moves on; keys not
        // listed below loop and redraw.
        if (key == kKeyPageUp || key == kKeyPageDown) {
            value = key == kKeyPageUp ? 1 : 0;
            drawAt(column, row, kToggleAttr, value ? " ON" : "OFF");
            return kKeyDown;
        }
        if (key == kKeyEnter || key == kKeyEscape || key == kKeyLeft || key == kKeyUp || key == kKeyDown) {
            drawAt(column, row, kToggleAttr, text);
            return key;
        }
    }
}

int Toolkit::Confirm(int column, int row, Attribute attr)
{
    // The prompt is 18 characters, so the wait cursor sits right after it. Only Y or y confirms
    // (Enter, showing "Yes"); any other key returns Escape and draws nothing.
    drawAt(column, row, attr, "Are you sure(Y/N)?");
    const KeyCode key = KeyWait(column + 18, row, attr, ' ');
    if (key == 'Y' || key == 'y') {
        drawAt(column + 18, row, 15, "Yes");
        return kKeyEnter;
    }
    return kKeyEscape;
}

} // namespace tonepad::screen
