// The song's score-settings text (the MIDI file's name with the extension
// "txt") and the lists parsed out of it: one NMidiText per engine object.
//
// The model never parses the text itself: ReadMidiText has the notation
// steps build the song from the MIDI image and the text (the text reader is
// read_miditext, textread.h) and copies the results into the lists, which
// the settings dialog and the score window's entry edit; WriteMidiText
// turns the lists back into the text, in memory or also into the file. The
// engine object reaches both through its stage table (SvxStages).
//
// The lists, the writer and the file live here, in the model: the writer
// asks the drawing for the score fonts' text form through the measuring
// interface (ScoreMeasure::FontText). ReadMidiText runs every stage, so it
// is the engine object's (engine.cpp), as is the owner: always the engine
// object that holds the model.
#pragma once

#include "model/model.h"
#include "model/settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SvxModelState;

// The lists' records are allocated with `new T{}` (zero-filled) and freed
// by FreeLists, except TextPart records, which come from the engine's pool.

// What one staff row's text of a measure holds, in bytes: a chord name or
// a lyric 255; a marker more, as a sequence song's memo comes as markers at
// its start (twelve lines of up to 30 bytes, a line each) besides the
// markers on the beats of its first measure. The settings text itself has
// no limit.
constexpr size_t kRowTextRoom = 255;
constexpr size_t kMarkerTextRoom = 1023;

// A marker, chord name or lyric of one staff row at one measure.
struct TextNode {
    TextNode* next;
    int32_t measure;                  // from 0
    char text[kMarkerTextRoom + 1];   // up to kRowTextRoom bytes (a marker kMarkerTextRoom)
};

struct TextRow {
    TextRow* next;
    TextNode* markers;
    TextNode* chords;
    TextNode* lyrics;
};

struct TextTrack {
    TextTrack* next;
    uint32_t color;          // 0 = none
    int32_t row;             // staff row from 1, 0 = not printed
    int32_t noRests;
    int32_t slur;
    int32_t tab;
    int32_t showTuning;
    int32_t piano;
    int32_t mark;
    char clef;               // 'g' 'f' 'c' 'G' (guitar) 'B' (bass) 'V' (viola) 'e' (the engine's choice)
    char strings;            // '4'..'6'
    uint8_t baseChannel;     // from 0
    char part;               // 'U' upper, 'D' lower, 'N' normal
    int8_t octave;           // 8, 16, -8, -16 or 0
    int8_t capo;
    int8_t tuning[6];
    char name[17];
    char name2[17];
};

struct TextRhythm {
    TextRhythm* next;
    int32_t measure;
    uint8_t numerator;
    uint8_t denominator;
};

struct TextKey {
    TextKey* next;
    int32_t measure;
    int32_t minor;
    uint8_t keyIndex;
};

struct TextSign {
    TextSign* next;
    int32_t measure;
    int32_t beat;            // from 0
    int32_t tick;            // file ticks within the beat (the whole value is kept)
    char codes[12];          // '#', 'b', '_' per pitch class from C
};

// Comes from the engine's pool.
struct TextPart {
    TextPart* next;
    RowMask mask;
};

static_assert(kIsPoolRecord<TextPart>);

// Flag bits of a TextRepeat.
constexpr uint32_t kRepeatSection = 0x80000000u;     // bit 31
constexpr uint32_t kRepeatCodaStart = 0x40000000u;   // bit 30
constexpr uint32_t kRepeatCodaJump = 0x20000000u;    // bit 29
constexpr uint32_t kRepeatCoda = 0x10000000u;        // bit 28
constexpr uint32_t kRepeatCodaEnd = 0x08000000u;     // bit 27
constexpr uint32_t kRepeatLineFeed = 0x00400000u;    // bit 22

struct TextRepeat {
    TextRepeat* next;
    int32_t source;          // -1: none
    uint32_t flags;
};

class NMidiText {
public:
    // Reads the whole file at the engine's settings-text path (no text when
    // it is missing or empty).
    explicit NMidiText(SvxModelState* owner);
    // When the model is marked changed, asks "テキストファイルを保存しますか？"
    // (caption: the text file's path) and on Yes writes the file.
    ~NMidiText();
    NMidiText(const NMidiText&) = delete;
    NMidiText& operator=(const NMidiText&) = delete;

    SvxModelState* GetOwner() const { return owner; }
    void SetOwner(SvxModelState* engine) { owner = engine; }
    // The owner's settings-text path.
    std::string GetFileName() const;
    // The text (CP932, NUL-terminated), or null.
    const char* GetText() const { return hasText ? pMidiText.c_str() : nullptr; }
    // Replaces the text by a copy (null: no text); the lists stay.
    void ReplaceMidiText(const char* text);
    // Empties every list (part records go back to the pool); titles and the
    // track count stay.
    void FreeLists();

    // Rebuilds the lists from the song and the text: the notation steps run
    // through the engine's stage table (nmain) while IsReadingLists() is
    // true, and the Song they leave behind is copied into the lists. The
    // caller's settings go into the Song first and come back changed by the
    // text's option lines. Returns 1.
    int ReadMidiText(PrintSettings* settings);
    // Regenerates the text from the lists; with save = 1 also writes it to
    // the text file (through a temporary file renamed over it). A failed
    // write is reported and keeps the "changed" mark.
    void WriteMidiText(int save);
    // True while ReadMidiText runs the notation steps. They then run STEP0
    // without converting the first measure to print and with read_miditext's
    // lyric merging off (merge flag 0), then STEP1 only when the model has no
    // text, and stop there.
    bool IsReadingLists() const { return readingLists; }

    PrintSettings* GetPrintSettings() { return &settings; }
    void SetModified(int flag) { modified = flag; }
    int IsModified() const { return modified; }
    char* GetTitle() { return title; }
    char* GetCredit1() { return credit1; }
    char* GetCredit2() { return credit2; }
    char* GetCredit3() { return credit3; }
    int GetTrackCount() const { return trackCount; }
    int GetRowCount() const { return rowCount; }

    // ---- Time signatures and keys (measures from 0) ----

    // The entry in force at the measure: the last one not after it (null
    // when the list is empty).
    TextRhythm* FindRhythm(int measure);
    TextKey* FindKey(int measure);
    // The entry in force is changed when it starts at that measure, else a
    // new entry is inserted after it.
    void SetRhythm(int measure, int numerator, int denominator);
    // Key index 0..14 (sharps minus flats plus 7); other indexes are refused.
    void SetKey(int measure, int keyIndex, int minor);

    // ---- Accidental spellings (measure and beat from 0, file ticks) ----

    // The spelling in force: the key's own, then the codes of the last sign
    // at or before the position and not before the key's measure.
    void GetSign(int measure, int beat, int tick, char codes[12]);
    // Replaces the codes of the sign at exactly that position, else inserts
    // one (a negative position is refused).
    void SetSign(int measure, int beat, int tick, const char codes[12]);

    // ---- Part scores ----

    // Part n (from 0), null when there is none.
    RowMask* GetPart(int n);
    // n = -1 appends a part with a copy of the mask; otherwise a null mask
    // deletes part n and a mask replaces its rows. Other indexes change nothing.
    void SetPart(int n, const RowMask* mask);

    // ---- Records made on demand (n from 0; null for n < 0) ----

    // Track record n, created together with every record before it (each
    // new record counts in the track count).
    TextTrack* GetTrackSettings(int n);
    // Staff row n: index n is the row numbered n in the text (row 1 is the
    // first staff; record 0 stays empty).
    TextRow* GetRow(int n);
    // The repeat record of measure n.
    TextRepeat* GetMeasure(int n);

    // ---- Chord names, lyrics and markers (row as in GetRow, measure from 0) ----

    // The text, or an empty text.
    const char* GetChordName(int row, int measure);
    const char* GetWords(int row, int measure);
    const char* GetMarker(int row, int measure);
    // A text longer than its kind holds (kRowTextRoom, a marker
    // kMarkerTextRoom) is stored cut to that (at a character boundary); an
    // empty text removes the entry; a negative measure is refused.
    void SetChordName(int row, int measure, const char* text);
    void SetWords(int row, int measure, const char* text);
    void SetMarker(int row, int measure, const char* text);

    // Renumbers the tracks' staff rows so that no row between 1 and the
    // highest one used is left out.
    void PackRows();

    // ---- The model ----
    std::string pMidiText;
    bool hasText = false;
    int modified = 0;
    char title[256] = {};
    char credit1[256] = {};
    char credit2[256] = {};
    char credit3[256] = {};
    int rowCount = 0;
    TextRow* pTTD = nullptr;
    int trackCount = 0;
    TextTrack* pTTT = nullptr;
    TextRhythm* pTTR = nullptr;
    TextKey* pTTK = nullptr;
    TextSign* pTTUA = nullptr;
    TextPart* pTPP = nullptr;
    TextRepeat* pRepeat = nullptr;
    PrintSettings settings = {};
    SvxModelState* owner = nullptr;
    bool readingLists = false;

private:
    enum TextKind { kChord, kWords, kMarker };
    struct SongTexts {
        // Per row, per kind: (measure, text) in measure order.
        std::vector<std::array<std::vector<std::pair<int, std::string>>, 3>> rows;
        void put(TextKind kind, int row, int measure, const char* text);
        void build(NMidiText& model);
    };
    const char* getText(TextKind kind, int row, int measure);
    void setText(TextKind kind, int row, int measure, const char* text);
    // The song the steps left behind, into the lists; file ticks are
    // counted in the MIDI file's division.
    void copyFromSong(PrintSettings* settings, int fileDivision);
};

// The question of the destructor, in CP932.
extern const char* const kAskSaveText;
// The report of a text file that could not be written, in CP932: "テキストファイルを保存できませんでした。"
extern const char* const kSaveTextFailed;
