// The song's score-settings text (the MIDI file's name with the extension
// "txt") and the lists parsed out of it: one NMidiText per engine object.
//
// This file holds the model's records and its life: reading the text file,
// replacing the text, emptying the lists, and the save question when a
// changed model goes away. Rebuilding the lists from the song
// (ReadMidiText) and regenerating the text from them (WriteMidiText) are
// stages of the engine object (SvxStages).
#pragma once

#include "engine/model.h"
#include "engine/settings.h"

#include <cstdint>
#include <string>

class SVX_ENGN;

// The lists' records are allocated with `new T{}` (zero-filled) and freed
// by FreeLists, except TextPart records, which come from the engine's pool.

// A marker, chord name or lyric of one staff row at one measure.
struct TextNode {
    TextNode* next;
    int32_t measure;        // from 0
    char text[256];         // up to 255 bytes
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
    int32_t tick;            // within the beat, 0..255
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
    explicit NMidiText(SVX_ENGN* owner);
    // When the model is marked changed, asks "テキストファイルを保存しますか？"
    // (caption: the text file's path) and on Yes writes the file.
    ~NMidiText();
    NMidiText(const NMidiText&) = delete;
    NMidiText& operator=(const NMidiText&) = delete;

    SVX_ENGN* GetOwner() const { return owner; }
    void SetOwner(SVX_ENGN* engine) { owner = engine; }
    // The owner's settings-text path.
    std::string GetFileName() const;
    // The text (CP932, NUL-terminated), or null.
    const char* GetText() const { return hasText ? pMidiText.c_str() : nullptr; }
    // Replaces the text by a copy (null: no text); the lists stay.
    void ReplaceMidiText(const char* text);
    // Empties every list (part records go back to the pool); titles and the
    // track count stay.
    void FreeLists();

    PrintSettings* GetPrintSettings() { return &settings; }
    void SetModified(int flag) { modified = flag; }
    int IsModified() const { return modified; }
    char* GetTitle() { return title; }
    char* GetCredit1() { return credit1; }
    char* GetCredit2() { return credit2; }
    char* GetCredit3() { return credit3; }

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
    SVX_ENGN* owner = nullptr;
};

// The question of the destructor, in CP932.
extern const char* const kAskSaveText;
