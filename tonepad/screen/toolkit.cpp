// Key reading, windows, the function-key bar and the remembered cursors of
// the toolkit (the field editors are in fields.cpp).
#include "tonepad/screen/toolkit.h"

#include <algorithm>

#include "tonepad/screen/glyphs.h"

namespace tonepad::screen {

namespace {

// The start column of each F1 to F10 label on the bar row, one array per layout; several groups
// share the editor layout.
constexpr int kColumnsMain[10] = {1, 10, 17, 24, 31, 40, 47, 54, 62, 72};
constexpr int kColumnsRecord[10] = {1, 8, 16, 23, 31, 38, 45, 53, 63, 72};
constexpr int kColumnsSub[10] = {0, 9, 19, 27, 35, 40, 52, 56, 66, 74};
constexpr int kColumnsDisk[10] = {1, 10, 19, 27, 30, 42, 45, 48, 60, 71};
constexpr int kColumnsInstall[10] = {1, 11, 21, 26, 36, 44, 53, 59, 66, 72};
constexpr int kColumnsGs[10] = {1, 10, 20, 27, 36, 44, 51, 58, 65, 72};
constexpr int kColumnsEditor[10] = {4, 11, 18, 25, 33, 40, 47, 54, 62, 69};
constexpr int kColumnsConvert[10] = {4, 13, 20, 27, 35, 42, 49, 56, 64, 71};

constexpr const char* kBlank6 = "      ";

// One bar: a column array with ten labels and ten attributes, key i of group g being entry g * 10
// + i.
struct Group {
    const int* columns;
    const char* labels[10];
    Attribute attrs[10];
};

constexpr Attribute W = 0xF0; // black on white
constexpr Attribute G = 0x70; // black on grey
constexpr Attribute Y = 0xE0; // black on yellow

// The bar of each screen, F1 to F10, labels exactly as drawn.
const Group kGroups[13] = {
    {kColumnsMain,
     {" RECORD ", " PLAY ", " EDIT ", " SUB ", " TR.set ", " LOAD ", " SAVE ", " DISK ", " INSTALL ", " GS/GM "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsRecord,
     {" Meas ", " Tempo ", " Beat ", " Thru ", " Sync ", " Mode ", " Metro ", " Filter ", " ACC.CH.", " Start "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsSub,
     {"MIDI BUS", "GS/GMfile", "       ", " TUNE ", "    ", "PLAY FILTER", "   ", " TR.MIX ", " CLEAR ", " END "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsDisk,
     {" REName ", " DELete ", " MKDIR ", " ", " FILE PLAY ", "  ", "  ", " SaveSMF0 ", " SaveSMF1 ", "        "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsInstall,
     {"RHYTHM K#", "f.K ST,GT", "TONE", " SYSTEM ", "DISPLAY", "USER EXC", "     ", "     ", " I/O ", " UPDATE "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsGs,
     {" MASTER ", " REV/CHO ", " PART ", " RHYTHM ", "       ", " LOAD ", " SAVE ", " PLAY ", " SEND ", " SONG "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsEditor,
     {kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6},
     {Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}},
    {kColumnsEditor,
     {"  gt  ", "  ve  ", "  ch  ", "  cs  ", "  ss  ", " LOAD ", " SAVE ", kBlank6, kBlank6, "  F7  "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsEditor,
     {kBlank6, "7     ", "maj7  ", "6     ", "maj9  ", "9     ", "7(b9) ", "7(#9) ", "dim   ", "dim7  "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsEditor,
     {"7(b5) ", "m7(b5)", "aug   ", "aug7  ", "7sus4 ", "69    ", "m9    ", "m6    ", "m7    ", "m     "},
     {W, W, W, W, G, G, G, G, W, W}},
    {kColumnsEditor,
     {kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6},
     {Y, Y, Y, Y, Y, Y, Y, Y, Y, Y}},
    {kColumnsConvert,
     {" CANCEL ", kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, kBlank6, " CONVERT "},
     {W, W, W, W, W, W, W, W, W, W}},
    {kColumnsEditor,
     {"  gt  ", "  ve  ", "  ch  ", "  cs  ", "  ss  ", kBlank6, kBlank6, kBlank6, kBlank6, "  F7  "},
     {W, W, W, W, G, G, G, G, W, W}},
};

// Built on the first call by flattening the 13 groups in order into 130 entries, so entry 23 is
// group 2, key 3: " TUNE " at column 27. Labels point at string literals, which last for the whole
// program.
const std::vector<FunctionKeyEntry>& Table()
{
    static const std::vector<FunctionKeyEntry> table = [] {
        std::vector<FunctionKeyEntry> t;
        for (const Group& g : kGroups)
            for (int i = 0; i < 10; ++i)
                t.push_back({g.columns[i], g.attrs[i], g.labels[i]});
        return t;
    }();
    return table;
}

// The Shift bar of the track editor: rests when the Shift-rest switch is on
// (a dot after every second one), else the triplet and double-dotted icons.
constexpr int kShiftRestGlyphs[10] = {24, 25, 25, 26, 26, 27, 27, 28, 28, 29};
// Indexed by entry - 100, like kShiftRestGlyphs.
constexpr int kShiftLengthGlyphs[10] = {36, 37, 38, 39, 40, 41, 42, 43, 44, 47};

// A remembered cursor's text is cut to this many bytes.
constexpr size_t kCursorTextMax = 81;

} // namespace

// Out-of-range entries are clamped to the first or last entry here, whereas FunctionKeyLabel
// answers them with an empty string.
const FunctionKeyEntry& FunctionKeyAt(int entry)
{
    return Table()[std::clamp(entry, 0, kFunctionKeyEntries - 1)];
}

const char* Toolkit::FunctionKeyLabel(int entry)
{
    if (entry < 0 || entry >= kFunctionKeyEntries)
        return "";
    return Table()[entry].label;
}

void StepValue(int32_t& value, KeyCode key, int32_t minimum, int32_t maximum, int32_t small, int32_t large)
{
    // Widened to 64 bits so adding `large` near the int32 limits cannot overflow before the clamp.
    // Other keys leave the value alone but it is still clamped: value 5, PageDown, small 10,
    // minimum 0 gives -5 and then 0.
    int64_t v = value;
    switch (key) {
    case kKeyPageUp: v += small; break;
    case kKeyPageDown: v -= small; break;
    case kKeyShiftPageUp: v += large; break;
    case kKeyShiftPageDown: v -= large; break;
    default: break;
    }
    // std::clamp needs minimum <= maximum; inverted limits collapse to `minimum`, which becomes
    // the value.
    if (maximum < minimum)
        maximum = minimum;
    value = static_cast<int32_t>(std::clamp<int64_t>(v, minimum, maximum));
}

KeyCode Toolkit::NextKey()
{
    keyWasRead_ = true;
    // A pushed-back key is returned once without waiting; lastTypedAs_ keeps what it held when the
    // key was read or pushed.
    if (pushedBack_) {
        pushedBack_ = false;
        return lastKey_;
    }
    lastKey_ = keys_.WaitKey(idle_);
    lastTypedAs_ = keys_.LastTypedAs();
    return lastKey_;
}

void Toolkit::UngetKey(KeyCode key)
{
    // Only one key is held: a second UngetKey before NextKey replaces the first. A key of 0 pushes
    // back the last key read; a different nonzero key clears lastTypedAs_, which described the old
    // key.
    pushedBack_ = true;
    if (key != 0) {
        if (key != lastKey_)
            lastTypedAs_ = 0;
        lastKey_ = key;
        keyWasRead_ = true;
    }
}

void Toolkit::drawAt(int column, int row, Attribute attr, std::string_view text)
{
    // The cursor stays at `column`, since DrawCellText does not move it.
    screen_.SetCursorCell(column, row);
    screen_.DrawCellText(attr, text);
}

void Toolkit::ClearCells(int column, int row, int count)
{
    // A count of 0 or less draws nothing; cleared cells become black blanks with attribute 0 in
    // the mirror.
    if (count > 0)
        screen_.FillCells(0, column, row, column + count - 1, row);
}

void Toolkit::TextInWindow(const ScreenWindow* window, std::string_view text, Attribute attr, int column, int row)
{
    // With a window, column and row are relative to its top-left cell; without one they are screen
    // cells.
    if (window) {
        column += window->left;
        row += window->top;
    }
    drawAt(column, row, attr, text);
}

void Toolkit::DrawFramedWindow(const ScreenWindow& w, const char* title, Attribute titleAttr, int leftFrame,
                               int rightFrame)
{
    // Window left 10, width 20, top 5, height 4 with 8 x 16 cells give right column 29 and bottom
    // row 8, side lines at x 80 and 239 from y 96 to 143, and the line below at y 144.
    const int right = w.left + w.width - 1;
    const int bottom = w.top + w.height - 1;
    const int cw = screen_.CellWidth(), ch = screen_.CellHeight();
    screen_.FillCells(BackColour(titleAttr), w.left, w.top, right, w.top);
    if (w.height > 1)
        screen_.FillCells(0, w.left, w.top + 1, right, bottom);
    // Each side is either a 1-pixel line on the window's outer pixel column (kFrameLine set) or a
    // column of cells filled with the frame's low four bits; a one-row window has no body and gets
    // neither.
    auto side = [&](int frame, int cellColumn, int pixelX) {
        if (w.height <= 1)
            return;
        if (frame & kFrameLine)
            screen_.DrawLine(pixelX, (w.top + 1) * ch, pixelX, (bottom + 1) * ch - 1, frame & 15);
        else
            screen_.FillCells(frame & 15, cellColumn, w.top + 1, cellColumn, bottom);
    };
    side(leftFrame, w.left, w.left * cw);
    side(rightFrame, right, (right + 1) * cw - 1);
    const int below = (bottom + 1) * ch;
    // The line below the window is drawn even for a one-row window and takes the right frame's
    // colour.
    screen_.DrawLine(w.left * cw, below, (right + 1) * cw - 1, below, rightFrame & 15);
    // The title goes on last, over the row already filled with its background.
    if (title)
        drawAt(w.left, w.top, titleAttr, title);
}

void Toolkit::DrawFunctionKey(int e, int highlight)
{
    if (e < 0 || e >= kFunctionKeyEntries)
        return;
    // While playing_ is nonzero only entries 50 to 59 are drawn; the others keep what the bar
    // already shows.
    if (playing_ != 0 && (e < 50 || e > 59))
        return;
    const FunctionKeyEntry& entry = Table()[e];
    const int row = screen_.Rows() - 1;
    const int cw = screen_.CellWidth();
    const int y = row * screen_.CellHeight();
    // A highlight of 1 draws the label in yellow; any other value uses the entry's own attribute.
    drawAt(entry.column, row, highlight == 1 ? Y : entry.attr, entry.label);
    // Entries 60 to 69 carry glyphs 2 to 11 two cells into the label, their black pixels turned
    // yellow: F1 at column 4 with 8-pixel cells puts it at x 48.
    if (e >= 60 && e <= 69) {
        screen_.ScreenGlyph((entry.column + 2) * cw, y, e - 58, Y);
    } else if (e >= 100 && e <= 109) {
        const int k = e - 100;
        const int x = (entry.column + 2) * cw;
        // Glyph 29 sits one pixel lower; F2, F4, F6 and F8 add glyph 31 one cell further right
        // plus 2 pixels and 3 pixels higher.
        if (shiftRest_ != 0) {
            const int glyph = kShiftRestGlyphs[k];
            screen_.ScreenGlyph(x, glyph == 29 ? y + 1 : y, glyph, Y);
            if (k % 2 == 1 && k < 9)
                screen_.ScreenGlyph((entry.column + 3) * cw + 2, y - 3, 31, Y);
        } else {
            screen_.ScreenGlyph(x, y, kShiftLengthGlyphs[k], Y);
        }
    }
}

void Toolkit::DrawFunctionKeyBar(int group)
{
    // Groups 0 to 12 only; the whole bar row is cleared to black first so shorter labels leave
    // nothing of the old bar.
    if (group < 0 || group > 12)
        return;
    const int row = screen_.Rows() - 1;
    screen_.FillCells(0, 0, row, screen_.Columns() - 1, row);
    for (int i = 0; i < 10; ++i)
        DrawFunctionKey(group * 10 + i, 0);
}

void Toolkit::SetCursorA(Attribute attr, int column, int row, const char* text)
{
    // A cursor A left in phase 1 is toggled back before it is replaced. `kept` takes the underline
    // bit and the callers' flag bits, not the reverse bits; a null text leaves it empty, and the
    // toggles then do nothing.
    if (cursorA_.phase == 1 && !cursorA_.text.empty() && !sameCell())
        ToggleCursorA();
    cursorA_.colours = attr & 0xFF;
    cursorA_.column = column;
    cursorA_.row = row;
    cursorA_.kept = attr & 0xF900;
    cursorA_.text = text ? std::string(text).substr(0, kCursorTextMax) : std::string();
    cursorA_.phase = 0;
}

void Toolkit::SetCursorB(Attribute attr, int column, int row, const char* text)
{
    if (cursorB_.phase == 1 && !cursorB_.text.empty() && !sameCell())
        ToggleCursorB();
    cursorB_.colours = attr & 0xFF;
    cursorB_.column = column;
    cursorB_.row = row;
    cursorB_.kept = attr & 0xF900;
    cursorB_.text = text ? std::string(text).substr(0, kCursorTextMax) : std::string();
    // Unlike cursor A it starts in phase 1, so its first toggle draws the stored colours.
    cursorB_.phase = 1;
}

void Toolkit::ToggleCursorA()
{
    RememberedCursor& c = cursorA_;
    if (c.text.empty())
        return;
    Attribute a;
    // Phase 1 redraws the stored colours; phase 0 draws the foreground in the background colour,
    // hiding the text: black on white (0xF0) becomes white on white (0xFF).
    if (c.phase == 1) {
        a = c.colours;
        c.phase = 0;
    } else {
        const Attribute back = BackColour(c.colours);
        a = static_cast<Attribute>(back << 4 | back);
        c.phase = 1;
    }
    drawAt(c.column, c.row, static_cast<Attribute>(a | c.kept), c.text);
}

void Toolkit::ToggleCursorB()
{
    RememberedCursor& c = cursorB_;
    if (c.text.empty())
        return;
    Attribute a;
    if (c.phase == 1) {
        a = c.colours;
        c.phase = 0;
    } else {
        // Phase 0 draws the colours swapped: black on white (0xF0) becomes white on black (0x0F).
        a = static_cast<Attribute>(ForeColour(c.colours) << 4 | BackColour(c.colours));
        c.phase = 1;
    }
    drawAt(c.column, c.row, static_cast<Attribute>(a | c.kept), c.text);
}

} // namespace tonepad::screen
