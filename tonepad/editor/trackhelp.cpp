/*
 * Builds the two help books as static tables and runs one window over them. Page 0 of each book
 * starts with group lines, whose page field names the page they open, followed by command lines;
 * the other pages hold only command lines. ShowHelp draws a page, moves a highlight with Up and
 * Down and cycles pages with End. On Enter it either opens a group's page or pushes the chosen key
 * back for the editor and returns it. Escape returns at once.
 */
#include "tonepad/editor/trackhelp.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tonepad/editor/editor.h"

namespace tonepad {

using namespace screen;

namespace {

// Control characters: Ctrl+letter arrives as the letter's place in the alphabet, so Ctrl+K is 11
// and Ctrl+T is 20.
constexpr KeyCode kCtrlB = 2, kCtrlC = 3, kCtrlK = 11, kCtrlN = 14, kCtrlT = 20;
constexpr int kLineWidth = 40;
constexpr Attribute kLineAttr = 15;
constexpr Attribute kChosenAttr = 240;
constexpr Attribute kTitleAttr = 160;

// Two letters handed over one after the other (X or Z, then the second).
constexpr KeyCode Pair(char a, char b) { return static_cast<KeyCode>(a << 8 | b); }

// A command line carries its key and its shown text; a group line has key 0 and uses page instead,
// so its null shown is never read.
struct HelpLine {
    const char* name;
    KeyCode key;       // 0: a group line
    const char* shown; // the key as the line shows it; for a group line the page it opens
    int page = 0;
};

struct HelpBook {
    const char* title;
    // pages[0] is the index page and takes the book's title; page p (p ≥ 1) takes the name of line
    // p-1 of page 0, so the group lines must lead page 0 in page order.
    std::vector<std::vector<HelpLine>> pages;
};

HelpLine Group(const char* name, int page) { return {name, 0, nullptr, page}; }

const HelpBook& TrackBook()
{
    // Built on first call; its four group lines open pages 1 to 4 in order, as the title rule in
    // ShowHelp needs.
    static const HelpBook book{
        " TRACK EDIT HELP",
        {
            {Group("TRACK DATA GROUP", 1), Group("EDIT COMMAND GROUP 1 (COPY,DELETE...)", 2),
             Group("EDIT COMMAND GROUP 2 (EXP/COMP,SET..)", 3), Group("CURSOR MOVE GROUP", 4),
             {"CHORD INPUT", kKeyTab, "TAB"}, {"RHYTHM EDIT", 'N', "N"}, {"DISPLAY SW", 'W', "W"},
             {"SOUND EDIT/MIDI IN", '=', "="}, {"SPECIAL CONTROLLER", '/', "/"},
             {"CHANGE X10 EDIT MODE", ';', ";"}, {"ESC", kKeyEscape, "ESC"}},
            // The keys that stand in for characters a layout may keep on
            // its digit row (StandInCommand) are shown beside them.
            {{"MEAS END", '*', "*\" or \"_"}, {"SAME MEAS", '\\', "\\"}, {"REPEAT TOP", '[', "["},
             {"REPEAT END", ']', "]"}, {"KEY SET", '^', "^\" or \"~"}, {"MEMO", '@', "@\" or \"`"},
             {"TRACK EXCLUSIVE", '|', "|"}},
            {{"COPY", 'R', "R"}, {"LAST DATA COPY", ':', ":"}, {"INSERT", 'I', "I"}, {"DELETE", kCtrlK, "^K"},
             {"DELETE 1 STEP", 'K', "K"}, {"ERASE", 'H', "H"}, {"PASTE", 'Y', "Y"}, {"TRANSPOSE", 'T', "T"},
             {"QUANTIZE", 'Q', "Q"}, {"PART LOAD", 'L', "L"}, {"PART SAVE", 'S', "S"}, {"MEAS PLAY", 'M', "M"},
             {"POINT PLAY", 'P', "P"}, {"TRACK PLAY", 'J', "J"}, {"UNDO", 'U', "U"}},
            {{"VEL SHIFT", 'V', "V"},
             {"VEL EXP/COMP", Pair('X', 'V'), "XV"},
             {"GT EXP/COMP", Pair('X', 'G'), "XG"},
             {"CONTROL EXP/COMP", Pair('X', 'C'), "XC"},
             {"PITCH EXP/COMP", Pair('X', 'P'), "XP"},
             {"VOLUME EXP/COMP", Pair('X', 'O'), "XO"},
             {"MODULATION EXP/COMP", Pair('X', 'M'), "XM"},
             {"EXPRESSION EXP/COMP", Pair('X', 'E'), "XE"},
             {"AFTER TOUCH EXP/COMP", Pair('X', 'A'), "XA"},
             {"VEL SET", Pair('Z', 'V'), "ZV"},
             {"GT SET", Pair('Z', 'G'), "ZG"},
             {"PITCH BEND SET", Pair('Z', 'P'), "ZP"},
             {"VOLUME SET", Pair('Z', 'O'), "ZO"},
             {"MODULATION SET", Pair('Z', 'M'), "ZM"},
             {"EXPRESSION SET", Pair('Z', 'E'), "ZE"},
             {"TEMPO SET", Pair('Z', 'T'), "ZT"},
             {"PANPOT SET", Pair('Z', 'N'), "ZN"}},
            {{"NEXT MEAS", kCtrlN, "^N"}, {"BACK MEAS", kCtrlB, "^B"}, {"TOP MEAS", kCtrlT, "^T"},
             {"SEARCH SPECIAL CONTROLLER", kCtrlC, "^C"}, {"FORWARD 10 LINES", '.', "."},
             {"BACK 10 LINES", ',', ","}, {"SET TAG", kKeyHome, "HOME"}, {"JUMP TO TAG", kKeyShiftHome, "SHIFT+HOME"}},
        }};
    return book;
}

const HelpBook& RhythmBook()
{
    static const HelpBook book{
        " RHYTHM TRACK EDIT HELP",
        {
            {Group("TRACK DATA GROUP", 1), Group("EDIT COMMAND GROUP", 2), Group("CURSOR MOVE GROUP", 3),
             {"NORMAL EDIT", 'N', "N"}, {"RHYTHM ASSIGN", 'A', "A"}, {"ST/GT/VEL EDIT", kKeyTab, "TAB"},
             {"ESC", kKeyEscape, "ESC"}},
            {{"MEAS END", '*', "*\" or \"_"}, {"REPEAT TOP", '[', "["}, {"REPEAT END", ']', "]"},
             {"SAME MEAS", '\\', "\\"}},
            // GT EXP/COMP hands over X and G: the gates are what it names.
            {{"COPY", 'R', "R"}, {"DELETE", 'K', "K"}, {"INSERT 1 STEP", kKeyInsert, "INS"},
             {"DELETE 1 STEP", kKeyDelete, "DEL"}, {"VEL SHIFT", 'V', "V"}, {"VEL EXP/COMP", Pair('X', 'V'), "XV"},
             {"GT EXP/COMP", Pair('X', 'G'), "XG"}, {"PART SAVE", 'S', "S"}, {"PART LOAD", 'L', "L"},
             {"MEAS PLAY", 'M', "M"}, {"POINT PLAY", 'P', "P"}, {"TRACK PLAY", 'J', "J"}, {"UNDO", 'U', "U"}},
            {{"NEXT MEAS", kCtrlN, "^N"}, {"BACK MEAS", kCtrlB, "^B"},
             {"NEXT MEAS", kKeyRight + kKeyShift, "SHIFT+RIGHT"}, {"BACK MEAS", kKeyLeft + kKeyShift, "SHIFT+LEFT"},
             {"FORWARD 10 LINES", '.', "."}, {"BACK 10 LINES", ',', ","}, {"SET TAG", kKeyHome, "HOME"},
             {"JUMP TO TAG", kKeyShiftHome, "SHIFT+HOME"}},
        }};
    return book;
}

// The 40 characters of a line: the name, and the key in double quotes at
// the end.
std::string LineText(const HelpLine& line)
{
    // The key is right-aligned. For "COPY" the quoted key is 3 characters, so the name is padded
    // to 37 and the key fills columns 37 to 39. When name and key together reach 40 there is no
    // padding, and the final resize clips anything past 40.
    std::string text = line.name;
    if (line.key != 0) {
        // MEAS END's shown text is *" or "_, so the surrounding quotes turn it into two quoted
        // keys.
        const std::string key = std::string("\"") + line.shown + "\"";
        if (text.size() + key.size() < static_cast<size_t>(kLineWidth))
            text.resize(kLineWidth - key.size(), ' ');
        text += key;
    }
    text.resize(kLineWidth, ' ');
    return text;
}

KeyCode ShowHelp(EditorScreens& s, const HelpBook& book)
{
    Toolkit& ui = s.ui();
    // The window is 42 wide so the frame fits around the 40-character lines.
    const ScreenWindow window{34, 3, kLineWidth + 2, 20};
    int page = 0, chosen = 0;
    // The frame and title are drawn only on a page change; the lines are drawn again on every key
    // so the highlight follows chosen.
    bool drawPage = true;
    for (;;) {
        const std::vector<HelpLine>& lines = book.pages[static_cast<size_t>(page)];
        if (drawPage) {
            const std::string title = page == 0 ? std::string(book.title)
                                                : ' ' + std::string(book.pages[0][static_cast<size_t>(page - 1)].name);
            ui.DrawFramedWindow(window, title.c_str(), kTitleAttr, kFrameLine | 15, kFrameLine | 15);
            drawPage = false;
        }
        // Up on the first line makes chosen -1, and Down on the last line takes it past the end;
        // the clamp pulls both back, so the highlight stops at the ends instead of wrapping.
        chosen = std::clamp(chosen, 0, static_cast<int>(lines.size()) - 1);
        for (size_t i = 0; i < lines.size(); ++i)
            ui.TextInWindow(&window, LineText(lines[i]), static_cast<int>(i) == chosen ? kChosenAttr : kLineAttr, 1,
                            static_cast<int>(i) + 1);
        const HelpLine& line = lines[static_cast<size_t>(chosen)];
        const KeyCode key = ui.KeyWait(window.left + 1, window.top + 1 + chosen, kChosenAttr, line.name[0]);
        if (key == kKeyUp) {
            --chosen;
        } else if (key == kKeyDown) {
            ++chosen;
        } else if (key == kKeyEnd) {
            // Pages cycle: in the five-page track book, End on page 4 returns to page 0.
            page = (page + 1) % static_cast<int>(book.pages.size());
            chosen = 0;
            drawPage = true;
        } else if (key == kKeyEscape) {
            return kKeyEscape;
        } else if (key == kKeyEnter) {
            if (line.key == 0) {
                page = line.page;
                chosen = 0;
                drawPage = true;
                continue;
            }
            // A packed pair such as Pair('X','V') is split. X goes back to the toolkit and V into
            // the editor's key queue, so both letters reach the editor; the packed value is still
            // returned.
            if ((line.key >> 8) == 'X' || (line.key >> 8) == 'Z') {
                ui.UngetKey(static_cast<KeyCode>(line.key >> 8));
                s.editor.keys().PutKey(static_cast<KeyCode>(line.key & 0xFF));
            } else {
                ui.UngetKey(line.key);
            }
            return line.key;
        }
    }
}

} // namespace

KeyCode TrackEditHelp(EditorScreens& s) { return ShowHelp(s, TrackBook()); }

KeyCode RhythmEditHelp(EditorScreens& s) { return ShowHelp(s, RhythmBook()); }

} // namespace tonepad
