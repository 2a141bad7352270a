// The words of the score-settings text: its keyword table and the lexical
// rules the reader needs beyond blanks, lines and numbers (textscan.h):
// matching a keyword, taking a bracketed text, and copying up to a
// terminator. Everything works on CP932 bytes; a lead byte always takes its
// trail byte with it, so a trail byte that looks like "[", "\" or "]" is
// never taken for one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Codes of the keywords. A code names what a word means; several words
// (aliases) share one.
enum TextKeywordCode : int {
    KW_NONE = 0,
    KW_MEASURE_TH = 1,       // 小節目
    KW_SLASH = 2,            // /
    KW_BEATS = 3,            // 拍子
    KW_RHYTHM = 4,
    KW_NO_RESTS = 5,         // 休符なし
    KW_NAME1 = 6,            // 1stName[
    KW_NAME2 = 7,            // 2ndName[
    KW_ROW = 8,              // 段目
    KW_UPPER = 9,            // の上
    KW_LOWER = 10,           // の下
    KW_VA = 11,
    KW_KEY = 12,
    KW_TRACK = 13,
    KW_WHEEL = 14,
    KW_DRUMS = 15,
    KW_PRINT_START = 16,     // 印刷開始小節番号
    KW_TITLE = 17,
    KW_CREDIT1 = 18,
    KW_CREDIT2 = 19,
    KW_CREDIT3 = 20,
    KW_COUNT = 21,
    KW_MEASURES = 22,        // 小節
    KW_CHORD = 23,
    KW_WORDS = 24,
    KW_MIN_NOTE = 25,
    KW_SLUR = 26,
    KW_GUITAR = 27,
    KW_BASS = 28,
    KW_TAB = 29,
    KW_CAPO = 30,
    KW_GCLEF = 31,
    KW_FCLEF = 32,
    KW_CCLEF = 33,
    KW_VIOLA = 34,
    KW_REPEAT = 35,
    KW_CODA = 36,
    KW_SECTION = 37,
    KW_LINEFEED = 38,
    KW_PRINT_END = 39,       // 印刷終了小節番号
    KW_SHOW = 40,            // 表示
    KW_PIANO = 41,
    KW_OPT_FIRST = 42,       // 42..59: the option lines (小節番号 .. 半音進行)
    KW_OPT_LAST = 59,
    KW_FONT01 = 60,          // 60..71: FONT01..FONT12
    KW_FONT12 = 71,
    KW_RGB = 72,             // RGB[
    KW_SIGN = 73,
    KW_PART = 74,
    KW_MARK = 75,
    KW_FONT13 = 76,          // 76..84: FONT13..FONT21
    KW_FONT21 = 84,
    KW_MARKER = 85,
    KW_TRACK_NAME_POS = 86,  // トラック名表示位置 (the key name of the settings file)
    KW_LAST_ROW_RATIO = 87,  // 最終行の比率
};

// One entry: the word (CP932 bytes; its length is the word's size) and its
// code.
struct TextKeyword {
    std::string word;
    int code;
};

// The 102 entries in table order. Built on first use; the last two take the
// key names of rows 23 and 24 of the settings key table.
const std::vector<TextKeyword>& KeywordTable();

// Skips blanks (SkipBlanks), then matches the keyword at the cursor: ASCII
// letters compare without regard to case, every other byte exactly. No word
// boundary is needed after it. Of several words that match, the longest
// wins, so "小節目" and "小節番号" are never taken for "小節" (nor "半音進行"
// for "半音"). Returns the code and moves past the word; 0 when none
// matches (the cursor then stays after the blanks).
int MatchKeyword(const char*& cursor);

// True at the end of a line or of the text: LF, NUL or 0x1A.
inline bool AtLineEnd(char c)
{
    return c == '\n' || c == '\0' || c == '\x1A';
}

// Steps over one character (both bytes of a double-byte one); stays at the
// end of a line or of the text.
void SkipOneCharacter(const char*& cursor);

// What may follow the closing "]" of a bracketed text. The writer puts no
// escape into texts, so a text that holds "]" itself is told from its end
// by what the writer always writes after the end:
enum class BracketText {
    Title,  // Title [..]: the end of the line
    Name,   // 1stName[..]: the end of the line, another word of a Track line or a number
    Item,   // chord names and markers m[..]: the end of the line, a continuation, or the next m[
    Lyric,  // lyrics: as Item; a lyric may hold balanced "[" "]" pairs
};

// Takes the text from the cursor (just after an opening "[") up to its
// closing "]": the first "]" after which the text goes on as `kind` says;
// when no "]" of the line does, the first one (for a lyric the one that
// closes the balanced pairs), and without any, the rest of the line (CR
// dropped). At most `maxBytes` bytes are kept, cut at a character boundary.
// The cursor moves past the closing "]" (or to the end of the line).
void ReadUpToClose(const char*& cursor, std::string& out, size_t maxBytes, BracketText kind);

// Moves to the next "[" of the line and reads the text up to its close as
// above. False (cursor unchanged) when the line holds no "[".
bool ReadBracketed(const char*& cursor, std::string& out, size_t maxBytes, BracketText kind);

// Copies bytes up to the terminator byte, at most limit - 1 of them, never
// half a double-byte character; the copy ends also at the end of a line or
// of the text. The cursor moves past the terminator when it was met, else
// it stays on the first byte not taken.
void CopyUpTo(const char*& cursor, char terminator, size_t limit, std::string& out);
