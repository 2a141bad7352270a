// The field editors of the toolkit: each as a table of (settings, keys) to
// (returned key, stored value, field text).
#include <gtest/gtest.h>

#include <climits>

#include "screenharness.h"

using namespace tonepad::screen;
using tonepadtest::Keys;
using tonepadtest::ScreenHarness;
using tonepadtest::J;

namespace {

// Where each field is drawn, and the attributes it uses at rest and while edited. Text and Attr
// read the screen at these cells.
constexpr int kColumn = 10, kRow = 5;
constexpr Attribute kAttr = 15, kEditAttr = 0x70;
// Lets Escape and Enter end a field. The cases add their other end flags to it.
constexpr uint16_t kEscEnter = kEndEscape | kEndEnter;

// One row of a number table: the limits, width and end flags passed to the editor, the starting
// value and typed keys, then the key it must return, the value left in v and the text at the
// field.
struct NumberCase {
    const char* what;
    int32_t minimum, maximum;
    int width;
    uint16_t flags;
    int32_t value;
    const char* keys;
    const char* returned;
    int32_t stored;
    const char* field;
};

// Each case runs on a fresh harness, so no key or screen state leaks between rows. Keys(...).at(0)
// turns the expected key name into its code.
void RunNumbers(bool hex, const std::vector<NumberCase>& cases)
{
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenHarness h;
        h.pump.Type(c.keys);
        int32_t v = c.value;
        const KeyCode k = hex ? h.ui.EditHex(c.minimum, c.maximum, kColumn, kRow, c.width, v, kAttr, kEditAttr, c.flags)
                              : h.ui.EditDecimal(c.minimum, c.maximum, kColumn, kRow, c.width, v, kAttr, kEditAttr,
                                                 c.flags);
        EXPECT_EQ(k, Keys(c.returned).at(0));
        EXPECT_EQ(v, c.stored);
        EXPECT_EQ(h.Text(kColumn, kRow, static_cast<int>(std::string(c.field).size())), c.field);
        // A count of zero proves the editor stopped on the last scripted key, neither earlier nor
        // while still waiting for more.
        EXPECT_EQ(h.pump.Remaining(), 0u) << "every scripted key was read";
    }
}

} // namespace

TEST(FieldEditors, DecimalTypesShiftsStepsAndStoresOnlyWhatChanged)
{
    // Digits shift in from the right within the width, so 123 in two cells leaves 23. Page Up and
    // Shift+Page Down end a decimal field at once with the stepped value stored: 5 becomes 6, and
    // 5 − 10 = −5 is clamped to 1. A foreign key under kEndOther ends without storing, while a
    // function key or the first key under kEndFirstKey stores what was typed. Only typed values
    // are clamped, so an untouched 150 stays above 99. With width 12, nine cells are used and
    // three stay blank.
    RunNumbers(false, {
        {"digits shift in from the right", 1, 99, 2, kEscEnter, 5, "12{Enter}", "{Enter}", 12, "12"},
        {"a third digit pushes the first out", 1, 99, 2, kEscEnter, 5, "123{Enter}", "{Enter}", 23, "23"},
        {"Escape leaves the old value", 1, 99, 2, kEscEnter, 5, "12{Esc}", "{Esc}", 5, " 5"},
        {"minus is ignored without negatives", 0, 99, 3, kEscEnter, 5, "-7{Enter}", "{Enter}", 7, "  7"},
        {"minus toggles the sign cell", -99, 99, 3, kEscEnter, 5, "-7{Enter}", "{Enter}", -7, "- 7"},
        {"a typed digit replaces a lone zero", 0, 99, 3, kEscEnter, 5, "0{BS}9{Enter}", "{Enter}", 9, "  9"},
        {"Backspace shifts right and leaves a zero", 0, 99, 2, kEscEnter, 12, "{BS}{Enter}", "{Enter}", 0, " 0"},
        {"Backspace drops the last digit", 0, 99, 2, kEscEnter, 5, "12{BS}{Enter}", "{Enter}", 1, " 1"},
        {"Page Up on the maximum ends at once, stored", 1, 99, 2, kEscEnter, 99, "{PgUp}", "{PgUp}", 99, "99"},
        {"Page Up on an untouched field ends it", 1, 99, 2, kEscEnter, 5, "{PgUp}", "{PgUp}", 6, " 6"},
        {"Shift+Page Down steps ten, clamped", 1, 99, 2, kEscEnter, 5, "{S-PgDn}", "{S-PgDn}", 1, " 1"},
        {"with 0x2000 a foreign key ends it unstored", 1, 99, 2, kEscEnter | kEndOther, 5, "1x", "x", 5, " 5"},
        {"without 0x2000 foreign keys are ignored", 1, 99, 2, kEscEnter, 5, "1x{Enter}", "{Enter}", 1, " 1"},
        {"an untouched field stores nothing", 1, 99, 3, kEscEnter | kEndDown, 150, "{Down}", "{Down}", 150, "150"},
        {"a typed value is clamped", 1, 50, 2, kEscEnter, 5, "77{Enter}", "{Enter}", 50, "50"},
        {"function keys end it with 0x4000", 0, 99, 2, kEscEnter | kEndFunction, 5, "3{S-F10}", "{S-F10}", 3, " 3"},
        {"F11 ends it too", 0, 99, 2, kEscEnter | kEndFunction, 5, "{F11}", "{F11}", 5, " 5"},
        {"the arrows end it when asked", 0, 99, 2, kEscEnter | kEndArrows, 5, "4{Left}", "{Left}", 4, " 4"},
        {"0x8000 ends after the first key, applied", 0, 99, 2, kEndFirstKey, 5, "4", "4", 4, " 4"},
        {"0x8000 on a key it ignores stores nothing", 0, 99, 2, kEndFirstKey, 5, "x", "x", 5, " 5"},
        {"a width above nine is held to nine", 0, INT32_MAX, 12, kEscEnter, 7, "{Enter}", "{Enter}", 7,
         "        7   "},
    });
}

TEST(FieldEditors, HexTypesBytesAndComparesUnsigned)
{
    // Hex differs from decimal here. Filling both digits of a width-2 byte ends the field as Right
    // when kEndArrows is set. Page keys step by 1 and 16 and keep editing, so 0x10 + 1 + 16 =
    // 0x21. Insert under kEndOther ends with the typed 5 stored, where a decimal foreign key
    // stored nothing. 0x9F is clamped to 0x7F, and a maximum of −1 compared unsigned is
    // 0xFFFFFFFF, so FFFFFFFF is accepted and read back as −1.
    RunNumbers(true, {
        {"two digits of a byte end as Right", 0, 127, 2, kEscEnter | kEndArrows, 0, "41", "{Right}", 0x41, "41"},
        {"lower case is taken as upper case", 0, 127, 2, kEscEnter | kEndArrows, 0, "4a", "{Right}", 0x4A, "4A"},
        {"a byte above the maximum is clamped", 0, 127, 2, kEscEnter | kEndArrows, 0, "9f", "{Right}", 0x7F, "7F"},
        {"without Right as an end key the entry goes on", 0, 127, 2, kEscEnter, 0, "41{Enter}", "{Enter}", 0x41,
         "41"},
        {"page keys step one and sixteen and keep editing", 0, 255, 2, kEscEnter, 0x10, "{PgUp}{S-PgUp}{Enter}",
         "{Enter}", 0x21, "21"},
        {"Insert ends it with 0x2000, stored", 0, 255, 2, kEndEscape | kEndOther, 0, "5{Ins}", "{Ins}", 5, "05"},
        {"Escape keeps the value", 0, 255, 2, kEscEnter, 0x33, "7{Esc}", "{Esc}", 0x33, "33"},
        {"minimum and maximum are compared unsigned", 0, -1, 8, kEscEnter, 0, "FFFFFFFF{Enter}", "{Enter}", -1,
         "FFFFFFFF"},
        {"a width above eight is held to eight", 0, -1, 10, kEscEnter, 0x12345678, "{Enter}", "{Enter}",
         0x12345678, "12345678  "},
    });
}

TEST(FieldEditors, NumbersShowTheEditAttributeWithTheLastCellReversedWhileEdited)
{
    ScreenHarness h;
    // The first typed digit starts editing, and Then checks the attributes while the editor waits
    // for Enter.
    h.pump.Type("1");
    h.pump.Then([&] {
        EXPECT_EQ(h.Attr(kColumn, kRow), kEditAttr);
        // Width 3 puts the last cell at kColumn + 2, the only cell checked with the reverse bit
        // added.
        EXPECT_EQ(h.Attr(kColumn + 2, kRow), kEditAttr | kAttrReverseBit);
    });
    h.pump.Type("{Enter}");
    int32_t v = 0;
    h.ui.EditDecimal(0, 999, kColumn, kRow, 3, v, kAttr, kEditAttr, kEscEnter);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(h.Attr(kColumn + 2, kRow), kAttr) << "after the edit the whole field is plain";
}

TEST(FieldEditors, TextOverwritesCodePage932CharactersInPlace)
{
    struct Case {
        const char* what;
        const char* text;
        uint16_t flags;
        const char* keys;
        const char* returned;
        std::string stored; // UTF-8
        int cursor;
    } cases[] = {
        {"a double-byte character over a single byte pushes the rest right", "ab", kEscEnter, "あ{Enter}",
         "{Enter}", "あb ", 2},
        {"F1 with 0x4000 returns F1 and stores the text", "ab", kEscEnter | kEndFunction, "{F1}", "{F1}", "ab  ",
         0},
        {"Escape stores nothing", "ab", kEscEnter, "xy{Esc}", "{Esc}", "ab", 2},
        {"a single byte over a double-byte character takes both bytes", "あb", kEscEnter, "x{Enter}", "{Enter}",
         "xb  ", 1},
        {"Delete removes a whole double-byte character", "あb", kEscEnter, "{Del}{Enter}", "{Enter}", "b   ", 0},
        {"Backspace removes the character before the cursor", "あb", kEscEnter, "{Right}{BS}{Enter}", "{Enter}",
         "b   ", 0},
        {"Left ends only in the first cell", "ab", kEscEnter | kEndLeft, "{Right}{Left}{Left}", "{Left}", "ab  ",
         0},
        {"Right ends only in the last cell", "ab", kEscEnter | kEndRight, "{Right}{Right}{Right}{Right}",
         "{Right}", "ab  ", 3},
        {"a double-byte character does not fit in the last cell", "abc", kEscEnter,
         "{Right}{Right}{Right}あ{Enter}", "{Enter}", "abc ", 3},
        {"navigation codes with modifiers are never typed", "ab", kEscEnter, "{S-Left}{C-PgUp}{A-Del}{Enter}",
         "{Enter}", "ab  ", 0},
        {"control codes edit nothing", "ab", kEscEnter, "{Tab}{0x01}{Enter}", "{Enter}", "ab  ", 0},
        {"Tab ends it with 0x2000", "ab", kEscEnter | kEndOther, "c{Tab}", "{Tab}", "cb  ", 1},
        {"0x8000 ends after one key, stored", "ab", kEndFirstKey, "z", "z", "zb  ", 1},
        {"a text longer than the field is cut at a character", "abcあ", kEscEnter, "{Enter}", "{Enter}", "abc ",
         0},
    };
    // A stored text is padded with spaces to the four cells, while Escape leaves the string
    // untouched, even unpadded. A double-byte character moves the cursor two cells, so typing あ
    // leaves it at 2. It is refused in the last cell, and a character that would overrun the width
    // is dropped whole, so "abcあ" becomes "abc ".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenHarness h;
        h.pump.Type(c.keys);
        std::string text = J(c.text);
        // Passing false starts every edit with the cursor in the first cell.
        const KeyCode k = h.ui.EditText(false, kColumn, kRow, 4, text, kAttr, kEditAttr, c.flags);
        EXPECT_EQ(k, Keys(c.returned).at(0));
        EXPECT_EQ(text, J(c.stored));
        std::string shown = J(c.stored);
        shown.resize(4, ' ');
        EXPECT_EQ(h.Text(kColumn, kRow, 4), shown);
        // TextCursor is the cell where the cursor ended. For example, three Rights reach cell 3,
        // and the fourth Right ends the field there.
        EXPECT_EQ(h.ui.TextCursor(), c.cursor);
    }
}

TEST(FieldEditors, TheTextCursorStaysWhereTheLastEditLeftItWhenAsked)
{
    ScreenHarness h;
    std::string text = "ab";
    // The keys serve three edits in order: two Rights and Enter, then z and Enter, then y and
    // Enter.
    h.pump.Type("{Right}{Right}{Enter}z{Enter}y{Enter}");
    h.ui.EditText(false, kColumn, kRow, 4, text, kAttr, kEditAttr, kEscEnter);
    // With true the cursor starts in cell 2, where the first edit left it, so z lands after "ab".
    h.ui.EditText(true, kColumn, kRow, 4, text, kAttr, kEditAttr, kEscEnter);
    EXPECT_EQ(text, "abz ");
    h.ui.EditText(false, kColumn, kRow, 4, text, kAttr, kEditAttr, kEscEnter);
    EXPECT_EQ(text, "ybz ") << "without the flag the cursor starts in the first cell";
}

TEST(FieldEditors, TextTypesTheCharacterTheLayoutGaveForADigitRowKey)
{
    // Shift+2 on a layout that prints "@" on it comes as the quick key of
    // track 2; in a text the user meant the "@" (and "(" for Shift+9).
    ScreenHarness h;
    // Each PutKey queues a key code together with the character the layout gave for it. The key
    // without a character types nothing and does not end the field, so four characters overwrite
    // "abcd" and "ef" stays.
    h.pump.Then([&] {
        h.keys.PutKey(ShiftDigitKey(2), '@');
        h.keys.PutKey(ShiftDigitKey(9), '(');
        h.keys.PutKey(ShiftDigitKey(1)); // a layout with no character there
        h.keys.PutKey(ShiftDigitKey(1), '!');
        h.keys.PutKey(ShiftDigitKey(0), ')');
        h.keys.PutKey(kKeyEnter);
    });
    std::string text = "abcdef";
    h.ui.EditText(false, kColumn, kRow, 6, text, kAttr, kEditAttr, kEscEnter);
    EXPECT_EQ(text, "@(!)ef");

    // A key pushed back in place of the one read types itself.
    h.pump.Then([&] { h.keys.PutKey(ShiftDigitKey(2), '@'); });
    // NextKey reads the queued key, and UngetKey puts 'x' back in its place. EditText then types
    // x, not the @ the layout gave for the key that was read.
    EXPECT_EQ(h.ui.NextKey(), ShiftDigitKey(2));
    h.ui.UngetKey('x');
    h.pump.Type("{Enter}");
    text = "ab";
    h.ui.EditText(false, kColumn, kRow, 2, text, kAttr, kEditAttr, kEscEnter);
    EXPECT_EQ(text, "xb");
}

TEST(FieldEditors, NumbersTakeDigitsALayoutTypesWithShiftOnTheDigitRow)
{
    // A layout with signs on the digit row types its digits with Shift; a
    // digit-row key whose character is no digit ends the field as before.
    ScreenHarness h;
    h.pump.Then([&] {
        // Shift with 4 and 2 gives digits, which are typed. Shift+8 gives '*', a foreign key under
        // kEndOther, so the field ends returning that key and keeps 7.
        h.keys.PutKey(ShiftDigitKey(4), '4');
        h.keys.PutKey(ShiftDigitKey(2), '2');
        h.keys.PutKey(ShiftDigitKey(8), '*');
    });
    int32_t v = 7;
    EXPECT_EQ(h.ui.EditDecimal(0, 999, kColumn, kRow, 3, v, kAttr, kEditAttr, kEscEnter | kEndOther), ShiftDigitKey(8));
    EXPECT_EQ(v, 7) << "a foreign key stores nothing";
    h.pump.Then([&] {
        h.keys.PutKey(ShiftDigitKey(4), '4');
        h.keys.PutKey(ShiftDigitKey(2), '2');
        h.keys.PutKey(kKeyEnter);
    });
    // The same digits followed by Enter store 42.
    EXPECT_EQ(h.ui.EditDecimal(0, 999, kColumn, kRow, 3, v, kAttr, kEditAttr, kEscEnter | kEndOther), kKeyEnter);
    EXPECT_EQ(v, 42);
}

TEST(FieldEditors, ChoiceStepsThroughItsLabels)
{
    // The stored value is an index into these three labels.
    const std::vector<std::string> labels = {"ONE", "TWO", "SIX"};
    struct Case {
        const char* what;
        bool wrap;
        int width;
        uint16_t flags;
        int32_t index;
        const char* keys;
        const char* returned;
        int32_t stored;
        const char* field;
    } cases[] = {
        {"Page Up steps forward", false, 3, kEscEnter, 0, "{PgUp}{Enter}", "{Enter}", 1, "TWO"},
        {"without wrap it stays on the last label", false, 3, kEscEnter, 2, "{PgUp}{Enter}", "{Enter}", 2, "SIX"},
        {"with wrap Page Up goes round to the first", true, 3, kEscEnter, 2, "{PgUp}{Enter}", "{Enter}", 0, "ONE"},
        {"with wrap Page Down goes round to the last", true, 3, kEscEnter, 0, "{PgDn}{Enter}", "{Enter}", 2, "SIX"},
        {"Escape keeps the index", true, 3, kEscEnter, 0, "{PgUp}{Esc}", "{Esc}", 0, "ONE"},
        {"0x8000 stores after one key", false, 3, kEndFirstKey, 0, "{PgUp}", "{PgUp}", 1, "TWO"},
        {"a key code 0 is ignored", false, 3, kEscEnter, 1, "{0x0}{Enter}", "{Enter}", 1, "TWO"},
        {"labels are cut to the width", false, 2, kEscEnter | kEndDown, 1, "{Down}", "{Down}", 1, "TW "},
    };
    // h.Text reads three cells even at width 2, so "TW " shows the label cut and the third cell
    // blank. Without wrap, Page Up and Page Down stop at the ends. With wrap they go round, from
    // index 2 to 0 and from 0 to 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenHarness h;
        h.pump.Type(c.keys);
        int32_t index = c.index;
        const KeyCode k = h.ui.EditChoice(c.wrap, kColumn, kRow, c.width, index, labels, kAttr, kEditAttr, c.flags);
        EXPECT_EQ(k, Keys(c.returned).at(0));
        EXPECT_EQ(index, c.stored);
        EXPECT_EQ(h.Text(kColumn, kRow, 3), c.field);
    }
}

TEST(FieldEditors, ToggleConfirmAndKeyWait)
{
    {
        ScreenHarness h;
        int32_t v = 0;
        h.pump.Type("{PgUp}");
        // Page Up flips 0 to 1 and ends the field at once, returning Down.
        EXPECT_EQ(h.ui.EditToggle(18, 3, v), kKeyDown) << "a change moves down";
        EXPECT_EQ(v, 1);
        EXPECT_EQ(h.Text(18, 3, 3), " ON");
        h.pump.Type("x{Right}{Esc}");
        // x and Right change nothing, only Escape ends the field, and v keeps 1.
        EXPECT_EQ(h.ui.EditToggle(18, 3, v), kKeyEscape) << "other keys are ignored";
        EXPECT_EQ(v, 1);
        h.pump.Type("{PgDn}");
        h.ui.EditToggle(18, 3, v);
        EXPECT_EQ(h.Text(18, 3, 3), "OFF");
        // After the field ends, it is drawn with attribute 15.
        EXPECT_EQ(h.Attr(18, 3), 15);
    }
    struct Case {
        const char* keys;
        int result;
        const char* shown;
    } confirms[] = {{"y", 13, "Yes"}, {"Y", 13, "Yes"}, {"n", 27, "   "}, {"{Esc}", 27, "   "}, {"{Enter}", 27, "   "}};
    for (const Case& c : confirms) {
        SCOPED_TRACE(c.keys);
        ScreenHarness h;
        h.pump.Type(c.keys);
        // The question is drawn from column 1 of row 13, so the answer cells start at column 19,
        // right after its 18 characters.
        EXPECT_EQ(h.ui.Confirm(1, 13, 0x0E), c.result);
        EXPECT_EQ(h.Text(1, 13, 18), "Are you sure(Y/N)?");
        EXPECT_EQ(h.Text(19, 13, 3), c.shown);
    }
    ScreenHarness h;
    h.pump.Type("{0x0}q");
    // KeyWait skips the code 0 and returns q, after drawing the given '7' at column 4, row 4.
    EXPECT_EQ(h.ui.KeyWait(4, 4, 0x0F, '7'), 'q') << "a key code 0 is not a key";
    EXPECT_EQ(h.Text(4, 4, 1), "7");
    EXPECT_EQ(h.Attr(4, 4), 0x40F);
}

TEST(FieldEditors, StepValueAndThePushedBackKey)
{
    struct Case {
        int32_t value;
        const char* key;
        int32_t expected;
    } cases[] = {{5, "{PgUp}", 6}, {5, "{PgDn}", 4}, {5, "{S-PgUp}", 15}, {5, "{S-PgDn}", 0},
                 {99, "{PgUp}", 100}, {100, "{S-PgUp}", 100}, {5, "x", 5}, {500, "x", 100}};
    for (const Case& c : cases) {
        int32_t v = c.value;
        // With limits 0 and 100 and steps 1 and 10, Page keys move by 1 and Shift+Page keys by 10,
        // and the result is clamped. So 5 − 10 gives 0, 100 + 10 stays 100, and even a key that
        // steps nothing clamps 500 to 100.
        StepValue(v, Keys(c.key).at(0), 0, 100, 1, 10);
        EXPECT_EQ(v, c.expected) << c.value << " " << c.key;
    }

    ScreenHarness h;
    // KeyWasRead stays false until NextKey has delivered a key.
    EXPECT_FALSE(h.ui.KeyWasRead());
    h.pump.Type("ab");
    EXPECT_EQ(h.ui.NextKey(), 'a');
    h.ui.UngetKey(0);
    EXPECT_EQ(h.ui.NextKey(), 'a') << "0 gives the last key again";
    // A pushed-back key comes out once, before the queue resumes.
    h.ui.UngetKey('z');
    EXPECT_EQ(h.ui.NextKey(), 'z');
    EXPECT_EQ(h.ui.NextKey(), 'b') << "a key is never delivered twice unless pushed back";
    EXPECT_TRUE(h.ui.KeyWasRead());
}
