// What the readers and writers of the RCP family (RCP/R36, G36/G18, part
// files) share: reading into a track, attached bytes grown by continuation
// records, key bytes, the ways of reading, and the texts of refusals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

// How a song file is read: a song (the caller has cleared it), into tracks 19
// on ("LOAD(19-36)"), or appended to the existing tracks ("APPEND").
enum ReadType : int { kReadSong = 0, kReadTracks19 = 1, kReadAppend = 2 };

// Makes room for a file of `fileTracks` tracks read the given way: a song
// gets the tracks, tracks 19 on need at least 18 + fileTracks tracks, an
// append needs at least fileTracks (never past 99 in all).
void PrepareTracks(Model& m, int fileTracks, int type);
// The track the file's track `i` goes into; null when there is none.
TrackRecord* TargetTrack(Model& m, int i, int type);

// Appends a free event to the track; null with the notice "Memory empty!"
// when none can be had (the pool is exhausted, or the track is full and
// "Off Limit" was shown).
SeqEvent* AppendEvent(Model& m, TrackRecord* track);

// Gives the event new attached bytes; false with "Memory empty!" when the
// table of attached bytes is full.
bool AttachNew(Model& m, SeqEvent& event, std::vector<uint8_t> bytes);

// A continuation record: its bytes go before the terminator of the event's
// attached bytes when the event is an exclusive, an external command or a
// comment holding at least one byte before its terminator; otherwise the
// record is ignored.
void ExtendAttachment(Model& m, SeqEvent& event, const uint8_t* bytes, size_t count);

// A text (comment or external command) read back carries the padding of its
// last continuation record: F7 bytes standing where a character starts. They
// are dropped, so that a text comes back as it was written. A text of these
// files ends at its first NUL: what its records hold after that is dropped
// too.
void TrimTextPadding(Model& m, SeqEvent& event);

// The text of a comment or external command (up to its NUL), or the bytes
// of an exclusive up to and including its first F7 (an F7 is added when
// there is none). Empty when the event has no attached bytes.
std::vector<uint8_t> AttachedText(const Model& m, const SeqEvent& event);
std::vector<uint8_t> AttachedExclusive(const Model& m, const SeqEvent& event);
// Every byte of the text of a comment or external command, zero bytes
// within it included: a MIDI file's text may hold them (one read from a
// file of the RCP family ends at its first: TrimTextPadding). Its attached
// bytes without the NUL they end with; empty when there are none.
std::vector<uint8_t> WholeText(const Model& m, const SeqEvent& event);

// Texts that a holder ends at their first zero byte (the song's fixed
// fields, the texts of a file of the RCP family), counted by what they
// lose: only zero bytes (a text that ends with its NUL), or more.
struct TextsEndedAtZero {
    uint32_t zerosOnly = 0;
    uint32_t cut = 0;
    // Counts the text when it holds a zero byte; the text up to it.
    std::string_view Count(std::string_view text);
    // Says how many (`why` ends the sentence: "an RCP file ends a text
    // there"): texts cut are left out, texts that lose only zero bytes
    // kept approximately.
    void Say(Model& m, const char* why) const;
};
// Says how many of the song's comments hold a zero byte that a file of the
// kind named ("an RCP"), whose texts end at their first, ends them at.
void SayTextsEndedAtZero(Model& m, const char* kind);

// The text a fixed song or track field of `size` bytes holds (the reverse of
// PutTextField): up to its NUL, without the `trailing` characters after it
// (the pad blanks). Empty for a blank field.
std::string_view TrimmedField(const char* field, size_t size, std::string_view trailing = " ");

// One event record of a track body, decoded from the way its file form
// lays it out.
struct BodyRecord {
    uint8_t kind = 0;
    uint16_t step = 0;
    uint16_t v1 = 0;
    uint8_t v2 = 0;
    // The bytes a continuation record adds to the text before it, which are
    // also the bytes of a comment.
    const uint8_t* text = nullptr;
    size_t textSize = 0;
};
// A file form of tracks: each a header (its size in bytes, header included,
// as `trackSize` reads it from the header; its number in the file, from 1,
// in the byte at `numberAt`; the track settings at `settingsAt`), then
// records of `recordSize` bytes, read `recordsPerChunk` at a time, and an
// end record.
struct BodyForm {
    const char* name;  // for the status line ("RCP")
    size_t trackHeaderSize;
    uint32_t (*trackSize)(const uint8_t* header);
    size_t numberAt;
    size_t settingsAt;
    size_t recordSize;
    uint32_t recordsPerChunk;
    BodyRecord (*decode)(const uint8_t* record);
    bool commentHasStep;  // whether a comment keeps its record's step
    // A same-measure record names its measure twice: by number, and by a
    // value (its value 1) that leads to the record of the measure's first
    // event, which is what readers that jump there go by. Records count from
    // 0 at the track's first event record, continuations included:
    //   value = referenceBase + record x referenceScale, at most referenceMax.
    // RCP: the byte offset from the start of the track (44 + 4 x record);
    // G36: the record number plus 0x30.
    uint32_t referenceBase;
    uint32_t referenceScale;
    uint32_t referenceMax;
};

// The record a same-measure record's value leads to; -1 when it leads to
// none (below the base, or between two records).
int64_t ReferencedRecord(const BodyForm& form, uint32_t value);

// Where the records of a track body went, for following the values of its
// same-measure records: the event each record began (-1 for a
// continuation), and each same-measure event with the value it holds.
struct BodyLayout {
    std::vector<int32_t> eventOfRecord;
    struct Reference {
        int32_t event;
        uint32_t value;
    };
    std::vector<Reference> references;
};

// A record a writer laid out that begins an event (continuations left out,
// records the writer adds included): its kind, its record number in the
// body (from 0), for a same-measure record the measure it names (from 1),
// and the track's event it comes from (from 0; -1 for records it adds).
struct LaidRecord {
    uint8_t kind;
    uint32_t record;
    int32_t measure;
    int32_t event;
};
// The values of a body's same-measure records, one for each in the order
// laid: each leads to the first event of the measure the record names. A
// measure the track does not hold (or that holds no event) plays from the
// track's first event, so the value leads there. False, with the refusal
// for the record's event, when a value would pass what the record holds.
bool MeasureReferenceValues(const BodyForm& form, const std::vector<LaidRecord>& laid, int trackNumber,
                            std::vector<uint32_t>& values, std::string* refusal);

// What the reading of a track body came to, beyond the events it put into
// the track.
struct BodyRead {
    // The file ends before the body does: the events of the records it holds
    // whole were read, the rest is missing. An exclusive whose records the
    // cut ends before its F7 is left out too (sent cut short, it would be
    // some other message). `keptEnd` is the offset just past the last record
    // of the events kept.
    bool cut = false;
    uint64_t keptEnd = 0;
    // Events the track could not hold: it holds at most kMaxTrackEvents, and
    // the ones after that are left out (they are counted, not read).
    uint32_t pastLimit = 0;
    // Notes that sound (a velocity and a gate) among the events kept.
    uint64_t notes = 0;
    // End records (kind FE) among the records read, the first at
    // `firstEndRecordAt`: they are no events, and are left out.
    uint32_t endRecords = 0;
    uint64_t firstEndRecordAt = 0;
};

// The events of one track: `records` records at `offset`, steps scaled from
// `fileTimeBase` to the song's; `name` ("Track 6") names the track in a
// refusal. A file cut short inside the body, or a track that cannot hold all
// of its events, is read as far as it goes, and `read` says what was left
// out (nothing is said here), as it says the end records among the records,
// which become no event. False, with a notice, when a value cannot be
// held (a gate scaled past 65535 steps) or no event can be had. `offset`
// moves past the body's records, as far as the file holds them. With
// `layout`, where the records went.
bool ReadTrackBody(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                   uint32_t fileTimeBase, const BodyForm& form, const std::string& name,
                   BodyLayout* layout = nullptr, BodyRead* read = nullptr);

// The `count` tracks of a song file from `offset` on, read the given way
// (ReadType). 1 on success; 0 when a value cannot be taken or no event can
// be had (a notice says which). The list may end early, where the file does.
// A track's events end at its end record, and the next track starts behind
// it: a size field that disagrees is said (naming the track, what the field
// gives and where the end record is), never followed into the next track's
// header, even where that header's field is off too (a header that carries
// the next track's number and ends at an end record followed by a sound
// header is the next track's); with no end record the field is taken at its
// word, and said. An end record among a track's events ends nothing where
// its field agrees with the file; it is no event, and is said.
// A file read up to where it is damaged keeps what it holds, and what is
// left out is said (Model::ShowLeftOut): a track whose events the file ends
// inside of (read up to its last whole event, the tracks after it lost),
// and, when the count is the file's own (`counted`, not a default), a file
// that ends inside a track's header or before the tracks it counts. A track
// past the events a track holds keeps the ones that fit, the rest said. A
// damaged file of which no note that sounds can be read is refused (0): an
// empty song is no reading of it.
int ReadTrackList(Model& m, SongFileReader& file, uint64_t offset, int count, bool counted, int type,
                  uint32_t fileTimeBase, const BodyForm& form);

// What a track body lost, said as Model::ShowLeftOut: `what` names the track
// or part ("track 6", "the part"), `start` is the offset of its header and
// `size` the bytes its header gives (header, events and end record). End
// records among its events are said too.
// `after` ends the sentence of a cut ("", ", and so are tracks 7 to 18").
void SayBodyLoss(Model& m, const TrackRecord* track, const BodyRead& read, const char* what, uint64_t start,
                 uint64_t size, const std::string& after = "");

// Why `file` could not be opened (SongFileReader::Open failed on `path`),
// for the notices of a load: "Not found %s" for a name that is not there;
// else what stands there or why it cannot be read, then "Not Loaded %s.".
void SayNotOpened(Model& m, const SongFileReader& file, const std::string& path);

// Reads the `size`-byte header of a song file at offset 0; false with a
// notice saying so when the file is empty or ends inside the header.
bool ReadFileHeader(Model& m, SongFileReader& file, uint8_t* header, size_t size);

// The settings of a track as both file forms keep them in a track's header,
// from the rhythm byte on: rhythm flag and rest, port and channel (0xFF: no
// channel), key shift, step shift, mute, and the 36-byte memo.
constexpr size_t kTrackSettingsSize = 5 + 36;
// Clears the track and takes its settings from `p`. The step shift is a
// step value like any other: it is scaled from `fileTimeBase` to the song's.
void ReadTrackSettings(Model& m, TrackRecord* t, const uint8_t* p, uint32_t fileTimeBase);
// Writes the track's settings to `p`, with `fileStepShift` (the track's step
// shift at the file's time base) in place of the song's.
void WriteTrackSettings(const TrackRecord* t, int32_t fileStepShift, uint8_t* p);

// A signed step value (a step shift) between time bases. Reading: value x
// song time base / file time base, truncated toward 0, as every step read is.
// Writing: value x file time base / song time base with its size rounded up,
// as every step written is, so that a value read from a file goes back as it
// was. A time base of 0 leaves the value as it is.
int32_t FileToSongSteps(int32_t value, uint32_t songTimeBase, uint32_t fileTimeBase);
int32_t SongToFileSteps(int32_t value, uint32_t songTimeBase, uint32_t fileTimeBase);

// A same-measure reference that the track editor parked (its measure was
// deleted: the measure is 9998 or above) is followed nowhere and plays as an
// empty measure. The files hold no parked references: the writers store one
// as what it plays, an empty measure (a measure end), behind a measure end
// that closes the open measure before it where the reference did so too, so
// that every later measure keeps its number. The number of measure ends
// event `index` becomes; 0 when it is no parked reference.
int ParkedReferenceMeasureEnds(const Model& m, const TrackRecord* track, int32_t index);

// Key bytes: bits 0-2 the number of sharps or flats, bit 3 flats, bit 4
// minor. A 0xF5 event keeps the key as signed sharps (byte 7) and a minor
// flag (bytes 8-9).
uint8_t KeyByte(int sharps, bool minor);
void SetKeyEvent(SeqEvent& event, uint8_t keyByte);
// The song tempo a file header's tempo gives: the tempo itself, or 120 for
// a tempo of 0 (which would stop every clock), said as kept approximately.
uint16_t HeaderTempo(Model& m, uint32_t tempo);

// The key byte of the song's first key change (C major when there is none).
uint8_t FirstKeyByte(const Model& m);
// The first metre (4/4 when there is none).
void FirstMetre(const Model& m, uint16_t& numerator, uint16_t& denominator);

// A writer's refusal, for the notice: where and why the song cannot be held
// by the format. Track and event count from 1.
std::string TrackRefusal(int track, const char* why);
std::string EventRefusal(int track, int32_t event, const char* why);

// Steps of a measure of n/d at a time base; 0 when the measure would be
// shorter than one step or longer than a gate can reach (65534 steps).
int32_t MeasureSteps(uint32_t numerator, uint32_t denominator, uint32_t timeBase);

} // namespace tonepad
