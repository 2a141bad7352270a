/*
 * Builds a table of settings rows (section, key, integer or text default) once, converted to CP932
 * from a UTF-8 source table. It reads and writes single settings through a SettingsStore on top of
 * that table. GetIniInt and GetIniString fall back to a row's default only when the store has no
 * value, and the indexed forms first fill the "%d" in a row's key. The print record, the
 * chord-name pattern lists and the drum-map rows are read and written field by field, each holding
 * an IniBatch on the store for the whole call. Small helpers find a file's name stem and the
 * settings text file beside a MIDI file, and format the local date.
 */
#include "model/settings.h"

#include "model/state.h"
#include "platform/cp932.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The key table

namespace {

// The table as written in the source (UTF-8); converted to CP932 once.
struct SourceRow {
    // Index into KeyTable::rows, not the position in this table: the numbers skip, and a row never
    // named here or among the font rows keeps used false, so readValue gives nothing and
    // writeValue writes nothing for it. It must stay below kIniRowCount, since KeyTable indexes
    // with no check.
    int row;
    const char* section;
    const char* key;
    int intDefault;
    // Any non-null pointer, even to an empty text, makes the row a text row; the keys with "%d"
    // are formats that IniIndexedKey fills in.
    const char* textDefault; // null for an integer setting
};

// Many rows share one section pointer; each row converts its own copy in KeyTable.
const char* const kUser = "ユーザ登録情報";
const char* const kInit = "初期値情報";
const char* const kOutput = "出力情報";

// Row 0's text default is also what WritePrintRecord stores as the version on every write.
const SourceRow kSourceRows[] = {
    {0, kUser, "Version", 0, "8.0C "},
    {2, kUser, "X", 0, nullptr},
    {3, kUser, "Y", 0, nullptr},
    {4, kUser, "W", 0, nullptr},
    {5, kUser, "H", 0, nullptr},
    {6, kUser, "画面解像度", 0, nullptr},
    {7, kUser, "Reopen", 0, nullptr},
    {8, kUser, "CUL", 0, nullptr},
    {9, kUser, "CUD%d", 0, ""},
    {10, kUser, "CLL", 0, nullptr},
    {11, kUser, "CLD%d", 0, ""},
    {12, kUser, "360dpi", 1, nullptr},
    {13, kInit, "ホイールレンジ", 12, nullptr},
    {14, kInit, "カウント用の小節数", 0, nullptr},
    {15, kInit, "印刷開始小節番号", 0, nullptr},
    {16, kInit, "印刷終了小節番号", 0, nullptr},
    {17, kInit, "ドラムスのMIDIチャンネル", 10, nullptr},
    {18, kInit, "最小音符", 48, nullptr},
    {19, kInit, "４分音符の最小間隔", 96, nullptr},
    {20, kInit, "エラーチェック", 0, nullptr},
    {21, kOutput, "小節番号", 1, nullptr},
    {22, kOutput, "段と段の間隔", 100, nullptr},
    {23, kOutput, "トラック名表示位置", 1, nullptr},
    {24, kOutput, "最終行の比率", 100, nullptr},
    {25, kOutput, "長さ補正", 1, nullptr},
    {26, kOutput, "タイ分割", 0, nullptr},
    {27, kOutput, "縮小倍率", 100, nullptr},
    {28, kOutput, "線間隔比", 100, nullptr},
    {29, kOutput, "テンポ", 66, nullptr},
    {30, kOutput, "連符", 5, nullptr},
    {31, kOutput, "クレッシェンド", 128, nullptr},
    {32, kOutput, "アクセント", 128, nullptr},
    {33, kOutput, "弱起", 0, nullptr},
    {34, kOutput, "スタッカート位置", 0, nullptr},
    {35, kOutput, "半音進行", 1, nullptr},
    {36, kOutput, "上余白", 100, nullptr},
    {37, kOutput, "下余白", 100, nullptr},
    {38, kOutput, "左余白", 100, nullptr},
    {39, kOutput, "右余白", 100, nullptr},
    {40, kOutput, "最大角度", 20, nullptr},
    {41, kOutput, "半音", 0, nullptr},
    {42, kOutput, "線幅", 1, nullptr},
    {47, kUser, "カラー", 1, nullptr},
    {48, kUser, "オプションをＴＸＴに保存", 1, nullptr},
    {49, kUser, "フォント設定をＴＸＴに保存", 1, nullptr},
    {53, kOutput, "PageText", 0, nullptr},
    {54, kOutput, "左上", 0, "%fullname"},
    {55, kOutput, "中央上", 0, "%filename"},
    {56, kOutput, "右上", 0, "DATE:%year/%month/%day %time"},
    {57, kOutput, "左下", 0, "%title"},
    {58, kOutput, "中央下", 0, "- %page -"},
    {59, kOutput, "右下", 0, "P.%page/%max"},
    {102, "標準ドラムス", "C%d", 0, ""},
};

// The sections of the 21 score fonts, in font order (font 21's name is as
// the settings files have always held it).
const char* const kFontSections[21] = {
    "タイトルに使うフォント情報",
    "楽器名に使うフォント情報",
    "コードネームに使うフォント情報",
    "歌詞に使うフォント情報",
    "クレディットの１行目に使うフォント情報",
    "クレディットの２行目に使うフォント情報",
    "クレディットの３行目に使うフォント情報",
    "テンポに使うフォント情報",
    "楽譜中の文字に使うフォント情報",
    "ＴＡＢという文字に使うフォント情報",
    "ＴＡＢ譜中の数字に使うフォント情報",
    "小節番号に使うフォント情報",
    "マーカーに使うフォント情報",
    "コードネームの上付き文字に使うフォント情報",
    "コードネームの下付き文字に使うフォント情報",
    "ページ左上の文字に使うフォント情報",
    "ページ中央上の文字に使うフォント情報",
    "ページ右上の文字に使うフォント情報",
    "ページ左下の文字に使うフォント情報",
    "ページ中央下の文字に使うフォント情報",
    "ページ右の文字に使うフォント情報",
};

// Font k (1 to 21) owns two rows: its face at INI_FONT_FACE + 2 * (k - 1) and its parameters in
// the row right after. Both sit in the font's own section, so these rows must not overlap the
// numbers used in kSourceRows.
struct KeyTable {
    std::array<SvxIniRow, kIniRowCount> rows;
    std::array<std::string, 21> fontSections;

    KeyTable()
    {
        for (const SourceRow& s : kSourceRows) {
            SvxIniRow& r = rows[static_cast<size_t>(s.row)];
            r.section = platform::Utf8ToCp932(s.section);
            r.key = platform::Utf8ToCp932(s.key);
            r.intDefault = s.intDefault;
            r.isText = s.textDefault != nullptr;
            if (r.isText)
                r.textDefault = platform::Utf8ToCp932(s.textDefault);
            r.used = true;
        }
        const std::string face = platform::Utf8ToCp932("FaceName");
        const std::string param = platform::Utf8ToCp932("パラメタ");
        const std::string mincho = platform::Utf8ToCp932("ＭＳ 明朝");
        for (int k = 1; k <= 21; ++k) {
            fontSections[static_cast<size_t>(k - 1)] = platform::Utf8ToCp932(kFontSections[k - 1]);
            SvxIniRow& f = rows[static_cast<size_t>(INI_FONT_FACE + 2 * (k - 1))];
            f.section = fontSections[static_cast<size_t>(k - 1)];
            f.key = face;
            f.isText = true;
            f.textDefault = mincho;
            f.used = true;
            SvxIniRow& p = rows[static_cast<size_t>(INI_FONT_FACE + 1 + 2 * (k - 1))];
            p.section = f.section;
            p.key = param;
            p.isText = true;
            // Font 1 gets a full parameter default; every other font gets only the separators, an
            // empty value for each field.
            p.textDefault = k == 1 ? "0,9,0,0,700,0,1,0,128,3,2,1,17,0,0,0," : ",,,,,,,,,,,,,,,,";
            p.used = true;
        }
    }
};

// A function-local static, built on the first call; C++ makes that first initialisation happen
// once even with concurrent callers.
const KeyTable& keyTable()
{
    static const KeyTable table;
    return table;
}

} // namespace

// An out-of-range row gets a static default-constructed row instead of indexing past the array.
const SvxIniRow& GetIniRow(int row)
{
    static const SvxIniRow empty;
    if (row < 0 || row >= kIniRowCount)
        return empty;
    return keyTable().rows[static_cast<size_t>(row)];
}

// Fonts are numbered from 1; any other number gives an empty name.
const std::string& FontSectionName(int font)
{
    static const std::string empty;
    if (font < 1 || font > 21)
        return empty;
    return keyTable().fontSections[static_cast<size_t>(font - 1)];
}

// ---------------------------------------------------------------------------
// Reading and writing one setting

namespace {

// The key is passed apart from r.key so that indexed keys reuse the row's section and used flag.
std::optional<std::string> readValue(SettingsStore& settings, const SvxIniRow& r, const std::string& key)
{
    if (!r.used)
        return std::nullopt;
    return settings.Read(r.section, key);
}

void writeValue(SettingsStore& settings, const SvxIniRow& r, const std::string& key, std::string_view value)
{
    if (!r.used)
        return;
    settings.Write(r.section, key, value);
}

// The leading decimal number of a value, as the profile call reads it.
int leadingInt(const std::string& v)
{
    // Leading spaces are not skipped: " 5" reads as 0. A sign alone reads as 0, and "12abc" reads
    // as 12.
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = std::min<long long>(n * 10 + (v[i] - '0'), 1LL << 31);
    if (negative)
        n = -n;
    return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

} // namespace

// A stored value that is not a number reads as 0, not as the default; only a missing value gives
// intDefault.
int GetIniInt(SettingsStore& settings, int row)
{
    const SvxIniRow& r = GetIniRow(row);
    auto v = readValue(settings, r, r.key);
    return v ? leadingInt(*v) : r.intDefault;
}

// An empty stored value is returned as it is; the default is used only when nothing is stored.
std::string GetIniString(SettingsStore& settings, int row)
{
    const SvxIniRow& r = GetIniRow(row);
    auto v = readValue(settings, r, r.key);
    return v ? *v : r.textDefault;
}

void PutIniInt(SettingsStore& settings, int row, int value)
{
    const SvxIniRow& r = GetIniRow(row);
    writeValue(settings, r, r.key, std::to_string(value));
}

void PutIniString(SettingsStore& settings, int row, std::string_view text)
{
    const SvxIniRow& r = GetIniRow(row);
    writeValue(settings, r, r.key, text);
}

// Only the first "%d" is replaced: row key "CUD%d" with n 3 gives "CUD3", and n -1 gives "CUD-1".
// A key without "%d" comes back unchanged.
std::string IniIndexedKey(int row, int n)
{
    const std::string& fmt = GetIniRow(row).key;
    std::string out;
    size_t at = fmt.find("%d");
    if (at == std::string::npos)
        return fmt;
    out = fmt.substr(0, at) + std::to_string(n) + fmt.substr(at + 2);
    return out;
}

std::string GetIniIndexedString(SettingsStore& settings, int row, int n)
{
    const SvxIniRow& r = GetIniRow(row);
    auto v = readValue(settings, r, IniIndexedKey(row, n));
    return v ? *v : r.textDefault;
}

void PutIniIndexedString(SettingsStore& settings, int row, int n, std::string_view text)
{
    const SvxIniRow& r = GetIniRow(row);
    writeValue(settings, r, IniIndexedKey(row, n), text);
}

// ---------------------------------------------------------------------------
// PrintSettings

namespace {

// Field of the record for each integer row, in the record's order.
struct FieldRow {
    // Pointer to an int32_t member of PrintSettings, paired with the row that holds it.
    int32_t PrintSettings::*field;
    int row;
};

void putText(char (&dst)[128], const std::string& text)
{
    // The text is cut at its first NUL and then to at most 127 bytes by Cp932Cut.
    std::string cut = platform::Cp932Cut(text.substr(0, text.find('\0')), 127);
    // Zeroing the whole field first leaves every byte after the copied text zero, so the field
    // ends in a NUL as long as the copy keeps to 127 bytes.
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, cut.data(), cut.size());
}

// The minimum note values the record accepts; ReadPrintRecord replaces any other value with 48.
bool validMinNote(int v)
{
    switch (v) {
    case 4: case 8: case 12: case 16: case 24: case 32: case 48: case 96:
        return true;
    default:
        return false;
    }
}

} // namespace

PrintSettings DefaultPrintSettings()
{
    PrintSettings s;
    // Zeroing first leaves padding and every field not set below at 0.
    std::memset(&s, 0, sizeof s);
    auto d = [](int row) { return GetIniRow(row).intDefault; };
    s.trackNamePos = d(INI_TRACK_NAME_POS);
    s.lastRowRatio = d(INI_LAST_ROW_RATIO);
    s.reduction = d(INI_REDUCTION);
    s.tabLineRatio = d(INI_TAB_LINE_RATIO);
    s.printMode = d(INI_PRINT_MODE);
    s.wheelRange = d(INI_WHEEL_RANGE);
    s.countIn = d(INI_COUNT_IN);
    s.printStart = d(INI_PRINT_START);
    s.printEnd = d(INI_PRINT_END);
    s.drumChannel = d(INI_DRUM_CHANNEL);
    s.minNote = d(INI_MIN_NOTE);
    s.minQuarterSpacing = d(INI_MIN_QUARTER_SPACING);
    s.rowSpacing = d(INI_ROW_SPACING);
    s.tuplets = d(INI_TUPLETS);
    s.crescendo = d(INI_CRESCENDO);
    s.accent = d(INI_ACCENT);
    s.upbeat = d(INI_UPBEAT);
    s.staccatoPos = d(INI_STACCATO_POS);
    s.chromatic = d(INI_CHROMATIC);
    s.measureNumbers = d(INI_MEASURE_NUMBERS);
    s.maxSlant = d(INI_MAX_SLANT);
    s.semitone = d(INI_SEMITONE);
    s.lengthCorrection = d(INI_LENGTH_CORRECTION);
    s.tieSplit = d(INI_TIE_SPLIT);
    // Set apart from the rest: the record's error-check field starts at 0, as ReadPrintRecord also
    // leaves it.
    s.errorCheck = 0;
    s.lineWidth = d(INI_LINE_WIDTH);
    s.leftMargin = d(INI_LEFT_MARGIN);
    s.topMargin = d(INI_TOP_MARGIN);
    s.rightMargin = d(INI_RIGHT_MARGIN);
    s.bottomMargin = d(INI_BOTTOM_MARGIN);
    s.saveOptions = d(INI_SAVE_OPTIONS);
    s.saveFonts = d(INI_SAVE_FONTS);
    s.pageTextSwitch = d(INI_PAGE_TEXT_SWITCH);
    for (int i = 0; i < 6; ++i)
        putText(s.pageText[i], GetIniRow(INI_PAGE_TEXT + i).textDefault);
    return s;
}

void ReadPrintRecord(SettingsStore& store, PrintSettings* settings)
{
    IniBatch batch(store);
    PrintSettings local;
    // With a null record every setting is still read, into a local record that is then dropped.
    PrintSettings& s = settings ? *settings : local;
    std::memset(&s, 0, sizeof s);

    s.saveOptions = GetIniInt(store, INI_SAVE_OPTIONS);
    s.saveFonts = GetIniInt(store, INI_SAVE_FONTS);

    s.wheelRange = GetIniInt(store, INI_WHEEL_RANGE);
    s.countIn = GetIniInt(store, INI_COUNT_IN);
    s.printStart = GetIniInt(store, INI_PRINT_START);
    s.printEnd = GetIniInt(store, INI_PRINT_END);
    s.drumChannel = GetIniInt(store, INI_DRUM_CHANNEL);
    s.minNote = GetIniInt(store, INI_MIN_NOTE);
    // A stored 10, for example, reads as 48.
    if (!validMinNote(s.minNote))
        s.minNote = 48;
    s.minQuarterSpacing = GetIniInt(store, INI_MIN_QUARTER_SPACING);
    // Raised to at least 48: a stored 30 gives 48, while 200 is kept.
    if (s.minQuarterSpacing < 48)
        s.minQuarterSpacing = 48;

    s.measureNumbers = GetIniInt(store, INI_MEASURE_NUMBERS);
    s.rowSpacing = GetIniInt(store, INI_ROW_SPACING);
    s.trackNamePos = GetIniInt(store, INI_TRACK_NAME_POS);
    s.lastRowRatio = GetIniInt(store, INI_LAST_ROW_RATIO);
    s.lengthCorrection = GetIniInt(store, INI_LENGTH_CORRECTION);
    s.tieSplit = GetIniInt(store, INI_TIE_SPLIT);
    s.reduction = GetIniInt(store, INI_REDUCTION);
    s.tabLineRatio = GetIniInt(store, INI_TAB_LINE_RATIO);
    s.printMode = GetIniInt(store, INI_PRINT_MODE);
    s.tuplets = GetIniInt(store, INI_TUPLETS);
    s.crescendo = GetIniInt(store, INI_CRESCENDO);
    s.accent = GetIniInt(store, INI_ACCENT);
    s.upbeat = GetIniInt(store, INI_UPBEAT);
    s.staccatoPos = GetIniInt(store, INI_STACCATO_POS);
    s.chromatic = GetIniInt(store, INI_CHROMATIC);
    s.topMargin = GetIniInt(store, INI_TOP_MARGIN);
    s.bottomMargin = GetIniInt(store, INI_BOTTOM_MARGIN);
    s.leftMargin = GetIniInt(store, INI_LEFT_MARGIN);
    s.rightMargin = GetIniInt(store, INI_RIGHT_MARGIN);
    s.maxSlant = GetIniInt(store, INI_MAX_SLANT);
    s.semitone = GetIniInt(store, INI_SEMITONE);
    s.lineWidth = GetIniInt(store, INI_LINE_WIDTH);
    s.pageTextSwitch = GetIniInt(store, INI_PAGE_TEXT_SWITCH);
    for (int i = 0; i < 6; ++i)
        putText(s.pageText[i], GetIniString(store, INI_PAGE_TEXT + i));
    // The error-check field is never read: it stays 0.
}

void WritePrintRecord(SettingsStore& store, const PrintSettings* settings)
{
    if (!settings)
        return;
    const PrintSettings& s = *settings;
    // The version row is always rewritten with the table's own default, not with anything read.
    PutIniString(store, INI_VERSION, GetIniRow(INI_VERSION).textDefault);
    PutIniInt(store, INI_SAVE_OPTIONS, s.saveOptions);
    PutIniInt(store, INI_SAVE_FONTS, s.saveFonts);
    PutIniInt(store, INI_MEASURE_NUMBERS, s.measureNumbers);
    PutIniInt(store, INI_WHEEL_RANGE, s.wheelRange);
    PutIniInt(store, INI_COUNT_IN, s.countIn);
    PutIniInt(store, INI_PRINT_START, s.printStart);
    PutIniInt(store, INI_PRINT_END, s.printEnd);
    PutIniInt(store, INI_DRUM_CHANNEL, s.drumChannel);
    PutIniInt(store, INI_MIN_NOTE, s.minNote);
    PutIniInt(store, INI_MIN_QUARTER_SPACING, s.minQuarterSpacing);
    // Written although ReadPrintRecord never reads it back into the record.
    PutIniInt(store, INI_ERROR_CHECK, s.errorCheck);
    PutIniInt(store, INI_ROW_SPACING, s.rowSpacing);
    PutIniInt(store, INI_TRACK_NAME_POS, s.trackNamePos);
    PutIniInt(store, INI_LAST_ROW_RATIO, s.lastRowRatio);
    PutIniInt(store, INI_LENGTH_CORRECTION, s.lengthCorrection);
    PutIniInt(store, INI_TIE_SPLIT, s.tieSplit);
    PutIniInt(store, INI_REDUCTION, s.reduction);
    PutIniInt(store, INI_TAB_LINE_RATIO, s.tabLineRatio);
    PutIniInt(store, INI_PRINT_MODE, s.printMode);
    PutIniInt(store, INI_TUPLETS, s.tuplets);
    PutIniInt(store, INI_CRESCENDO, s.crescendo);
    PutIniInt(store, INI_ACCENT, s.accent);
    PutIniInt(store, INI_UPBEAT, s.upbeat);
    PutIniInt(store, INI_STACCATO_POS, s.staccatoPos);
    PutIniInt(store, INI_CHROMATIC, s.chromatic);
    PutIniInt(store, INI_TOP_MARGIN, s.topMargin);
    PutIniInt(store, INI_BOTTOM_MARGIN, s.bottomMargin);
    PutIniInt(store, INI_LEFT_MARGIN, s.leftMargin);
    PutIniInt(store, INI_RIGHT_MARGIN, s.rightMargin);
    PutIniInt(store, INI_MAX_SLANT, s.maxSlant);
    PutIniInt(store, INI_SEMITONE, s.semitone);
    PutIniInt(store, INI_LINE_WIDTH, s.lineWidth);
    PutIniInt(store, INI_PAGE_TEXT_SWITCH, s.pageTextSwitch);
    for (int i = 0; i < 6; ++i)
        PutIniString(store, INI_PAGE_TEXT + i, std::string(s.pageText[i], strnlen(s.pageText[i], 128)));
}

// ---------------------------------------------------------------------------
// Chord-name patterns

// "ｂ" and "＃" in CP932.
const char* const kDefaultUpperChords[] = {"(on ?)", "(on ?\?)", "b5", "#5", "b9", "#9", "-10", "+10",
                                           "b", "#", "\x82\x82", "\x81\x94", nullptr};
const char* const kDefaultLowerChords[] = {"add", "maj", "6", "7", "9", "11", "13", "aug", "sus4", "+", "dim",
                                           nullptr};

namespace {

// A sane bound on the number of patterns a settings file may announce.
constexpr int kMaxChordPatterns = 1024;

// Copies the entries up to, not including, the null sentinel.
std::vector<std::string> builtIn(const char* const* list)
{
    std::vector<std::string> out;
    for (; *list; ++list)
        out.emplace_back(*list);
    return out;
}

void readChordList(SvxModelState* engine, int countRow, int patternRow, std::vector<std::string>& list,
                   const char* const* defaults, bool& wasZero)
{
    // The built-ins are set first, so a count of zero, a negative count or a missing count keeps
    // them.
    list = builtIn(defaults);
    int count = GetIniInt(engine->Settings(), countRow);
    // Only exactly 0 is flagged; a negative count keeps the built-ins without causing a rewrite.
    wasZero = count == 0;
    if (count <= 0)
        return;
    // Caps the count at 1024 patterns; each pattern is cut to at most 255 bytes.
    count = std::min(count, kMaxChordPatterns);
    std::vector<std::string> read;
    read.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
        read.push_back(platform::Cp932Cut(GetIniIndexedString(engine->Settings(), patternRow, n), 255));
    // The stored patterns replace the built-ins as a whole; a pattern index with nothing stored
    // reads as the row's text default.
    list = std::move(read);
}

} // namespace

void ReadChordTextFromIni(SvxModelState* engine)
{
    if (!engine)
        return;
    IniBatch batch(engine->Settings());
    bool upperZero = false;
    bool lowerZero = false;
    readChordList(engine, INI_UPPER_CHORD_COUNT, INI_UPPER_CHORD, engine->upperChords, kDefaultUpperChords, upperZero);
    readChordList(engine, INI_LOWER_CHORD_COUNT, INI_LOWER_CHORD, engine->lowerChords, kDefaultLowerChords, lowerZero);
    // A stored count of 0 in either list rewrites both lists, so the built-ins just loaded for
    // that list get stored.
    if (upperZero || lowerZero)
        WriteChordTextToIni(engine);
}

void WriteChordTextToIni(SvxModelState* engine)
{
    if (!engine)
        return;
    IniBatch batch(engine->Settings());
    int n = 0;
    for (const std::string& p : engine->upperChords)
        PutIniIndexedString(engine->Settings(), INI_UPPER_CHORD, n++, p);
    // Each count is written after its patterns and equals the number written.
    PutIniInt(engine->Settings(), INI_UPPER_CHORD_COUNT, n);
    n = 0;
    for (const std::string& p : engine->lowerChords)
        PutIniIndexedString(engine->Settings(), INI_LOWER_CHORD, n++, p);
    PutIniInt(engine->Settings(), INI_LOWER_CHORD_COUNT, n);
}

int SplitChordName(SvxModelState* engine, std::string_view text, std::string& part)
{
    part.clear();
    // Tries each pattern in list order as a prefix of the text; the first match wins, so "b5" is
    // tried before "b" and "b5x" gives "b5".
    auto tryList = [&](const std::vector<std::string>& list) {
        for (const std::string& pattern : list) {
            if (pattern.size() > text.size())
                continue;
            bool match = true;
            for (size_t i = 0; i < pattern.size(); ++i) {
                // A '?' takes the text's own character, so it always matches: "(on ?)" matches
                // "(on G)".
                char want = pattern[i] == '?' ? text[i] : pattern[i];
                if (text[i] != want) {
                    match = false;
                    break;
                }
            }
            if (match) {
                part.assign(text.substr(0, pattern.size()));
                return true;
            }
        }
        return false;
    };
    if (engine) {
        // An upper pattern gives 14 and a lower pattern 15; the upper list is tried first.
        if (tryList(engine->upperChords))
            return 14;
        if (tryList(engine->lowerChords))
            return 15;
    }
    if (!text.empty()) {
        // A double-byte lead character takes two bytes unless it is the last byte. With no match,
        // the result is 3 and the part is that first character, or empty for empty text.
        size_t n = (IsLeadByteChar(static_cast<unsigned char>(text[0])) && text.size() >= 2) ? 2 : 1;
        part.assign(text.substr(0, n));
    }
    return 3;
}

// ---------------------------------------------------------------------------
// Drum-map rows

std::string DrumRowText(SvxModelState* engine, int n)
{
    std::string out;
    // Row n covers drum entries 12 * (n + 1) to 12 * (n + 1) + 11, so n = -1 starts at entry 0.
    // Each entry adds four comma-ended fields: name, step, kind and upper.
    for (int i = 0; i < 12; ++i) {
        const DrumEntry* e = GetDrumEntry(engine, 12 * (n + 1) + i);
        // Stops at the first missing entry, so a row can hold fewer than 12 entries.
        if (!e)
            break;
        out += std::string(e->name, strnlen(e->name, sizeof e->name));
        out += ',' + std::to_string(e->step) + ',' + std::to_string(e->kind) + ',' + std::to_string(e->upper) +
               ',';
    }
    return out;
}

void ParseDrumRow(SvxModelState* engine, int n, std::string_view text)
{
    // Only rows -1 to 8 are parsed, which covers entries 0 to 119.
    if (n < -1 || n > 8)
        return;
    int field = 0;
    size_t start = 0;
    size_t i = 0;
    auto take = [&](std::string_view value) {
        // field / 4 picks the entry in the row and field % 4 picks its part: "Kick,0,36,1," sets
        // entry 12 * (n + 1) to name Kick, step 0, kind 36 and upper 1.
        DrumEntry* e = GetDrumEntry(engine, 12 * (n + 1) + field / 4);
        if (!e)
            return;
        switch (field % 4) {
        case 0: {
            std::string cut = platform::Cp932Cut(value, sizeof e->name - 1);
            std::memset(e->name, 0, sizeof e->name);
            std::memcpy(e->name, cut.data(), cut.size());
            break;
        }
        case 1:
            // Step is clamped to -128..127 and kind to 0..255 before narrowing, so large values
            // saturate instead of wrapping.
            e->step = static_cast<int8_t>(std::clamp(ParseSignedInt(std::string(value).c_str()), -128, 127));
            break;
        case 2:
            e->kind = static_cast<uint8_t>(std::clamp(ParseSignedInt(std::string(value).c_str()), 0, 255));
            break;
        case 3:
            // Upper changes only on a leading '1' or '0'; any other value leaves it as it was.
            if (!value.empty() && value[0] == '1')
                e->upper = 1;
            else if (!value.empty() && value[0] == '0')
                e->upper = 0;
            break;
        }
    };
    while (i < text.size() && field < 48) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte and the byte after it are skipped together, so a trail byte equal to ',' is
        // not taken as a separator.
        if (IsLeadByteChar(c) && i + 1 < text.size()) {
            i += 2;
            continue;
        }
        if (c == ',') {
            take(text.substr(start, i - start));
            ++field;
            start = i + 1;
        }
        ++i;
    }
    // Text after the last comma counts as one more field; at most 48 fields, 12 entries, are
    // taken.
    if (field < 48 && start < text.size())
        take(text.substr(start));
}

void ReadDrumTable(SvxModelState* engine)
{
    if (!engine)
        return;
    IniBatch batch(engine->Settings());
    for (int n = -1; n <= 8; ++n) {
        // Each stored row is cut to at most 335 bytes before parsing.
        std::string text = platform::Cp932Cut(GetIniIndexedString(engine->Settings(), INI_DRUM_ROW, n), 335);
        // A row with no stored text is rebuilt from the current entries, so parsing sets them from
        // their own text.
        if (text.empty())
            text = DrumRowText(engine, n);
        ParseDrumRow(engine, n, text);
    }
}

void WriteDrumTable(SvxModelState* engine)
{
    if (!engine)
        return;
    IniBatch batch(engine->Settings());
    // Writes rows -1 to 8, each under the row's key with n filled in by IniIndexedKey.
    for (int n = -1; n <= 8; ++n)
        PutIniIndexedString(engine->Settings(), INI_DRUM_ROW, n, DrumRowText(engine, n));
}

// ---------------------------------------------------------------------------
// Folders and files

bool NDeleteFile(const std::string& path)
{
    // A file that is already missing counts as deleted.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string FileNamePart(const std::string& path)
{
    // Drops the directory and then only the last extension: "/a/b.song.mid" gives "b.song", and
    // "/a/.mid" gives an empty name.
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

namespace {

bool nonEmptyFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

std::string SettingsTextPath(const std::string& midiPath)
{
    size_t slash = midiPath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = midiPath.rfind('.');
    // A dot before the last slash is ignored: "/a.b/song" gives "/a.b/song.txt" or
    // "/a.b/song.TXT".
    std::string stem = (dot != std::string::npos && dot >= nameStart) ? midiPath.substr(0, dot) : midiPath;
    const std::string lower = stem + ".txt";
    const std::string upper = stem + ".TXT";
    // Never the MIDI file itself (a MIDI file named *.txt or *.TXT).
    if (lower == midiPath)
        return upper;
    if (upper == midiPath)
        return lower;
    // The lower-case name is chosen only when it is an existing, non-empty regular file; otherwise
    // the upper-case name, existing or not.
    return nonEmptyFile(lower) ? lower : upper;
}

namespace {

std::tm localTime(std::time_t now)
{
    std::tm tm{};
    // When localtime_r fails, the zero-initialised tm is returned.
    localtime_r(&now, &tm);
    return tm;
}

} // namespace

SvxDate GetToday(std::time_t now)
{
    std::tm tm = localTime(now);
    // tm counts years from 1900 and months from 0, hence the offsets.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::string GetDateTimeText(std::time_t now)
{
    std::tm tm = localTime(now);
    char buf[64];
    // The format gives 19 characters for a four-digit year, well within the 64-byte buffer.
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}
