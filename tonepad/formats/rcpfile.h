// RCP and R36 files: the older member of the RCP family, 4-byte events at a
// small time base (every file we write is at time base 48). All numbers are
// little-endian.
//
//   header (1414 bytes): identification text, title, memo, bus block, time
//     base, tempo, metre, key, play bias, control file names, track count,
//     rhythm names 1-32, user exclusives 1-8
//   per track: 44-byte header (size, number, rhythm byte, port/channel, key
//     shift, step shift, mode, memo), 4-byte events (kind, step, value 1,
//     value 2), end record FE FE FE FE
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

// Reads a song file (`type`: ReadType). `defaultCount` is the number of
// tracks when the header's count is 0. 1 on success; 0 when the header
// cannot be read, a value cannot be taken (time base 0, a metre the editor
// cannot carry), a track's events are cut short, or no event can be had.
int ReadRcpSong(Model& m, SongFileReader& file, int defaultCount, int type);

// The events of one track: `records` 4-byte records at `offset`, steps
// scaled from `fileTimeBase` to the song's. False when the file ends before
// them or no event can be had. `offset` moves past what was read.
bool ReadRcpBody(Model& m, SongFileReader& file, uint64_t& offset, uint32_t records, TrackRecord* track,
                 uint32_t fileTimeBase);

// Writes tracks first .. first + n - 1 of the song. 1 on success; 0 when a
// write failed or the song holds something the format cannot (a tempo
// above 255, a repeat count above 255, a track body past 65535 bytes, ...);
// the reason then goes to `refusal` (empty for a failed write).
int WriteRcpSong(Model& m, SongFileWriter& file, int n, int first, std::string* refusal);

// The event records of a track at time base 48 (with the end record when
// asked). Steps too long for a byte are carried on by rests, notes held
// longer than a byte's gate by a note of the same number struck while they
// sound (which holds them on, not again). Empty with `refusal` set when the
// track cannot be held.
std::vector<uint8_t> EncodeRcpBody(Model& m, TrackRecord* track, int trackNumber, bool endRecord,
                                   std::string* refusal, bool* ok);

} // namespace tonepad
