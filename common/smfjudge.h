// What a damaged Standard MIDI File is worth, judged once for every program
// of the suite that reads one (the engraver, the editor, the sequencer and
// its converter): each reads through this rule, so the same file is refused
// by all of them, read by all of them with the same parts left out, or read
// whole by all of them.
//
// The rule:
// - Refused: no "MThd" (at the start, or behind a 128-byte file header), a
//   header cut short or of a length other than 6, a format other than 0 and
//   1, a division in SMPTE frames or of 0; and a damaged file of which no
//   note that sounds can be read (a blank song is no reading of a file).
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
//   counts.
// - Whole: anything else. A track that ends without its end-of-track event,
//   or after a delta time with nothing behind it, lost nothing.
//
// Track chunks ("MTrk") are numbered from 0 in the order of the file, as the
// editor's track list shows a new song's tracks; every message says that
// number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace common {

enum class SmfRefusal {
    None,
    NotSmf,       // no "MThd"
    HeaderCut,    // the file ends inside the header chunk
    HeaderLength, // a header of other than 6 bytes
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

struct SmfTrackJudgement {
    int number = 0;        // of the track chunks, from 0
    uint64_t start = 0;    // offset of its chunk header
    uint32_t declared = 0; // the length its header gives
    uint64_t length = 0;   // the bytes of its body there
    uint64_t readable = 0; // the bytes of its body a reader takes (it may end
                           // with the delta time of the event that cannot be read)
    uint64_t notes = 0;    // note-ons that sound among them
    // The first loss (a cut chunk is said before what it cuts).
    SmfTrackLoss loss = SmfTrackLoss::None;
    uint64_t eventAt = 0;  // offset of the event that cannot be read (after its delta time)
    uint64_t tick = 0;     // file ticks there
    uint8_t byte = 0;      // NoStatus: the data byte; Undefined, StatusInData: the status

    uint64_t body() const { return start + 8; }
};

struct SmfJudgement {
    SmfRefusal refusal = SmfRefusal::None;
    uint64_t headerAt = 0; // where "MThd" is: 0, or 128 behind a file header
    uint64_t headerLength = 0;
    int format = 0;
    int declared = 0; // tracks the header counts
    int division = 0; // as a signed 16-bit number
    std::vector<SmfTrackJudgement> tracks;
    // How the chunks end.
    uint64_t noDataFrom = 0;       // bytes that are no chunk from here on (0: none)
    uint64_t headerCutAt = 0;      // a chunk header cut short here (0: none)
    uint64_t otherCutAt = 0;       // a chunk of another kind runs past the end (0: none)
    char otherCutId[5] = {};

    // Tracks the header counts that the file does not hold.
    int missing() const;
    bool leftOut() const;
    uint64_t notes() const;
    // The track chunk whose header is at `offset` (null: none).
    const SmfTrackJudgement* trackAt(uint64_t offset) const;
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
};

// English clauses (lower case, no full stop), as SmfLossClauses says them.
extern const SmfLossWords kSmfLossEnglish;

// What was left out, one clause each in the words given, every track chunk
// numbered from `firstTrack` on: with the English words, "from byte 30 on it
// holds no MIDI data", "track 0 cannot be read on from byte 22 (tick 0):
// ...".
std::vector<std::string> SmfLossClauses(const SmfJudgement& j, const SmfLossWords& words = kSmfLossEnglish,
                                        int firstTrack = 0);

// Why the file is refused, a sentence.
std::string SmfRefusalText(const SmfJudgement& j);

} // namespace common
