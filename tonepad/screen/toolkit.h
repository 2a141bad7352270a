// The text-screen toolkit: every screen of the sequence editor is built from
// these widgets on the text screen (textscreen.h), reading keys from the key
// input (keyinput.h).
//
// Conversation style: a field editor owns the keyboard until a key arrives
// that its caller declared as an end key, and returns that key; the caller's
// loop decides where to go next. Keys are read with NextKey, which allows one
// key to be pushed back (UngetKey) so that the next editor or loop receives it
// as its first key.
//
// Field editors take the cell of the field, its width, the value (written back
// only when the edit is stored), the attribute before and after editing, the
// attribute while edited, and the end-key flags:
//
//   0x0001 Escape (not stored)   0x0002 Enter   0x0004 Up   0x0008 Down
//   0x0010 Left (text: only in the first cell)  0x0020 Right (text: only in
//   the last cell)
//   0x2000 decimal: any other key that it does not take (not stored);
//          hex: Insert or Delete; text: Tab, Page Up or Page Down
//   0x4000 F1-F10, Shift+F1-Shift+F10, and F11 (0x87A) to Shift+F12 (0x97B)
//   0x8000 decimal, text, choice: ends after the first key, once applied;
//          hex: any key that is not an end key (not stored)
//
// The number editors store only a field the user changed, so an Escape or a
// foreign key on an untouched field leaves the caller's value exactly as it
// was; stored values are clamped to the editor's range. Field widths are held
// to what their buffers and numbers can carry: decimal 1-9 cells, hex 1-8,
// text and choice 1-127.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tonepad/screen/keycodes.h"
#include "tonepad/screen/keyinput.h"
#include "tonepad/screen/textscreen.h"

namespace tonepad::screen {

enum EndKey : uint16_t {
    kEndEscape = 0x0001,
    kEndEnter = 0x0002,
    kEndUp = 0x0004,
    kEndDown = 0x0008,
    kEndLeft = 0x0010,
    kEndRight = 0x0020,
    kEndArrows = kEndUp | kEndDown | kEndLeft | kEndRight,
    kEndOther = 0x2000,
    kEndFunction = 0x4000,
    kEndFirstKey = 0x8000,
};

// A window on the character screen; row 0 is its title row and positions
// inside it are relative to its top-left cell.
struct ScreenWindow {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// A frame value of DrawFramedWindow: with this bit a one-pixel line of the
// colour in the low bits, without it a column of cells filled with it.
inline constexpr int kFrameLine = 0x8000;

// One entry of the function-key bar table.
struct FunctionKeyEntry {
    int column;
    Attribute attr;
    const char* label;
};
inline constexpr int kFunctionKeyEntries = 130; // 13 groups of 10
const FunctionKeyEntry& FunctionKeyAt(int entry);

// Page Up adds `small`, Page Down subtracts it, Shift+Page Up adds `large`,
// Shift+Page Down subtracts it, any other key changes nothing; then the value
// is clamped to minimum and maximum.
void StepValue(int32_t& value, KeyCode key, int32_t minimum, int32_t maximum, int32_t small, int32_t large);

class Toolkit {
public:
    Toolkit(TextScreen& screen, KeyInput& keys) : screen_(screen), keys_(keys) {}

    TextScreen& screen() { return screen_; }
    KeyInput& keys() { return keys_; }

    // Key reading.
    KeyCode NextKey();
    void UngetKey(KeyCode key);
    void SetKeyIdle(std::function<int()> idle) { idle_ = std::move(idle); }
    bool KeyWasRead() const { return keyWasRead_; }
    KeyCode LastKey() const { return lastKey_; }
    // What a text field types for `key`: the character the keyboard's
    // layout gave, when `key` is the last key read and stands for its
    // key's place (KeyInput::PutKey); else `key` itself.
    KeyCode TypedCharacter(KeyCode key) const { return key == lastKey_ && lastTypedAs_ != 0 ? lastTypedAs_ : key; }
    void SetPlayingFlag(int32_t value) { playing_ = value; }
    int32_t GetPlayingFlag() const { return playing_; }
    // Word 2 of the function-key options: non-zero shows rests on the Shift
    // bar of the track editor.
    void SetShiftRestSwitch(int32_t value) { shiftRest_ = value; }

    // Drawing.
    void TextInWindow(const ScreenWindow* window, std::string_view text, Attribute attr, int column, int row);
    void DrawFramedWindow(const ScreenWindow& window, const char* title, Attribute titleAttr, int leftFrame,
                          int rightFrame);
    void DrawFunctionKey(int entry, int highlight);
    // Clears the bottom row and draws the ten entries of a group (0-12).
    void DrawFunctionKeyBar(int group);
    static const char* FunctionKeyLabel(int entry);
    // Clears cells of one row to black.
    void ClearCells(int column, int row, int count);

    // Remembered cursors.
    void SetCursorA(Attribute attr, int column, int row, const char* text);
    void SetCursorB(Attribute attr, int column, int row, const char* text);
    void ToggleCursorA();
    void ToggleCursorB();

    // Field editors; each returns the key that ended it.
    KeyCode EditDecimal(int32_t minimum, int32_t maximum, int column, int row, int width, int32_t& value,
                        Attribute attr, Attribute editAttr, uint16_t endKeys);
    KeyCode EditHex(int32_t minimum, int32_t maximum, int column, int row, int width, int32_t& value, Attribute attr,
                    Attribute editAttr, uint16_t endKeys);
    // Overwrite editing of code page 932 text; `text` comes back padded with
    // spaces to the width when stored. With keepCursor the cursor stays where
    // the previous text edit left it (when inside the field).
    KeyCode EditText(bool keepCursor, int column, int row, int width, std::string& text, Attribute attr,
                     Attribute editAttr, uint16_t endKeys);
    // Page Up steps to the next label, Page Down to the previous one
    // (wrapping or stopping at the ends).
    KeyCode EditChoice(bool wrap, int column, int row, int width, int32_t& index,
                       const std::vector<std::string>& labels, Attribute attr, Attribute editAttr, uint16_t endKeys);
    // Shows `character` reversed at the cell and waits for a non-zero key.
    KeyCode KeyWait(int column, int row, Attribute attr, char character);
    // The OFF/ON field: Page Up sets 1, Page Down 0 (both return Down);
    // Enter, Escape, Left, Up and Down are returned.
    KeyCode EditToggle(int column, int row, int32_t& value);
    // "Are you sure(Y/N)?": 13 for Y or y, 27 for any other key.
    int Confirm(int column, int row, Attribute attr);

    // The text editor's cursor (kept between calls).
    int TextCursor() const { return textCursor_; }

private:
    struct RememberedCursor {
        Attribute colours = 0;
        int column = 0;
        int row = 0;
        int phase = 0;
        Attribute kept = 0;
        std::string text; // empty: no cursor
    };
    void drawAt(int column, int row, Attribute attr, std::string_view text);
    void drawField(int column, int row, const std::string& field, Attribute attr, int reverseFrom, int reverseLength);
    KeyCode editNumber(bool hex, int32_t minimum, int32_t maximum, int column, int row, int width, int32_t& value,
                       Attribute attr, Attribute editAttr, uint16_t endKeys);
    bool sameCell() const { return cursorA_.column == cursorB_.column && cursorA_.row == cursorB_.row; }

    TextScreen& screen_;
    KeyInput& keys_;
    std::function<int()> idle_;
    KeyCode lastKey_ = 0;
    KeyCode lastTypedAs_ = 0;
    bool pushedBack_ = false;
    bool keyWasRead_ = false;
    int32_t playing_ = 0;
    int32_t shiftRest_ = 0;
    int textCursor_ = 0;
    RememberedCursor cursorA_;
    RememberedCursor cursorB_;
};

} // namespace tonepad::screen
