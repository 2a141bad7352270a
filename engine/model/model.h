// The notation model: the working record System with the Song, the song's
// lists of metres, keys, accidental spellings, parts and measures, the
// tracks with their notes and the table of staff rows (Dan); with the
// operations on them: lists, tick/measure conversions, key arithmetic, GS
// rhythm channels, the drum map, row masks and page snapshots.
//
// Every record comes zero-filled from the engine object's pool and lives
// until the layout is reset (FreeSong). Records are plain data: the pool
// neither constructs nor destroys them.
//
// Units: ticks are at the song's resolution (the file's division times the
// reader's division factor, which makes it a multiple of 24, see
// DivisionFactorFor). A position inside a measure is (measure from 0, beat
// from 0, unit), the unit being 1/96 of a whole note, a whole number of
// ticks.
#pragma once

#include "model/settings.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

struct SvxModelState;
namespace platform {
class DeviceContext;
}

struct Song;
struct Track;
struct Dan;
struct Note;
struct Part;
struct Meter;
struct Key;
struct Sign;
struct Measure;
struct MeasureText;
struct NoteBlock;
struct PageState;

// ---------------------------------------------------------------------------
// RowMask: a set of up to 64 staff rows; row r is bit r mod 16 of word r / 16
// (only the low 16 bits of each word are used). All zero means every row.

struct RowMask {
    uint32_t words[4];

    bool test(int row) const
    {
        return row >= 0 && row < 64 && (words[row / 16] >> (row % 16)) & 1u;
    }
    void set(int row)
    {
        if (row >= 0 && row < 64)
            words[row / 16] |= 1u << (row % 16);
    }
    void clear(int row)
    {
        if (row >= 0 && row < 64)
            words[row / 16] &= ~(1u << (row % 16));
    }
    bool empty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};
static_assert(sizeof(RowMask) == 16);

// ---------------------------------------------------------------------------
// Records

// The layout's working record.
struct System {
    Song* song;
    Track* tracks;            // the track list in use (file order)
    int rowWidth;             // width taken by the measures of the row being laid out
    unsigned rowHeight;       // height of the row group being laid out
    int danCount;             // staff rows
    int rowMeasures;          // measures in the current row
    Dan* dans;                // the Dan table, danCount rows, contiguous
    Part* parts;
    Note* freeNotes;          // free-note list
    unsigned pageWidth;       // set by MIDI_step4
    int pageHeight;
    int rowMeasureLimit;      // page width / (4 * minimum quarter-note spacing)
    int currentTrackIndex;
    Track* currentTrack;
    // Ownership: the track records this layout allocated (a restored page
    // snapshot puts its own copies in `tracks`), and the blocks the notes
    // are cut from.
    Track* ownTracks;
    NoteBlock* noteBlocks;
    // The notes of the newest block never handed out: the next one and how
    // many are left. They are taken in order after the free list is empty,
    // each cleared as it is taken, so that a new block is written once.
    Note* blockNext;
    int32_t blockLeft;
    // The note-insertion cache (model/notes.h): the track last inserted
    // into, the note inserted and its index. Cleared by every free.
    Track* insertTrack;
    Note* insertNote;
    int32_t insertIndex;
    // The staff rows (as laid out) that the steps added under a track's
    // row: tablature rows and the lower staves of split pianos.
    RowMask addedRows;
};

struct Meter {
    Meter* next;
    int32_t tick;            // start tick
    int32_t measureLength;   // ticks
    int32_t beatLength;      // ticks
    int32_t measure;         // number of the measure that starts here, from 0
    uint8_t numerator;
    uint8_t denominator;
    uint8_t scale;           // 2 when entered with denominator 2, else 1
};

struct Key {
    Key* next;
    int32_t tick;
    uint8_t keyIndex;        // sharps plus 7: 0 seven flats, 7 none, 14 seven sharps
    uint8_t minor;           // 0 major, 3 minor
    uint8_t sharps;
    uint8_t flats;
};

// The accidental spelling in force from a tick on: one character per pitch
// class C to B: '#' sharp, 'b' flat, anything else natural.
struct Sign {
    Sign* next;
    int32_t tick;
    char codes[12];
};

struct Part {
    Part* next;
    RowMask mask;
};

// A marker, chord name or lyric of a measure.
struct MeasureText {
    MeasureText* next;
    int32_t row;             // staff row (markers use row 0)
    char* text;              // own NUL-terminated copy (pool), null when the copy failed
    // Bit k (k from 1 to 63): line k of the text (lines counted from 0, "\n"
    // between them) goes on with the line before it, a part of a piece the
    // layout folded or wrapped onto a line of its own, not a verse. The
    // layout sets it where it puts its placing in the text's place; a text
    // as written has none.
    uint64_t joinedLines;
};

// The kinds of measure text, as a row's texts are placed and drawn; each is
// drawn in the score font of its number.
constexpr int kMeasureTextChord = 3;
constexpr int kMeasureTextLyric = 4;
constexpr int kMeasureTextMarker = 13;

// Measure flag bits.
constexpr uint32_t kMeasureLineFeed = 0x00400000;       // line break before it ("LINEFEED")
constexpr uint32_t kMeasureRepeatCopy = 0x00800000;     // a repeated copy that is not printed
constexpr uint32_t kMeasureRepeatEnd = 0x01000000;
constexpr uint32_t kMeasureEndingStart = 0x02000000;    // first measure of a repeat ending
constexpr uint32_t kMeasureRepeatStart = 0x04000000;
constexpr uint32_t kMeasureCodaRangeEnd = 0x08000000;   // last measure of the coda-repeated range
constexpr uint32_t kMeasureCoda = 0x10000000;           // first measure after a coda jump
constexpr uint32_t kMeasureCodaJump = 0x20000000;       // the measure the jump is taken from
constexpr uint32_t kMeasureCodaRangeStart = 0x40000000; // first measure of the coda-repeated range
constexpr uint32_t kMeasureSection = 0x80000000;        // a section start ("SECTION")

struct Measure {
    Measure* next;
    int32_t tick;            // start tick
    int16_t leftMargin;      // 40
    int32_t width;           // 0 for a measure that is not printed
    Meter* meter;            // in force at the start
    Key* key;
    MeasureText* markers;
    MeasureText* chords;
    MeasureText* lyrics;
    int32_t rowCapacity;     // measures a row starting here may hold
    int32_t alias;           // the measure it repeats, -1 otherwise
    uint32_t flags;
};

// Track skip_proc bits.
constexpr uint8_t kTrackNoRests = 0x01;
constexpr uint8_t kTrackSlur = 0x02;
constexpr uint8_t kTrackGuitar = 0x04;   // guitar or bass: written an octave above sounding
constexpr uint8_t kTrackViola = 0x08;

// Track step marks.
constexpr uint32_t kStepTabReserved = 0x01;
constexpr uint32_t kStep1Done = 0x02;
constexpr uint32_t kStep2Done = 0x04;
constexpr uint32_t kStep3Done = 0x08;

struct Track {
    Track* next;
    char name[17];
    char name2[17];
    char GFCT;               // clef: 'G', 'F', 'C', 'T' (tablature), 0 not chosen
    int8_t dan_no;           // staff row, -1 not printed
    int8_t tail;             // forced stem direction: 1 up, -1 down, 0 free
    int8_t va;               // octave shift 8, 16, -8, -16
    uint8_t skip_proc;       // kTrack* bits
    uint8_t tab;             // tablature strings: 0, or 4 to 6
    uint8_t base_channel;    // channel of string 1
    int8_t capo;             // capo fret
    int8_t tuning[6];        // open-string pitches from string 1
    int32_t dispTuning;
    int32_t pianoMode;
    int32_t fSameMark;       // repeated chords as slash marks
    Note* notes;             // in time order
    int32_t note_count;
    Note* savedNotes;        // kept while the pagination works on a window of measures
    int32_t savedCount;
    int32_t noteDataOffset;
    uint32_t color;          // red + green * 256 + blue * 65536
    uint32_t stepMarks;      // kStep* bits
    int32_t step1Count;      // note count after STEP1
    int8_t songRow;          // staff row before the print mask, -1 none (KeepSongRows)
    // The song's track whose notes these are (from 0, in the order the
    // reader made them): a copy made for a staff of its own keeps its
    // source's, so that what is said of its notes names the song's track.
    int32_t fileTrack;
};

// Dan link bits.
constexpr uint8_t kDanGroupFirst = 0x01;
constexpr uint8_t kDanGroupLast = 0x02;

struct Dan {
    int32_t yoff;            // top of the staff inside its row group
    int32_t height;          // room needed below the staff
    int32_t heightWS;
    int32_t upper;           // room needed above the staff
    int32_t pianoMode;       // half of a grand staff
    char GFCT;               // clef
    uint8_t link;            // kDanGroup* bits
    uint8_t lines;           // 5, or 4 / 6 for tablature
    char name[17];
    char name2[17];
};

// Note flags.
constexpr uint16_t kNoteNatural = 0x0001;
constexpr uint16_t kNoteFlat = 0x0002;
constexpr uint16_t kNoteSharp = 0x0004;
constexpr uint16_t kNoteStaccato = 0x0010;
constexpr uint16_t kNoteDotted = 0x0020;
constexpr uint16_t kNoteCrescendo = 0x0100;
constexpr uint16_t kNoteDecrescendo = 0x0200;
constexpr uint16_t kNoteTriplet = 0x0400;
constexpr uint16_t kNoteSlash = 0x0800;
constexpr uint16_t kNoteVibrato = 0x1000;
constexpr uint16_t kNoteChoking = 0x2000;
constexpr uint16_t kNoteSlide = 0x4000;
constexpr uint16_t kNoteRest = 0x8000;

// Glyph types of a note.
constexpr uint8_t kGlyphGrace = 1;
constexpr uint8_t kGlyphWhole = 2;
constexpr uint8_t kGlyphHalf = 3;
constexpr uint8_t kGlyphFilled = 4;
constexpr uint8_t kGlyphRestWhole = 7;   // 7..12: rests from whole to 32nd
constexpr uint8_t kGlyphDrumHalfCymbal = 13;
constexpr uint8_t kGlyphDrumCymbal = 14;
constexpr uint8_t kGlyphDrumOpen = 15;
constexpr uint8_t kGlyphDrumCross = 16;

struct Note {
    Note* next;
    Note* prev;
    int32_t tick;
    int32_t len;             // 0 for a grace note; at most 0 while the note-off is awaited
    uint8_t red, green, blue;
    uint8_t volume;          // volume factor 0..127
    uint8_t channel;         // 1..16; 255 lower part of a split piano; the string on tablature
    uint8_t pitch;
    uint8_t velocity;
    uint8_t bend;            // semitones of bend while reading; fretted pitch after STEP3
    int32_t measure;
    uint8_t beat;
    uint8_t unit;
    int8_t step;             // staff step (see the steps)
    uint8_t type;            // glyph type
    uint16_t flags;          // kNote* bits
    int8_t beamPrev;         // offset to the previous note of the same beam
    int8_t beamNext;
    uint8_t beamFlags;
    uint8_t beamLevel;
    int8_t stem;             // 1 up, -1 down, 0 not decided
    uint8_t tuplet;          // count written over a tuplet group
    int16_t tail;            // stem length, negative for a stem down
    int16_t x;               // inside the measure
    int32_t tie;             // offset in list positions to the note this one is tied from
    int16_t drawX;           // where the page drawing put the note head
    int16_t drawY;
    uint16_t savedFlags;     // kept by the page snapshots
};

// Notes are cut from blocks of this many records.
constexpr int kNotesPerBlock = 1000;
struct NoteBlock {
    NoteBlock* next;
    Note notes[kNotesPerBlock];
};

struct Song {
    int32_t meterCount;
    int32_t keyCount;
    int32_t measureCount;
    Meter* meters;
    Key* keys;
    Measure* measures;
    Sign* signs;
    uint16_t format;
    uint16_t trackCount;
    uint16_t tempo;          // beats per minute of the first tempo event
    int32_t division;        // after scaling
    PrintSettings settings;  // the layout's copy; printStart holds the 0-based first measure
    char title[256];
    char credit1[256];
    char credit2[256];
    char credit3[256];
    char fileName[256];      // file name part of the settings-text path
    Measure* lastMeasure;
    // The measures the song itself has: its notes reach them, or the SMF's
    // own texts (lyrics, markers, text events) do. The list may hold more,
    // which only the settings text names (the measure after a repeat or a
    // coda that ends the song, a lyric past its end); no page shows those.
    // 0 until the reader and the measure table have set it: all count.
    int32_t songMeasureCount;
};

// One laid-out row group, filled by the pagination and replayed by the page
// drawing.
struct PageState {
    PageState* next;
    int32_t page;            // -1 in the list's sentinel before it is first filled
    int32_t nameWidth;
    int32_t firstMeasure;
    int32_t rowHeight;
    int32_t rowWidth;
    int32_t measures;
    Dan* dans;               // copy of the Dan table
    int32_t danCount;
    Track* tracks;           // copies of every track; their note lists hold the row's notes
};

// One entry of the drum map.
struct DrumEntry {
    char name[16];
    int8_t step;             // staff step
    uint8_t kind;            // 4 normal, 14 cymbal, 15 open, 16 cross
    int32_t upper;           // 1: upper voice, stems up
};
constexpr int kDrumEntries = 120;

template <class T>
constexpr bool kIsPoolRecord = std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>;
static_assert(kIsPoolRecord<System> && kIsPoolRecord<Song> && kIsPoolRecord<Track> && kIsPoolRecord<Dan> &&
              kIsPoolRecord<Note> && kIsPoolRecord<NoteBlock> && kIsPoolRecord<Meter> && kIsPoolRecord<Key> &&
              kIsPoolRecord<Sign> && kIsPoolRecord<Part> && kIsPoolRecord<Measure> &&
              kIsPoolRecord<MeasureText> && kIsPoolRecord<PageState> && kIsPoolRecord<RowMask>);

// ---------------------------------------------------------------------------
// Tracks and staff rows

// The index-th track of the list in use, or null.
Track* GetTrack(SvxModelState* engine, int index);
// Appends zero-filled tracks until the song has n; false when one could not
// be had ("\n***\nAllocattion(TRACK) failed.\n***", "中断処理").
bool AllocTracks(SvxModelState* engine, int n);
void SetCurrentTrack(SvxModelState* engine, int index);
Track* GetCurrentTrack(SvxModelState* engine);
int GetCurrentTrackIndex(SvxModelState* engine);

int GetDanCount(SvxModelState* engine);
// Replaces the Dan table by n zero-filled rows; false when it could not be had.
bool SizeDanTable(SvxModelState* engine, int n);
// Mode 0: the row, or null past the end. Mode 1 at the row just past the
// end, or mode 2 at a row from 1 to the row count: inserts a row there,
// starting as a copy of the row before it; other calls are refused (null).
Dan* GetDan(SvxModelState* engine, int row, int mode = 0);
// The widest staff-row name in score font 2, times (length + 1) / length
// of that name; 0 when every name is empty.
int GetMaxRowNameWidth(SvxModelState* engine);

// ---------------------------------------------------------------------------
// Measures

int GetMeasureCount(SvxModelState* engine);
// The measure count becomes at least n; records are appended up to n.
// False when a record could not be had.
bool EnsureMeasures(SvxModelState* engine, int n);
// Measure m; past the end the last one; null only for an empty list (or m < 0).
Measure* GetMeasure(SvxModelState* engine, int m);
int GetRowCapacity(SvxModelState* engine, int m);
void SetRowCapacity(SvxModelState* engine, int m, int capacity);
// Append a text entry (own copy of the first `length` bytes) to measure m,
// creating the measure when needed. False when nothing could be stored.
bool AddMarker(SvxModelState* engine, int row, int m, const char* text, int length);
bool AddChordText(SvxModelState* engine, int row, int m, const char* text, int length);
bool AddLyricText(SvxModelState* engine, int row, int m, const char* text, int length);
// The text of the first entry for that row, or null.
const char* GetChordText(SvxModelState* engine, int row, int m);
const char* GetLyricText(SvxModelState* engine, int row, int m);
const char* GetMarkerText(SvxModelState* engine, int row, int m);
// Puts another text in the place of the one Get*Text finds; false when there
// is none or the copy could not be made (the text stays as it was).
// `joinedLines` as MeasureText has them.
bool ReplaceChordText(SvxModelState* engine, int row, int m, const char* text, uint64_t joinedLines = 0);
bool ReplaceLyricText(SvxModelState* engine, int row, int m, const char* text, uint64_t joinedLines = 0);
// Puts an own copy of `text` in the place of the entry's text, its lines
// joined as `joinedLines` says; false when the copy could not be made (the
// entry keeps its text).
bool ReplaceEntryText(SvxModelState* engine, MeasureText* entry, const std::string& text, uint64_t joinedLines = 0);
// The joined lines of the first entry of a kind (kMeasureText*) for that row
// (0 when there is none).
uint64_t JoinedLinesOf(SvxModelState* engine, int kind, int row, int m);
// Empties the measure list (measures, their texts).
void FreeMeasures(SvxModelState* engine);

// ---------------------------------------------------------------------------
// Time

// Ticks of an n-th note: (division * 4) / n; 0 for n <= 0.
int TicksOf(SvxModelState* engine, int n);
// Inserts a metre (tick, numerator, denominator, measure from the record):
// 2/2 is kept as 4/4 with scale 2; a record at the same tick is overwritten;
// later records move to whole measures of the one before. A metre the
// arithmetic cannot carry (numerator 0, a denominator that is not a power of
// two or is 1, a metre of halves past 127, whose quarters pass 255, a beat of
// no whole number of ticks) is refused: null.
Meter* AddMeter(SvxModelState* engine, const Meter& meter);
Meter* GetMeter(SvxModelState* engine, int index);
int GetMeterCount(SvxModelState* engine);
Key* AddKey(SvxModelState* engine, const Key& key);
Key* GetKey(SvxModelState* engine, int index);
int GetKeyCount(SvxModelState* engine);
Sign* AddSign(SvxModelState* engine, int tick, const char codes[12]);
// The last sign whose tick is not after `tick`, or null.
Sign* FindSign(SvxModelState* engine, int tick);
// 0 when no sign is in force or it lies before the key's tick; else 4 for
// '#', 2 for 'b', 1 otherwise.
int GetSpellingCode(SvxModelState* engine, int keyTick, int tick, int pitchClass);

struct MeasurePos {
    int measure, beat, unit;
};
MeasurePos TickToMeasure(SvxModelState* engine, int tick);
int MeasureToTick(SvxModelState* engine, int measure, int beat = 0, int unit = 0);

// ---------------------------------------------------------------------------
// Parts

// Index -1 appends a part; otherwise part `index` gets the mask, or is
// removed when the mask is null. False when nothing was done.
bool SetSongPart(SvxModelState* engine, int index, const RowMask* mask);
RowMask* GetSongPart(SvxModelState* engine, int index);

// ---------------------------------------------------------------------------
// Keys

int TransposeKey(int keyIndex, int capo);
int GetSharpCount(SvxModelState* engine, int measure);
int GetFlatCount(SvxModelState* engine, int measure);
int GetWidestKey(SvxModelState* engine, int measure);
// The accidental state of a measure from its key: 4 for a sharpened, 2 for a
// flattened pitch class, 0 natural, over all 128 note numbers. False (state
// all 0) when the song has no measure ("reset_optlist", "中断処理").
bool reset_optlist(SvxModelState* engine, int measure, uint8_t state[128]);

// ---------------------------------------------------------------------------
// Rhythm channels and drums

// Null resets the part channels and the rhythm mask from the drum channel
// setting; else `gs` points to a GS data set (address a1 a2 a3, value v).
void SetRhythmFromGS(SvxModelState* engine, const uint8_t* gs);
bool IsRhythmChannel(SvxModelState* engine, int channel);
// The drum map entry of a note number (the map is made on first use; 120
// and above use entry 119); a negative number frees the map and gives null.
DrumEntry* GetDrumEntry(SvxModelState* engine, int note);
int GetDrumStem(SvxModelState* engine, int note);
void AdjustDrumLength(SvxModelState* engine, Note* note);
// The same with the first note after `note` that starts later already known
// (null: none): a walk along a chord of thousands of drum notes finds it
// once for the chord.
void AdjustDrumLengthBefore(SvxModelState* engine, Note* note, Note* later);
void SetDrumHead(SvxModelState* engine, Note* note);
// The built-in map (120 entries).
const DrumEntry* BuiltInDrumMap();

// ---------------------------------------------------------------------------
// Row masks

void SetRowMask(SvxModelState* engine, const RowMask* mask);
const RowMask* GetRowMask(SvxModelState* engine);
// Moves every row down by one when `shift` is set; returns the sum of the
// four words (0 = empty).
uint32_t ShiftRowMask(RowMask& mask, bool shift);
// Every track's staff row as the song and its settings text give it, kept
// before the print mask hides and renumbers rows: the row a mask must select
// to show that track. ExpandRowMask keeps them; STEP0 does when no text was
// read (no mask is applied then).
void KeepSongRows(SvxModelState* engine);
void ExpandRowMask(SvxModelState* engine);
// The staff row (from 0, as a RowMask counts rows) that the last layout gave
// the song's track `index` (file order, from 0) before the print mask, or
// -1 when that track has none (no notes, "0段目", or no such track). False
// when no layout exists or it holds no tracks at all.
bool GetTrackSongRow(SvxModelState* engine, int index, int* row);
int MapRowToSelected(SvxModelState* engine, int row);
int MapSelectedToRow(SvxModelState* engine, int rank);

// Staff rows the steps add under a track's row (a tablature, the lower
// staff of a split piano). `AddStaffRowUnder` moves every track and every
// measure text below `row` one row down, so that chord names, lyrics and
// markers stay with the staff they were written for, and remembers the new
// row. `RowWithoutAddedRows` gives a row as laid out in the song's own
// numbering (the numbering of the settings text): the added rows above it
// are not counted, and an added row gives the row it was added under.
void AddStaffRowUnder(SvxModelState* engine, int row);
int RowWithoutAddedRows(SvxModelState* engine, int row);

// ---------------------------------------------------------------------------
// Page snapshots

// Starts the engine's snapshot list with its sentinel (page -1).
bool StartPageStates(SvxModelState* engine);
// Records the values (page, name width, first measure, row height, row
// width, measures) with a copy of the Dan table and of every track; the
// tracks' note lists move to the copies. Null when nothing could be stored.
PageState* SavePageState(SvxModelState* engine, PageState* list, const PageState& values);
void RestorePageState(SvxModelState* engine, PageState* state);
PageState* FindPageState(SvxModelState* engine, int page);
// The snapshots in list order (the engine's index of them, brought up to
// date when the list was changed by other means than SavePageState).
const std::vector<PageState*>& PageStateIndex(SvxModelState* engine);
// Frees every snapshot with its copies.
void FreePageStates(SvxModelState* engine);

// ---------------------------------------------------------------------------
// Notes (the allocator; the list operations build on it)

// A zero-filled note: one freed before, else the next of the newest block; a
// block of 1000 is taken first when both are used up ("MIDI_AllocNote :
// allocation failed\n", "中断処理").
Note* MIDI_AllocNote(SvxModelState* engine);
// A copy of `note` appended to the list from `head` to `tail` (both kept up
// to date); null when no note can be had.
Note* AppendNoteCopy(SvxModelState* engine, const Note& note, Note*& head, Note*& tail);
void FreeNote(SvxModelState* engine, Note* note);
// Returns the track's notes to the free list; the count is not changed.
void FreeTrackNotes(SvxModelState* engine, Track* track);

// ---------------------------------------------------------------------------
// The whole model

// Allocates the System and the Song; false (with the engine's boxes) when
// either could not be had, in which case nothing is left allocated.
bool AllocSystem(SvxModelState* engine);
// Frees the whole model and clears the engine's System pointer.
void FreeSong(SvxModelState* engine);

// The Italian tempo word for beats per minute.
const char* GetTempoName(int bpm);

// The staff line interval for a track's staff: 20, or 20 * the TAB line
// ratio / 100 for a tablature track.
void SetLineInterval(SvxModelState* engine, const Track* track);
