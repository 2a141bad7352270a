// G36 and G18 files: the newer member of the RCP family, 6-byte events with
// 16-bit steps and values at the song's own time base. All numbers are
// little-endian.
//
//   header (3224 bytes): identification text, title, second text, memo,
//     track count, time base, tempo, metre, key, play bias, SMPTE offset,
//     bus block, three control file names, rhythm names 1-128, user
//     exclusives 1-8
//   per track: 46-byte header (size, number, rhythm byte, port/channel, key
//     shift, step shift, mode, memo), 6-byte events (kind, value 2, step,
//     value 1), end record FE and five zeros
//
// A same-measure record (0xFC) names its measure twice: by number (from 0,
// in the step) and, in value 1, by the record of the measure's first event
// plus 0x30 (records counted from 0 at the track's first event record, so
// the record lies at 0x2E + (value - 0x30) x 6 from the start of the track),
// which is what readers that jump there go by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tonepad/model/model.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

// The 31 bytes a G36 file begins with (a NUL follows them).
extern const uint8_t kG36Identification[31];

constexpr size_t kG36HeaderSize = 3224;
constexpr size_t kG36TrackHeaderSize = 46;
// The value of a same-measure record that leads to the track's first event
// record.
constexpr uint32_t kG36FirstReference = 0x30;

// Reads a song file (`type`: ReadType); `defaultCount` is the number of
// tracks when the header's count is 0. 1 on success, 0 on failure (as the
// RCP reader).
int ReadG36Song(Model& m, SongFileReader& file, int defaultCount, int type);

// The events of one track: `records` 6-byte records at `offset`, steps
// scaled from `fileTimeBase` to the song's (the same for a song read whole),
// as ReadRcpBody reads its own.
struct BodyRead;
bool ReadG36Body(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                 uint32_t fileTimeBase, const std::string& name, BodyRead* read = nullptr);

// Writes tracks first .. first + n - 1. 1 on success; 0 when a write failed
// or the song holds what the format cannot (a reference to a measure past
// 65536, or to one that starts past the first 65488 records of its track,
// ...; the reason in `refusal`).
int WriteG36Song(Model& m, SongFileWriter& file, int n, int first, std::string* refusal);

// The event records of a track (with the end record when asked: an end
// record stands only there, as in EncodeRcpBody). Steps
// longer than 16 bits go on in rests. A same-measure record gets the value
// of its measure's first event record. Empty with `refusal` set when the
// track cannot be held.
std::vector<uint8_t> EncodeG36Body(Model& m, TrackRecord* track, int trackNumber, bool endRecord,
                                   std::string* refusal, bool* ok);

} // namespace tonepad
