// RCP and R36 files: the older member of the RCP family, 4-byte events at a
// small time base (every file we write is at time base 48). All numbers are
// little-endian.
//
//   header (1414 bytes): identification text, title, memo, bus block, time
//     base (low byte at 448, high byte at 487), tempo, metre, key, play bias,
//     control file names, track count, rhythm names 1-32, user exclusives 1-8
//   per track: 44-byte header (size, number, rhythm byte, port/channel, key
//     shift, step shift, mode, memo), 4-byte events (kind, step, value 1,
//     value 2), end record FE FE FE FE
//
// A track's size is a multiple of 4; its 16-bit field carries bits 16-17 of
// the size in its two low bits, so a track may reach 262140 bytes. A
// same-measure record (0xFC) names its measure twice: by number (10 bits, from
// 0: the step byte and the low two bits of value 1) and by the offset of the
// measure's first event from the start of the track (the rest of values 1 and
// 2), which is what readers that jump there go by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

// The 30 bytes an RCP file begins with (two NUL bytes follow them).
extern const uint8_t kRcpIdentification[30];

constexpr size_t kRcpHeaderSize = 1414;
constexpr size_t kRcpTrackHeaderSize = 44;
constexpr uint32_t kRcpWriteTimeBase = 48;
// The longest track the size field can state, and the furthest offset a
// same-measure record can name.
constexpr uint32_t kRcpMaxTrackSize = 0x3FFFC;
constexpr uint32_t kRcpMaxMeasureOffset = 0xFFFC;
// The most measures a same-measure record can name.
constexpr int32_t kRcpMaxMeasureReference = 1024;

// The time base a header states (bytes 448 and 487).
inline uint32_t RcpTimeBase(const uint8_t* header)
{
    return header[448] | static_cast<uint32_t>(header[487]) << 8;
}
// The size of a track from its header.
uint32_t RcpTrackSize(const uint8_t* header);

// Reads a song file (`type`: ReadType). `defaultCount` is the number of
// tracks when the header's count is 0. A song is read at the file's own time
// base (a file at 48 at the setup's default, 480, when that holds it
// exactly); tracks read into a song take its time base, which must then be a
// whole multiple of the file's, so that no step is ever rounded. 1 on
// success; 0 when the header cannot be read, a value cannot be taken (time
// base 0, a metre the editor cannot carry, a time base the song cannot hold
// the steps in), the file is damaged so that no note of it can be read, or
// no event can be had. A notice says which. A file cut short or too long
// for a track is read as far as it goes (ReadTrackList), the rest said.
int ReadRcpSong(Model& m, SongFileReader& file, int defaultCount, int type);

// The events of one track: `records` 4-byte records at `offset`, steps
// scaled from `fileTimeBase` to the song's, read as ReadTrackBody reads them
// (`name` for a refusal, what a cut or a full track left out in `read`).
// False when a value cannot be held or no event can be had. `offset` moves
// past what was read.
struct BodyRead;
bool ReadRcpBody(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                 uint32_t fileTimeBase, const std::string& name, BodyRead* read = nullptr);

// Writes tracks first .. first + n - 1 of the song. 1 on success; 0 when a
// write failed or the song holds something the format cannot (a tempo
// above 255, a repeat count above 255, a track past 262140 bytes, a
// reference to a measure past 1024 or starting past the first 65532 bytes of
// its track, ...); the reason then goes to `refusal` (empty for a failed
// write).
int WriteRcpSong(Model& m, SongFileWriter& file, int n, int first, std::string* refusal);

// The event records of a track at time base 48 (with the end record when
// asked: an end record stands only there, and an end-of-track event that a
// song should not hold is not written). Steps too long for a byte are carried on by rests, notes held
// longer than a byte's gate by a note of the same number struck while they
// sound (which holds them on, not again). A same-measure record gets the
// offset of its measure's first event from the start of the track (the
// 44-byte track header comes before these records). Empty with `refusal`
// set when the track cannot be held.
// Notes whose time falls between two steps of time base 48 are moved to the
// next step; those that land on the step of an earlier strike of their key
// on their channel (struck at another time in the song) are merged with it:
// one note of the longer length, this one a rest. `rounding`, when given,
// counts them up: those merged (but a note that only carries the sounding
// one on across a bar line), the others moved, and the notes whose end so
// moves; and the other events (texts, keys, commands) so moved, and the
// tempo changes that land on the step of a later one of the track (which
// replaces them there).
struct StepRounding {
    int64_t merged = 0;
    int64_t moved = 0;
    int64_t endsMoved = 0;
    int64_t othersMoved = 0;
    int64_t temposReplaced = 0;
};
std::vector<uint8_t> EncodeRcpBody(Model& m, TrackRecord* track, int trackNumber, bool endRecord,
                                   std::string* refusal, bool* ok, StepRounding* rounding = nullptr);

} // namespace tonepad
