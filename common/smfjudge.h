// What a damaged Standard MIDI File is worth, judged once for every program
// of the suite that reads one (the engraver, the editor, the sequencer and
// its converter, the music database): each reads through this rule, so the
// same file is refused by all of them, read by all of them with the same
// parts left out, or read whole by all of them.
//
// The rule:
// - Refused: no "MThd" (at the start, or behind a 128-byte file header), a
//   header cut short or of fewer than 6 bytes, a format other than 0 and 1,
//   a division in SMPTE frames or of 0; and a damaged file of which no note
//   that sounds can be read (a blank song is no reading of a file). A header
//   of more than 6 bytes is read: the bytes after the first 6 are passed
//   over, as the format asks.
// - Read with parts left out (each said): a track chunk whose header claims
//   more bytes than the file holds (the file is cut short: what is there is
//   read), a track whose events cannot be read on (an event that runs past
//   its chunk, a number of more than four bytes, a data byte with no status
//   to run on, a status byte among a channel message's data bytes, a status
//   F1-FE but F7 whose length the format does not give):
//   the track keeps what comes before, the rest of it is left out; bytes
//   after the chunks that are no chunk (zero bytes that only pad the file
//   out excepted), a chunk header cut short, a chunk of another kind that
//   runs past the end, and a file that ends before the tracks its header
//   counts. Meta events whose length or value no reader takes
//   (common/smfmeta.h) are left out where they stand; so are the events of
//   an XF chunk ("XFIH", "XFKM") other than meta events: such a chunk holds
//   texts, never notes or exclusives.
// - A track chunk whose length runs past the track's end-of-track event,
//   where the next chunk ("MTrk", "XFIH", "XFKM") begins right after that
//   event, and whose stated end begins no track chunk: its length is
//   damaged (a few bytes too long, or past the end of the file). The track
//   ends at its end event and the file is read on from the next chunk; the
//   damage is said.
// - Whole: anything else. A track that ends without its end-of-track event,
//   or after a delta time with nothing behind it, lost nothing.
//
// Track chunks ("MTrk") are numbered from 0 in the order of the file, as the
// editor's track list shows a new song's tracks; every message says that
// number. Offsets are bytes from the start of the file, ticks those of the
// file (its division), from the start of the chunk.
#pragma once

#include "common/smfmeta.h"

#include <cstdint>
#include <string>
#include <vector>

namespace common {

enum class SmfRefusal {
    None,
    NotSmf,       // no "MThd" (an empty file too)
    HeaderCut,    // the file ends inside the header chunk
    HeaderLength, // a header of fewer than 6 bytes
    Format,       // a format other than 0 and 1
    Division,     // SMPTE frames, or a division of 0
    NothingRead,  // damaged, and no note that sounds can be read
};

// Why the rest of a track cannot be read.
enum class SmfTrackLoss {
    None,
    ChunkCut,     // the chunk's header claims more bytes than the file holds
    EventCut,     // an event (its delta time, data, length or body) runs past the chunk
    DeltaTooLong, // a delta time of more than four bytes
    LengthTooLong, // a meta event's or exclusive's length of more than four bytes
    NoStatus,     // a data byte with no status to run on
    StatusInData, // a status byte where a channel message has a data byte
    Undefined,    // a status F1-FE but F7: its length is unknown
};

// A track chunk, or an XF chunk, as far as a reader reads it.
struct SmfTrackJudgement {
    int number = 0;        // of the track chunks, from 0 (-1: an XF chunk)
    char id[5] = {};       // "MTrk", "XFIH" or "XFKM"
    uint64_t start = 0;    // offset of its chunk header
    uint32_t declared = 0; // the length its header gives
    uint64_t length = 0;   // the bytes of its body there (up to its end
                           // event when its length overruns it)
    uint64_t readable = 0; // the bytes of its body a reader takes (it may end
                           // with the delta time of the event that cannot be read)
    uint64_t next = 0;     // offset of the chunk after it, as the chunks are walked
    uint64_t notes = 0;    // note-ons that sound among them
    uint64_t keys = 0;     // key signatures a reader takes among them
    // The sharps (negative: flats) of those key signatures, each change of
    // key once (a key given again is no change).
    std::vector<int8_t> keyRun;
    // Its note-ons that sound, by pitch class (0 C, 1 C sharp ... 11 B),
    // the rhythm channel's (10) not counted: they are no pitches.
    uint64_t pitchClasses[12] = {};
    bool endEvent = false; // the track ends with its end-of-track event
    // Its length runs on past its end event into the next chunk, which
    // begins at `next` (the damage is said; nothing of the track is lost).
    bool overrun = false;
    // The first loss (a cut chunk is said before what it cuts).
    SmfTrackLoss loss = SmfTrackLoss::None;
    uint64_t eventAt = 0;  // offset of the event that cannot be read (after its delta time)
    uint64_t tick = 0;     // file ticks there
    uint8_t byte = 0;      // NoStatus: the data byte; Undefined, StatusInData: the status
    // An XF chunk's events that are no meta events (left out), and the
    // offset of the first (after its delta time).
    int nonMeta = 0;
    uint64_t nonMetaAt = 0;

    uint64_t body() const { return start + 8; }
    bool xf() const { return number < 0; }
};

// A meta event the rule of common/smfmeta.h leaves out.
struct SmfBadMeta {
    int track = 0;         // the track chunk's number, -1 in an XF chunk
    uint64_t chunk = 0;    // offset of its chunk's header
    char chunkId[5] = {};
    uint64_t at = 0;       // offset of the event (its FF, after its delta time)
    uint64_t tick = 0;     // file ticks there
    uint8_t type = 0;
    SmfMetaFault fault = SmfMetaFault::None;
    uint32_t length = 0;
    uint8_t data[4] = {};  // its first bytes (as many as it holds)
};

struct SmfJudgement {
    SmfRefusal refusal = SmfRefusal::None;
    uint64_t size = 0;     // of the file
    uint64_t headerAt = 0; // where "MThd" is: 0, or 128 behind a file header
    uint64_t headerLength = 0;
    uint64_t chunksAt = 0; // where the chunks after the header begin
    int format = 0;
    int declared = 0; // tracks the header counts
    int division = 0; // as a signed 16-bit number
    std::vector<SmfTrackJudgement> tracks; // the track chunks, in the order of the file
    std::vector<SmfTrackJudgement> xf;     // the XF chunks, in the order of the file
    // How the chunks end.
    uint64_t noDataFrom = 0;       // bytes that are no chunk from here on (0: none)
    uint64_t headerCutAt = 0;      // a chunk header cut short here (0: none)
    uint64_t otherCutAt = 0;       // a chunk of another kind runs past the end (0: none)
    char otherCutId[5] = {};
    // Meta events left out: the first, and how many in all.
    SmfBadMeta firstBadMeta;
    int badMetas = 0;
    // The file follows the XF layout: it holds an XF chunk, or a "$Lyrc" cue
    // point (SmfIsXfCue) among the events a reader reads of any chunk.
    // Judged of the whole file, so that a reader knows it before the first
    // text it reads (the song text "XFln:" may come before the cue).
    bool xfLayout = false;

    // Tracks the header counts that the file does not hold.
    int missing() const;
    bool leftOut() const;
    uint64_t notes() const;
    // The track chunk whose key signatures are the song's (-1: none): those
    // its notes sound in (common/smfkeytrack.cpp). A conductor track holds
    // them where it holds them at all; a notation program writes them into
    // the tracks of the parts instead, each part its own, and a transposing
    // part holds the key of its written notes.
    int keyTrack() const;
    // The track chunk whose header is at `offset` (null: none).
    const SmfTrackJudgement* trackAt(uint64_t offset) const;
    // The XF chunk whose header is at `offset` (null: none).
    const SmfTrackJudgement* xfAt(uint64_t offset) const;
    // The track and XF chunks, in the order of the file.
    std::vector<const SmfTrackJudgement*> chunksInOrder() const;
};

// Judges the file `image` of `size` bytes.
SmfJudgement JudgeSmf(const uint8_t* image, uint64_t size);

// The words that say what a file loses, in one language: printf formats,
// each given the values named, in that order (a format may leave the last
// ones out, or take them in another order with "%1$", "%2$" ...).
struct SmfLossWords {
    // A track chunk that runs past the end of the file: the track (int), the
    // bytes its chunk gives (unsigned), the bytes the file holds (unsigned
    // long long).
    const char* chunkCut;
    // A track whose rest cannot be read: the track (int), the byte and the
    // tick there (unsigned long long each), and why (a string), one of:
    const char* stops;
    const char* eventCut;      // these get the byte of SmfTrackJudgement (unsigned)
    const char* deltaTooLong;
    const char* lengthTooLong;
    const char* noStatus;
    const char* statusInData;
    const char* undefined;
    const char* headerCut;     // the byte where the chunk header starts (unsigned long long)
    const char* noData;        // the byte from which on (unsigned long long)
    const char* otherCut;      // the chunk's id (a string), its byte (unsigned long long)
    const char* missing;       // tracks the header counts, the file holds, are missing (int each)
    // An XF chunk whose rest cannot be read: its id (a string), its byte,
    // the byte and the tick there (unsigned long long each), why (as for
    // `stops`).
    const char* xfStops;
    // An XF chunk's events other than meta events: its id (a string), its
    // byte (unsigned long long), how many (int), the byte of the first
    // (unsigned long long).
    const char* xfNonMeta;
    // A track chunk whose length runs past its end event into the next
    // chunk: the track (int), the bytes its chunk gives (unsigned), the byte
    // where the next chunk begins (unsigned long long).
    const char* overrun;
    // A meta event left out: where (a string, `inTrack` or `inXf`), what
    // (a string, below), the tick and the byte (unsigned long long each).
    const char* badMeta;
    const char* inTrack;       // the track (int)
    const char* inXf;          // the XF chunk's id (a string), its byte (unsigned long long)
    const char* moreBadMetas;  // how many more (int)
    // What: a meta event of another length (the type's name, a string; its
    // bytes, the bytes of its type, unsigned each), or of a value no reader
    // takes (the value).
    const char* wrongLength;
    const char* tempo;         // quarter notes a minute, rounded (unsigned)
    const char* metre;         // numerator (unsigned), denominator (a string: "8", "2^137", "1")
    const char* keySharps;     // sharps, negative for flats (int)
    const char* keyMode;       // the mode byte (unsigned)
    const char* channel;       // the channel (unsigned)
    // The names of the types that have a fixed length.
    const char* nameChannel;
    const char* namePort;
    const char* nameTempo;
    const char* nameSmpte;
    const char* nameMetre;
    const char* nameKey;
};

// English clauses (lower case, no full stop), as SmfLossClauses says them.
extern const SmfLossWords kSmfLossEnglish;

// What was left out, one clause each in the words given, every track chunk
// numbered from `firstTrack` on: with the English words, "from byte 30 on it
// holds no MIDI data", "track 0 cannot be read on from byte 22 (tick 0):
// ...". These are the losses after which nothing of a track (or of the
// file) is read: SmfSkipClauses says the parts left out while the rest is
// read.
std::vector<std::string> SmfLossClauses(const SmfJudgement& j, const SmfLossWords& words = kSmfLossEnglish,
                                        int firstTrack = 0);

// What was left out while the rest of the file is read, in the same words:
// track lengths that overrun their end (read on from the next chunk), meta
// events no reader takes, the events of an XF chunk that are no meta
// events.
std::vector<std::string> SmfSkipClauses(const SmfJudgement& j, const SmfLossWords& words = kSmfLossEnglish,
                                        int firstTrack = 0);

// The words of the refusals, sentences in one language: printf formats with
// the values named.
struct SmfRefusalWords {
    const char* empty;
    const char* notSmf;
    const char* headerCut;    // the bytes the file holds, the bytes its header needs (unsigned long long each)
    const char* headerLength; // the header's length (unsigned long long)
    const char* format;       // the format (int)
    const char* smpte;        // frames a second, ticks a frame (int each)
    const char* noDivision;
    const char* nothingRead;
};

extern const SmfRefusalWords kSmfRefusalEnglish;

// A format-0 file of more than one track chunk loses nothing, but is read
// as no reader reads a plain one: its first chunk is split by channel, each
// chunk after it read as a track of its own. The sentence that says so, in
// the words given (a printf format given the chunks, an int); empty for any
// other file.
extern const char* const kSmfFormat0English;
std::string SmfFormat0Note(const SmfJudgement& j, const char* words = kSmfFormat0English);

// Why the file is refused, a sentence (empty when it is not).
std::string SmfRefusalText(const SmfJudgement& j, const SmfRefusalWords& words = kSmfRefusalEnglish);

} // namespace common
