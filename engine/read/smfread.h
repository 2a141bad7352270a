// The engine's reader of Standard MIDI Files: it turns the SMF image held by
// the engine object into the notation model's tracks and notes. Track 0 is
// read with the header (and the XF chunks after the first chunk); the other
// tracks one by one after it. A format-0 file gives 17 tracks that all read
// its first chunk: track k keeps the events of channel k + 1. The tracks are
// the track chunks the file holds, whatever count its header gives: a track
// chunk after a format-0 file's first is a track of its own, after the 17.
//
// Besides the notes (paired from note-on and note-off, with crescendo marks
// from volume changes and pitch bends cut into tied pieces) the reader takes
// the titles, names, lyrics, chord names, markers, time and key signatures,
// GS rhythm parts, tempo and the engraving conventions written as text
// events ("Piano", "Guitar", "TAB6/1", "2段目", "Split C4", ...).
//
// A damaged file is judged by the rule every program of the suite reads by
// (common/smfjudge.h): formats other than 0 and 1 are refused, each track is
// read up to an event that cannot be read, and what the file loses is said
// (tracks numbered from 0) and reported by ReadLeftOut.
//
// Hostile input is bounded everywhere: every length is bounded by the image,
// the track count by the track chunks present (and by kMaxSmfTracks; chunks
// of other kinds are passed over, as the format asks), divisions of 0 or
// below are refused, bytes that are no chunk end the reading, and a file
// whose events would cost more work than any real song is read only up to
// that point. Each refusal says so in a message, each cut at a limit is
// told to the engine's sink (model/leftout.h); nothing is ever written.
//
// The reader's state (division factor, track count, split point, per-track
// note counts) belongs to the song being read: reading track 0 resets all of
// it. What the file is (its chunks, how far each is read, whether it follows
// the XF layout) comes from the judgement the image was taken with
// (model/smfimage.h), the same for every layout. Only one read runs at a
// time.
#pragma once

#include "common/smfnum.h"
#include "model/miditext.h"
#include "model/model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SvxReadState;

// The most tracks a song may have (the staff-row masks hold 64 rows).
constexpr int kMaxSmfTracks = 64;
// The tracks that share a format-0 file's first chunk: one per channel, and
// one that takes no channel's events.
constexpr int kFormat0Tracks = 17;

// A private copy of one chunk with a read position. Reading past the end
// yields 0 and does not move the position.
class SmfStream {
public:
    // A zero-filled buffer of n bytes (the previous one is freed); rewound.
    void Alloc(size_t n);
    // A copy of n bytes (the previous buffer is freed); rewound.
    void Assign(const uint8_t* data, size_t n);
    void Rewind() { pos_ = 0; }
    void Free();

    // n = 0 peeks at the byte, n = 1 reads it, n > 1 skips n bytes and
    // yields the first of them (a skip past the end stops at the end).
    int Get(int n);
    // Skips n bytes (at most to the end).
    void Skip(uint64_t n);
    // n bytes read one by one (0 for each past the end).
    void ReadBytes(uint8_t* out, size_t n);
    // An n-byte big-endian number (n <= 4).
    uint32_t ReadBigEndian(int n);
    // A variable-length number: 7 bits a byte, most significant first, while
    // bit 7 is set; at most four bytes (one still running after them ends
    // the stream: the position goes to the end).
    uint32_t ReadVarLen();
    // Reads n bytes into a text buffer of m bytes: the buffer is zero-filled,
    // the first m - 1 bytes go into it, the rest are skipped.
    void ReadText(uint64_t n, char* buffer, size_t m);

    bool AtEnd() const { return pos_ >= buffer_.size(); }
    // The last byte read.
    int Last() const { return last_; }
    size_t Position() const { return pos_; }
    size_t Size() const { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    int last_ = 0;
};

// The stream is read a byte at a time for every event of a song: these stay
// inline.

inline int SmfStream::Get(int n)
{
    if (pos_ >= buffer_.size())
        return 0;
    const int value = buffer_[pos_];
    if (n > 0) {
        last_ = value;
        pos_ = n > 1 ? std::min(buffer_.size(), pos_ + static_cast<size_t>(n)) : pos_ + 1;
    }
    return value;
}

inline void SmfStream::Skip(uint64_t n)
{
    const uint64_t left = buffer_.size() - std::min(pos_, buffer_.size());
    pos_ += static_cast<size_t>(std::min(n, left));
}

inline uint32_t SmfStream::ReadVarLen()
{
    uint32_t v = 0;
    const auto next = [this]() -> int {
        if (pos_ >= buffer_.size())
            return -1;
        last_ = buffer_[pos_++];
        return last_;
    };
    // No number of the format is longer than four bytes: what follows such
    // a run of bytes cannot be told apart, and the chunk ends there.
    if (common::decodeVarLen(next, v) == common::VarLenRead::TooLong)
        pos_ = buffer_.size();
    return v;
}

// Takes the header of the engine's image, as the judgement of the image
// (engine->image.judged()) found it: the song's format and division, and its
// Track records, one for each track chunk the image holds. On any fault (not
// "MThd": "This is NOT standard MIDI file." / "FILE ERROR"; a damaged
// header; SMPTE or too coarse a division; a damaged image of which no note
// can be read) a message is shown and no track exists.
void ReadMThd(SvxReadState* engine);

// Reads one chunk (held by the stream) into a track. Returns the value of
// the last byte read (0 after a regular end of track).
int CheckTrackBlock(SvxReadState* engine, SmfStream& stream, Track* track);

// Reads track `index` of the engine's image (0: the header, the first chunk
// and the XF chunks after it). Returns -1 when the header gave no tracks,
// else 0. Call it with 0 once per song, then with 1 .. count - 1, each time
// on an emptied note list.
int read_midifile(SvxReadState* engine, int index);

// Puts the markers of the file (read with track 0) into their measures, as
// one text per measure, once every track is read: each marker stands on the
// first note of the first staff that starts at or after its tick, as chord
// names given at their ticks do (a ';' for the measure's first note and one
// for each note start before the marker's own; a first marker at or before
// the measure's first note start stays at the measure's start). A marker at
// the tick of one before it goes on a line of the text of its own ("\n"),
// on the same note (a song's memo comes as markers at its start: a line
// each). Every character of a marker is shown (model/measuretext.h): a ";"
// of its own is no separator. Markers that the measure's text cannot
// hold (kMarkerTextRoom) are left out, and
// said; the song then counts as read with parts left out (ReadLeftOut),
// for every later reading of the same image too.
void PlaceFileMarkers(SvxReadState* engine);

// The instrument name of a program: kind 9 gives the drum-set name, any
// other kind the program name. Programs outside 0..127 give entry 0.
const char* GetProgramName(int kind, int program);

// Shows `text` unless it was shown for the engine's image before: the image
// is read and laid out again for every layout (each pass of the reduction,
// the view and then the printer), and the user hears of each thing once,
// until another image comes.
void TellOnceAboutImage(SvxReadState* engine, const std::string& text, const char* caption);

// ---- What the reader keeps for the song being read ----

// The factor by which the engine multiplies a file's ticks: the smallest
// that makes the division a multiple of 24, so that every grid value of the
// layout (a 96th of a whole note, a 32nd, a triplet eighth, ...) is a whole
// number of ticks: 1 for 48, 96, 120, 480 or 960, 3 for 1000 (3000), 6 for
// 100 (600). 1 for a division of 0 or below.
int DivisionFactorFor(int division);
// The division factor of the song being read.
int GetDivisionFactor(const SvxReadState* engine);
// Number of Track records of the song (17 for format 0).
int GetSmfTrackCount(const SvxReadState* engine);
// Note number below which the notes of a piano track go to the lower staff
// (0: no split), set by "Split" texts; reset for every song.
int GetSplitPoint(const SvxReadState* engine);
// Whether the song's file follows the XF layout: it holds an XF chunk, or a
// "$Lyrc" cue point anywhere (common::SmfJudgement::xfLayout).
bool GetXFFlag(const SvxReadState* engine);
// Note count of track i after its chunk was read (0 past the table).
int GetTrackNoteCount(const SvxReadState* engine, int index);
// Whether track 0 had notes.
bool Track0HasNotes(const SvxReadState* engine);
// Whether the song read lacks a damaged part of its file: each was said in
// a message. What the engine's limits leave out (tracks past
// kMaxSmfTracks, the rest of a song too large to lay out, ...) is told to
// the engine's sink instead (model/leftout.h, LimitLeftOut).
bool ReadLeftOut(const SvxReadState* engine);
// The "SyncTime:" marks of the engine's song: (tick, seconds) pairs; the
// count of closed entries is engine->syncTimeCount.
struct SyncPoint {
    int32_t tick;
    int32_t seconds;
};
SyncPoint GetSyncPoint(SvxReadState* engine, int index);
