/*
 * Builds the CP932 keyword table from a UTF-8 source list on first use, and provides the lexical
 * steps the reader uses: longest-match keyword lookup, stepping over one character, reading a
 * bracketed text to its close, and copying up to a terminator. Each scan steps over a CP932 lead
 * byte together with its trail byte, so a trail byte is never read as "[", "]" or a blank.
 * ReadUpToClose decides where a text ends by asking closesBefore whether what follows a "]" is
 * what the writer puts after that kind of text. closesBefore calls MatchKeyword to recognise the
 * next word of a Track line.
 */
#include "read/textlex.h"

#include "model/settings.h"
#include "read/textscan.h"
#include "platform/cp932.h"

#include <cstring>

namespace {

// The table as written in the source (UTF-8), in table order.
struct SourceKeyword {
    // When word is null, the entry's word is taken from the settings key table at row iniRow
    // instead of from this table.
    const char* word; // null: the key name of a settings row
    int code;
    int iniRow;
};

// Aliases share a code. Between two matching entries of equal length, MatchKeyword keeps the
// earlier one, because a later entry no longer than the best so far is skipped.
const SourceKeyword kSourceKeywords[] = {
    {"小節目", 1, 0},       {"小節", 22, 0},         {"/", 2, 0},            {"拍子", 3, 0},
    {"Rhythm", 4, 0},       {"休符なし", 5, 0},      {"1stName[", 6, 0},     {"2ndName[", 7, 0},
    {"段目", 8, 0},         {"の上", 9, 0},          {"の下", 10, 0},        {"va", 11, 0},
    {"Key", 12, 0},         {"Track", 13, 0},        {"Wheel", 14, 0},       {"BendRange", 14, 0},
    {"Drums", 15, 0},       {"印刷開始小節番号", 16, 0}, {"印刷終了小節番号", 39, 0}, {"Title", 17, 0},
    {"Credit1", 18, 0},     {"Credit2", 19, 0},      {"Credit3", 20, 0},     {"COUNT", 21, 0},
    {"カウント", 21, 0},    {"Marker", 85, 0},       {"マーカー", 85, 0},    {"ChordName", 23, 0},
    {"コードネーム", 23, 0}, {"Words", 24, 0},        {"歌詞", 24, 0},        {"最小音符", 25, 0},
    {"minimum", 25, 0},     {"SlurOn", 26, 0},       {"スラーあり", 26, 0},  {"GUITAR", 27, 0},
    {"ギター", 27, 0},      {"BASS", 28, 0},         {"ベース", 28, 0},      {"TAB", 29, 0},
    {"CAPO", 30, 0},        {"カポ", 30, 0},         {"ハ音記号", 33, 0},    {"Viola", 34, 0},
    {"ト音記号", 31, 0},    {"ヘ音記号", 32, 0},     {"CCLEF", 33, 0},       {"FCLEF", 32, 0},
    {"GCLEF", 31, 0},       {"REPEAT", 35, 0},       {"Coda", 36, 0},        {"SECTION", 37, 0},
    {"LINEFEED", 38, 0},    {"表示", 40, 0},         {"PIANO", 41, 0},       {"小節番号", 42, 0},
    {"上余白", 43, 0},      {"下余白", 44, 0},       {"左余白", 45, 0},      {"右余白", 46, 0},
    {"長さ補正", 47, 0},    {"タイ分割", 48, 0},     {"縮小倍率", 49, 0},    {"SHUKUSHO", 49, 0},
    {"テンポ", 50, 0},      {"段と段の間隔", 51, 0}, {"クレッシェンド", 52, 0}, {"アクセント", 53, 0},
    {"最大角度", 54, 0},    {"半音進行", 59, 0},     {"半音", 55, 0},        {"連符", 56, 0},
    {"renpu", 56, 0},       {"弱起", 57, 0},         {"スタッカート位置", 58, 0},
    {"FONT01", 60, 0},      {"FONT02", 61, 0},       {"FONT03", 62, 0},      {"FONT04", 63, 0},
    {"FONT05", 64, 0},      {"FONT06", 65, 0},       {"FONT07", 66, 0},      {"FONT08", 67, 0},
    {"FONT09", 68, 0},      {"FONT10", 69, 0},       {"FONT11", 70, 0},      {"FONT12", 71, 0},
    {"RGB[", 72, 0},        {"Sign", 73, 0},         {"Part", 74, 0},        {"MARK", 75, 0},
    {"FONT13", 76, 0},      {"FONT14", 77, 0},       {"FONT15", 78, 0},      {"FONT16", 79, 0},
    {"FONT17", 80, 0},      {"FONT18", 81, 0},       {"FONT19", 82, 0},      {"FONT20", 83, 0},
    {"FONT21", 84, 0},
    {nullptr, 86, INI_TRACK_NAME_POS}, {nullptr, 87, INI_LAST_ROW_RATIO},
};
// The header's description of KeywordTable names this count, so adding or removing a row means
// updating both.
static_assert(sizeof kSourceKeywords / sizeof kSourceKeywords[0] == 102, "the keyword table has 102 entries");

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Length of the match of `word` at `text`, or 0. The word is walked by
// characters, so a trail byte of the word is compared exactly even when it
// looks like a letter.
size_t matchAt(const char* text, const std::string& word)
{
    // Example: the word "Track" matches 5 bytes of "TRACK 3", because ASCII letters fold to lower
    // case; a double-byte character of the word must match both bytes exactly.
    const size_t n = word.size();
    size_t i = 0;
    while (i < n) {
        const auto w = static_cast<unsigned char>(word[i]);
        const auto t = static_cast<unsigned char>(text[i]);
        // A lead byte of the word takes its trail byte along as raw bytes; the i + 1 < n test
        // sends a lead byte in the word's last position down the single-byte path.
        if (platform::IsCp932Lead(w) && i + 1 < n) {
            if (t != w || static_cast<unsigned char>(text[i + 1]) != static_cast<unsigned char>(word[i + 1]))
                return 0;
            i += 2;
            continue;
        }
        // A NUL in the text ends the match, so the word is never compared past the text's end; the
        // double-byte branch needs no such test, since a NUL byte never equals a lead byte of the
        // word.
        if (t == 0)
            return 0;
        if (isAsciiLetter(w) ? lower(t) != lower(w) : t != w)
            return 0;
        ++i;
    }
    return n;
}

// Steps over spaces, tabs, carriage returns and the two-byte pair 0x81 0x40, stopping at anything
// else, including a line end.
void skipSpaces(const char*& q)
{
    for (;;) {
        if (*q == ' ' || *q == '\t' || *q == '\r')
            ++q;
        else if (static_cast<unsigned char>(q[0]) == 0x81 && static_cast<unsigned char>(q[1]) == 0x40)
            q += 2;
        else
            return;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the text can end at a "]" after which comes `after`.
bool closesBefore(const char* after, BracketText kind)
{
    const char* q = after;
    skipSpaces(q);
    // A "]" followed only by blanks (and CR) up to the line end closes every kind of text.
    if (AtLineEnd(*q))
        return true;
    switch (kind) {
    // A title closes only at the end of the line, so a "]" followed by more text stays part of the
    // title.
    case BracketText::Title:
        return false;
    case BracketText::Name: {
        // The writer puts a blank before every word of a Track line.
        if (q == after || *after == '\r')
            return false;
        // After the blank, a backslash also closes the name.
        if (*q == '\\')
            return true;
        // Example: in 1stName[A]B] 2段目 the first "]" fails because "B" follows with no blank; the
        // second is followed by a blank, then 2 and the row word, so it closes.
        const char* k = q;
        if (MatchKeyword(k) != KW_NONE)
            return true;
        // Only a signed or unsigned number may follow; it closes the name only when the row word
        // or "va" comes right after it, as in " 2段目" or " -1va".
        if (!isDigit(*k) && *k != '-' && *k != '+')
            return false;
        ParseNumber(k);
        const int word = MatchKeyword(k);
        return word == KW_ROW || word == KW_VA;
    }
    case BracketText::Item:
    case BracketText::Lyric:
        if (*q == '\\')
            return true;
        if (!isDigit(*q))
            return false;
        // The next measure number and its "[", or the 0 that ends the list.
        bool zero = true;
        // Example: "] 0" closes because a lone zero ends the list, and "] 12[" closes; "] 12 x"
        // does not.
        for (; isDigit(*q); ++q)
            zero = zero && *q == '0';
        skipSpaces(q);
        return zero || *q == '[' || *q == '\\' || AtLineEnd(*q);
    }
    return false;
}

} // namespace

const std::vector<TextKeyword>& KeywordTable()
{
    // The table is a function-local static, converted to CP932 once on the first call; entries
    // with a null word take the key string of their settings row.
    static const std::vector<TextKeyword> table = [] {
        std::vector<TextKeyword> t;
        t.reserve(sizeof kSourceKeywords / sizeof kSourceKeywords[0]);
        for (const SourceKeyword& s : kSourceKeywords) {
            std::string word = s.word ? platform::Utf8ToCp932(s.word) : GetIniRow(s.iniRow).key;
            t.push_back({std::move(word), s.code});
        }
        return t;
    }();
    return table;
}

int MatchKeyword(const char*& cursor)
{
    // Tries every entry but skips any entry no longer than the best match so far. The longest word
    // wins, and the earliest entry wins among words of equal length. The cursor advances by the
    // winner's size, or only past the blanks when nothing matched.
    SkipBlanks(cursor);
    size_t best = 0;
    int code = KW_NONE;
    for (const TextKeyword& k : KeywordTable()) {
        if (k.word.size() <= best)
            continue;
        if (matchAt(cursor, k.word) != 0) {
            best = k.word.size();
            code = k.code;
        }
    }
    cursor += best;
    return code;
}

void SkipOneCharacter(const char*& cursor)
{
    // At a line end the cursor stays put, so a loop that calls this must test for the line end
    // itself or it will not advance.
    if (AtLineEnd(*cursor))
        return;
    // A lead byte directly before a line end counts as one byte, so the step never crosses the LF,
    // NUL or 0x1A that follows it.
    if (platform::IsCp932Lead(static_cast<unsigned char>(*cursor)) && !AtLineEnd(cursor[1]))
        cursor += 2;
    else
        ++cursor;
}

void ReadUpToClose(const char*& cursor, std::string& out, size_t maxBytes, BracketText kind)
{
    const char* start = cursor;
    const char* first = nullptr;     // the first "]"
    const char* balanced = nullptr;  // the "]" that closes the balanced pairs
    const char* close = nullptr;
    int depth = 0;
    const char* p = start;
    // One scan over the line records the first "]" and the first "]" met with no "[" open. It
    // stops at the first "]" that closesBefore accepts for this kind.
    while (!AtLineEnd(*p)) {
        // Double-byte characters are stepped over whole, so their trail bytes never count as
        // brackets or change the depth.
        if (platform::IsCp932Lead(static_cast<unsigned char>(*p))) {
            SkipOneCharacter(p);
            continue;
        }
        if (*p == '[') {
            ++depth;
        } else if (*p == ']') {
            if (!first)
                first = p;
            if (depth == 0 && !balanced)
                balanced = p;
            if (depth > 0)
                --depth;
            if (closesBefore(p + 1, kind)) {
                close = p;
                break;
            }
        }
        ++p;
    }
    // Example: a lyric text x[y]z] w with no accepted close ends at the balanced "]" and gives
    // x[y]z; read as an item, the same line ends at the first "]" and gives x[y.
    const char* end = close ? close : (kind == BracketText::Lyric && balanced) ? balanced : first;
    if (end) {
        cursor = end + 1;
    } else {
        // No "]" on the line: the text runs to the end of the line.
        cursor = p;
        end = p;
        // Trailing CRs of a CRLF line are dropped when the text runs to the end of the line.
        while (end > start && end[-1] == '\r')
            --end;
    }
    const std::string_view text(start, static_cast<size_t>(end - start));
    // Cp932CutLength picks the cut, so a double-byte character is never split at maxBytes.
    out.assign(text.substr(0, platform::Cp932CutLength(text, maxBytes)));
}

bool ReadBracketed(const char*& cursor, std::string& out, size_t maxBytes, BracketText kind)
{
    const char* p = cursor;
    // Moves by whole characters toward the "[", so a trail byte equal to "[" is not taken; the
    // caller's cursor moves only once a "[" is found.
    while (!AtLineEnd(*p) && *p != '[')
        SkipOneCharacter(p);
    if (*p != '[')
        return false;
    cursor = p + 1;
    ReadUpToClose(cursor, out, maxBytes, kind);
    return true;
}

void CopyUpTo(const char*& cursor, char terminator, size_t limit, std::string& out)
{
    out.clear();
    const char* p = cursor;
    while (!AtLineEnd(*p) && *p != terminator) {
        const bool pair = platform::IsCp932Lead(static_cast<unsigned char>(*p)) && !AtLineEnd(p[1]);
        const size_t n = pair ? 2 : 1;
        // The + 1 keeps one byte of limit in reserve, so at most limit - 1 bytes are copied; a
        // double-byte character that would pass that is left out whole.
        if (out.size() + n + 1 > limit)
            break;
        out.append(p, n);
        p += n;
    }
    // A NUL terminator is never stepped over, since NUL is also a line end and the cursor must
    // stay on it.
    if (*p == terminator && terminator != '\0')
        ++p;
    cursor = p;
}
