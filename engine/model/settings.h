// The engine's settings in scorvexw.ini: the fixed key table, the accessors
// that read and write one setting by its row, the 900-byte PrintSettings
// record of engraving options, the chord-name patterns, the drum-map rows,
// the colour mode. Which settings file is read and written, and the session
// open on it, are a SettingsStore's (model/settingsstore.h): every function
// here works on the store it is given, or on the engine's (Settings()).
//
// Section names, key names and text values are CP932 bytes, as the file
// holds them. Paths are native bytes (UTF-8).
#pragma once

#include "model/settingsstore.h"

#include <cstdint>
#include <memory>
#include <ctime>
#include <string>
#include <string_view>
#include <type_traits>

struct SvxModelState;

// ---------------------------------------------------------------------------
// PrintSettings

// The engraving options: 33 signed 32-bit integers, then six page texts of
// 128 bytes each (NUL-terminated CP932). The record is shared by every score
// window and copied byte for byte, so its size and layout are fixed.
struct PrintSettings {
    int32_t trackNamePos;      //  1 row 23: 0 none, 1 left, 2 above, 3 below
    int32_t lastRowRatio;      //  2 row 24: percentage up to which the last row is stretched
    int32_t reduction;         //  3 row 27: reduction percentage
    int32_t tabLineRatio;      //  4 row 28: TAB staff line interval in percent of 20 units
    int32_t printMode;         //  5 row 29: PrintMode* bits ("テンポ")
    int32_t wheelRange;        //  6 row 13: pitch-bend range in semitones
    int32_t countIn;           //  7 row 14: count-in measures (not printed)
    int32_t printStart;        //  8 row 15: first measure printed, from 1 (0 = from the start)
    int32_t printEnd;          //  9 row 16: last measure printed (0 = to the end)
    int32_t drumChannel;       // 10 row 17: drums MIDI channel, from 1
    int32_t minNote;           // 11 row 18: shortest note value (4, 8, 12, 16, 24, 32, 48, 96)
    int32_t minQuarterSpacing; // 12 row 19: minimum quarter-note spacing in layout units
    int32_t rowSpacing;        // 13 row 22: minimum space between staff rows
    int32_t tuplets;           // 14 row 30
    int32_t crescendo;         // 15 row 31: crescendo threshold 0..128
    int32_t accent;            // 16 row 32: accent threshold 0..128
    int32_t upbeat;            // 17 row 33: the first measure is an upbeat
    int32_t staccatoPos;       // 18 row 34: 324 above, 325 below, 326 stem side, 327 head side, 0 none
    int32_t chromatic;         // 19 row 35: chromatic steps
    int32_t measureNumbers;    // 20 row 21: bits 1 every measure, 2 every 10, 4 row start, 8 first printed is 1
    int32_t maxSlant;          // 21 row 40: percent of 45 degrees
    int32_t semitone;          // 22 row 41: 0 hammering on / pulling off, 1 slide
    int32_t lengthCorrection;  // 23 row 25
    int32_t tieSplit;          // 24 row 26
    int32_t errorCheck;        // 25 row 20: never read, always 0
    int32_t lineWidth;         // 26 row 42: 1..5
    int32_t leftMargin;        // 27 row 38
    int32_t topMargin;         // 28 row 36
    int32_t rightMargin;       // 29 row 39
    int32_t bottomMargin;      // 30 row 37
    int32_t saveOptions;       // 31 row 48: option lines go into the settings text
    int32_t saveFonts;         // 32 row 49: font lines go into the settings text
    int32_t pageTextSwitch;    // 33 row 53: bits 1 TL, 2 TC, 4 TR, 8 BL, 16 BC, 32 BR
    char pageText[6][128];     // 34..39 rows 54..59: TL, TC, TR, BL, BC, BR
};
static_assert(sizeof(PrintSettings) == 900, "PrintSettings is a 900-byte record");
static_assert(std::is_trivially_copyable_v<PrintSettings> && std::is_standard_layout_v<PrintSettings>);

// Print-mode bits (the field stored under "テンポ").
constexpr int32_t PrintModeTempoSuji = 0x01;     // tempo as a number
constexpr int32_t PrintModeTempoItalian = 0x02;  // tempo as an Italian word
constexpr int32_t PrintModeNameAlways = 0x04;    // instrument names on every row
constexpr int32_t PrintMode44 = 0x08;            // 4/4 as numbers, else the common-time sign
constexpr int32_t PrintMode22 = 0x10;            // 2/2 as numbers, else the cut-time sign
constexpr int32_t PrintModeNotMergeTail = 0x20;  // flags are not joined into beams
constexpr int32_t PrintModeChord = 0x40;         // decorated chord names

// ---------------------------------------------------------------------------
// The key table

// One row: section, key, and the default (an integer, or a text for text
// settings). Names and texts are CP932.
struct SvxIniRow {
    std::string section;
    std::string key;
    int intDefault = 0;
    std::string textDefault;
    bool isText = false;
    bool used = false;
};

constexpr int kIniRowCount = 103;

// Rows by meaning.
enum SvxIniRowId : int {
    INI_VERSION = 0,
    INI_WINDOW_X = 2, INI_WINDOW_Y = 3, INI_WINDOW_W = 4, INI_WINDOW_H = 5,
    INI_SCREEN_DPI = 6,
    INI_REOPEN = 7,
    INI_UPPER_CHORD_COUNT = 8, INI_UPPER_CHORD = 9,
    INI_LOWER_CHORD_COUNT = 10, INI_LOWER_CHORD = 11,
    INI_360DPI = 12,
    INI_WHEEL_RANGE = 13, INI_COUNT_IN = 14, INI_PRINT_START = 15, INI_PRINT_END = 16,
    INI_DRUM_CHANNEL = 17, INI_MIN_NOTE = 18, INI_MIN_QUARTER_SPACING = 19, INI_ERROR_CHECK = 20,
    INI_MEASURE_NUMBERS = 21, INI_ROW_SPACING = 22, INI_TRACK_NAME_POS = 23, INI_LAST_ROW_RATIO = 24,
    INI_LENGTH_CORRECTION = 25, INI_TIE_SPLIT = 26, INI_REDUCTION = 27, INI_TAB_LINE_RATIO = 28,
    INI_PRINT_MODE = 29, INI_TUPLETS = 30, INI_CRESCENDO = 31, INI_ACCENT = 32, INI_UPBEAT = 33,
    INI_STACCATO_POS = 34, INI_CHROMATIC = 35,
    INI_TOP_MARGIN = 36, INI_BOTTOM_MARGIN = 37, INI_LEFT_MARGIN = 38, INI_RIGHT_MARGIN = 39,
    INI_MAX_SLANT = 40, INI_SEMITONE = 41, INI_LINE_WIDTH = 42,
    INI_COLOR = 47, INI_SAVE_OPTIONS = 48, INI_SAVE_FONTS = 49,
    INI_PAGE_TEXT_SWITCH = 53, INI_PAGE_TEXT = 54, // 54..59
    INI_FONT_FACE = 60,  // score font k: face row 60 + 2(k-1), parameter row 61 + 2(k-1)
    INI_DRUM_ROW = 102,  // "C%d", n from -1 to 8
};

// Row `row` of the key table (a row that is not used has empty names).
// The table is built on first use; out-of-range rows give an empty row.
const SvxIniRow& GetIniRow(int row);

// The section name of a score font's rows (font 1 to 21), CP932.
const std::string& FontSectionName(int font);

// ---------------------------------------------------------------------------
// Settings accessors: one setting by its row, in the settings file of
// `settings` (model/settingsstore.h; its open IniBatch, if any)

// The row's integer (its leading decimal number), or its default when the
// key is missing.
int GetIniInt(SettingsStore& settings, int row);
// The row's text, or its default text when the key is missing.
std::string GetIniString(SettingsStore& settings, int row);
// Writes the value as decimal text.
void PutIniInt(SettingsStore& settings, int row, int value);
void PutIniString(SettingsStore& settings, int row, std::string_view text);
// The row's key is a format taking `n` ("CUD%d" with 3 gives "CUD3").
std::string GetIniIndexedString(SettingsStore& settings, int row, int n);
void PutIniIndexedString(SettingsStore& settings, int row, int n, std::string_view text);
// The key formatted with n, as the file holds it.
std::string IniIndexedKey(int row, int n);

// ---------------------------------------------------------------------------
// The record and the lists

// Fills the record from the settings file (minimum note and quarter-note
// spacing are corrected; the error-check field stays 0). ReadPrintSettings
// (draw/printsettings.h) also loads the lists and the drawing's switches.
void ReadPrintRecord(SettingsStore& store, PrintSettings* settings);
// Writes the record's rows in the fixed order (WritePrintSettings follows
// them with the switches and lists).
void WritePrintRecord(SettingsStore& store, const PrintSettings* settings);

// The record as a fresh installation reads it (every default).
PrintSettings DefaultPrintSettings();

// The ten drum-map rows "C-1" to "C8".
void ReadDrumTable(SvxModelState* engine);
void WriteDrumTable(SvxModelState* engine);
// One drum-map row (n from -1 to 8) as the file holds it, and its parser.
std::string DrumRowText(SvxModelState* engine, int n);
void ParseDrumRow(SvxModelState* engine, int n, std::string_view text);

// The two chord-pattern lists.
void ReadChordTextFromIni(SvxModelState* engine);
void WriteChordTextToIni(SvxModelState* engine);
// The built-in lists (CP932), null-terminated.
extern const char* const kDefaultUpperChords[];
extern const char* const kDefaultLowerChords[];

// Cuts the leading part of a chord name: copies it to `part` and returns the
// font for it: 14 for an upper pattern (superscript), 15 for a lower pattern
// (subscript), else 3 with the first character alone.
int SplitChordName(SvxModelState* engine, std::string_view text, std::string& part);

// ---------------------------------------------------------------------------
// Folders and files

// The settings folder and the files in it are the store's
// (model/settingsstore.h).

// Deletes a file; true when it is gone.
bool NDeleteFile(const std::string& path);

// The name of a path without its folder and its extension.
std::string FileNamePart(const std::string& path);

// The settings-text path of a MIDI file: the extension after the last dot of
// the file name becomes "txt" (a name without one gets ".txt"); when no
// non-empty file of that name exists, "TXT" is used instead. The result is
// never the MIDI path itself.
std::string SettingsTextPath(const std::string& midiPath);

// Today's local date, and the local date and time as the page macro %time
// shows it ("2024/05/01 12:34:56").
struct SvxDate {
    int year, month, day;
};
SvxDate GetToday(std::time_t now);
std::string GetDateTimeText(std::time_t now);

