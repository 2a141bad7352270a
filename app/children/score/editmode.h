// The edit mode of a score window: a cursor over the text slots of the page
// shown (every measure of the page x every staff row x three lines: marker,
// chord name, lyric), moved with the arrow keys or the mouse; an in-place
// memo over the slot whose text goes into the settings-text model; popup
// items that set a key or a metre at the cursor measure.
//
// This header holds what the edit mode decides without a window: how the
// cursor steps, the status texts, how layout units become image pixels, the
// popup items and the memo's form of a stored text. The window's half
// (StartCursorMode, MoveCursor, OpenEditor, EditKey, ...) are members of
// TStuffChild, in editmode.cpp.
//
// Positions: staff rows and measures count from 0 here; the settings-text
// model numbers rows from 1 (row + 1) and measures from 0.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>

class NMidiText;

// Slot kinds, numbered as the page's hit rectangles number them.
constexpr int kSlotNone = 0;
constexpr int kSlotLyric = 1;
constexpr int kSlotChord = 2;
constexpr int kSlotMarker = 3;

// The key codes of the edit mode (the virtual-key numbers the window maps
// Qt's keys to).
constexpr int kEditKeyEnter = 13;
constexpr int kEditKeyEsc = 27;
constexpr int kEditKeySpace = 32;
constexpr int kEditKeyLeft = 37;
constexpr int kEditKeyUp = 38;
constexpr int kEditKeyRight = 39;
constexpr int kEditKeyDown = 40;

// Where the cursor stands. kind kSlotNone and -1 mean "nowhere".
struct EditCursor {
    int kind = kSlotNone;
    int row = -1;
    int measure = -1;
    bool operator==(const EditCursor&) const = default;
};

// What the cursor may reach on the page shown: its measures (from 0) and
// the run of staff rows that have a lyric slot at the page's first measure.
// The full score's rows start at 0; a track's window shows its own row.
struct CursorBounds {
    int firstMeasure = 0;
    int lastMeasure = -1;
    int firstRow = 0;
    int lastRow = -1;
    bool operator==(const CursorBounds&) const = default;
};

// One arrow key: left and right move by a measure within the page; up goes
// lyric -> chord name -> marker and from a marker to the lyric of the row
// above; down goes the other way, from a lyric to the marker of the row
// below. The cursor never leaves the bounds; other keys leave it as it is.
EditCursor StepCursor(EditCursor at, int key, const CursorBounds& bounds);

// Layout units of the page (margins included) and pixels of the page image
// shown at `resolution` pixels per inch: pixel = unit * reduction / 100 *
// resolution / dpi, in integers in that order; back: unit = pixel * dpi /
// resolution * 100 / reduction. A reduction or resolution below 1 counts as
// 1 and a dpi below 1 gives 0, so no conversion ever divides by 0.
struct PageScale {
    int reduction = 100;   // of the page drawn
    int resolution = 96;   // of the page image
    int dpiX = 0;          // of the engine's layout
    int dpiY = 0;
    int ToPixelX(int unit) const;
    int ToPixelY(int unit) const;
    int ToLayoutX(int pixel) const;
    int ToLayoutY(int pixel) const;
};

// The status text of the cursor: "<row>段 <measure>小節", the key and metre
// that start at that measure in the model in parentheses (when any), the
// kind ("の歌詞", "のコードネーム", "のマーカー") and the hint on TAB and line
// breaks. Rows and measures are shown counted from 1.
QString CursorText(NMidiText* model, const EditCursor& at);
// The status text while the pointer is over nothing to edit.
QString DefaultHoverText();
// The name of key index 0..14 ("C" for 7), a minor key's taken 3 further
// on ("A" for 7); an empty text for an index outside the table.
QString KeyName(int keyIndex, bool minor);

// The popup's key items: caption and Tag. Tags 0..14 are the major keys by
// key index (sharps - flats + 7), 15..29 the minor keys.
struct PopupItem {
    const char* caption; // UTF-8
    int tag;
};
extern const std::array<PopupItem, 30> kKeyItems;
// The popup's metre items: Tag = denominator * 100 + numerator.
extern const std::array<PopupItem, 25> kMetreItems;

struct KeyChoice {
    int keyIndex;
    int minor;
    bool operator==(const KeyChoice&) const = default;
};
struct MetreChoice {
    int numerator;
    int denominator;
    bool operator==(const MetreChoice&) const = default;
};
// What an item's Tag sets; nothing for a Tag no item carries.
std::optional<KeyChoice> KeyOfTag(int tag);
std::optional<MetreChoice> MetreOfTag(int tag);

// A stored text as the memo shows it: CP932 to the screen, every TAB as ">".
QString MemoText(const std::string& stored);
// What the memo's text stores: every ">" a TAB, a line break typed or
// pasted as the two characters backslash and n (the settings text holds one
// text per line), in CP932, cut to 255 bytes at a character boundary.
std::string StoredText(const QString& memo);
constexpr size_t kSlotTextLimit = 255;
