// The sync metas: text meta events (type 1) of the first track that tie a
// wave file (for example a recording of the song) to the song.
//
//   "SyncWave:" + the wave file   one, at tick 0: the file's name alone when
//                                 it lies in the song's folder, else its
//                                 whole path
//   "SyncTime:" + m'ss"           one per measure that has a time, at the
//                                 tick where that measure starts: minutes, an
//                                 apostrophe, seconds and a double quote
//                                 (1'23" is one minute twenty-three seconds)
//
// Readers compare the first nine characters and read the rest. The wave-link
// window writes them; the play-with-score dialog follows a wave file by the
// times, and the play commands find the wave file by the name.
//
// Texts in the song are code page 932 bytes; paths are native bytes. A name
// written on another system (a drive letter, backslashes, code page 932) is
// turned into a path here, and a path is only ever handed on as a file to
// read: only a regular file counts, never a folder, a device or a pipe.
#pragma once

#include "app/model/song.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace syncmeta {

inline constexpr char kSyncWave[] = "SyncWave:";
inline constexpr char kSyncTime[] = "SyncTime:";
inline constexpr uint8_t kTextMeta = 1;
inline constexpr uint8_t kMarkerMeta = 6;

// A time of a "SyncTime:" text or a typed cell. Both values are 0 or more,
// and minutes * 60 + seconds fits a 32-bit second count.
struct MinSec {
    int32_t minutes = 0;
    int32_t seconds = 0;
    int64_t TotalSeconds() const { return int64_t{minutes} * 60 + seconds; }
    bool operator==(const MinSec&) const = default;
};

// The text of a text meta (type 1) of the first track as far as its first
// NUL; nothing for any other event.
std::optional<std::string> TextOf(const TEVENT& e);
// Whether `text` begins with the nine characters of `prefix`.
bool HasPrefix(std::string_view text, std::string_view prefix);

// The rest of a "SyncTime:" text: minutes, "'", seconds (the closing double
// quote may follow). Nothing when it does not read so, or a value is
// negative or too large.
std::optional<MinSec> ParseSyncTime(std::string_view rest);
// A time cell as the user typed it: minutes'seconds" as above, else the
// seconds alone (75" is 0'75"). Nothing when neither reads or a value is out
// of range; blanks around the text are allowed.
std::optional<MinSec> ParseTypedTime(std::string_view typed);
// m's" (the closing double quote included).
std::string FormatSyncTime(const MinSec& t);
// The time cell for a wave position: minutes = ms / 60000, seconds =
// (ms / 1000) mod 60 (a negative position counts as 0).
std::string FormatWavePosition(int64_t ms);

// A measure start as the play-with-score dialog follows it: the tick of the
// "SyncTime:" text and its time in seconds.
struct SyncPoint {
    int64_t tick = 0;
    int64_t seconds = 0;
};
// The "SyncTime:" texts of the first track that read, in track order.
std::vector<SyncPoint> SyncPoints(const TSONG& song);

// The path a "SyncWave:" name stands for: a name with a drive letter was
// written on another system and its file name is looked for in the song's
// folder; any other name that is not absolute is taken relative to the
// song's folder (backslashes read as separators when the name as it stands
// names no file, and a code page 932 name in its UTF-8 form). The first
// reading that names a regular file wins; when none does, the plain reading
// is returned.
std::string ResolveWaveName(const std::string& songFolder, const std::string& name);
// Whether `path` names a regular file (a link to one counts).
bool IsPlayableFile(const std::string& path);
// The song's path with its last four characters replaced by ".wav" (a
// shorter path gets ".wav" appended).
std::string DefaultWavePath(const std::string& songPath);
// What a "SyncWave:" text holds for `wavePath`: the file name alone when it
// lies in the song's folder, else the whole path; code page 932 when the
// name has a form there, else the native bytes.
std::string WaveNameFor(const std::string& songPath, const std::string& wavePath);

// The wave file that belongs to the song: the one named by the last
// "SyncWave:" text of the first track, else the song's path with ".wav";
// empty when that file is not there.
std::string WaveFileFor(const TSONG& song, const std::string& songPath);

// The rows of the wave-link table: row n (from 1) is measure n.
struct SyncTable {
    std::string wavePath;             // native
    std::vector<std::string> markers; // [0] unused; CP932, the measure's markers joined by " / "
    std::vector<std::string> times;   // [0] unused; the text behind "SyncTime:"
    int Rows() const { return static_cast<int>(times.size()); } // header row included
};
// At most this many measures are listed.
inline constexpr int kMaxSyncMeasures = 9999;

// Reads the table: one row per measure up to the greatest measure of the
// last events of all tracks (at most kMaxSyncMeasures), the marker texts
// (type 6) and the "SyncTime:" texts of the first track in their measures'
// rows, and the wave path ("SyncWave:" resolved, else DefaultWavePath).
SyncTable ReadSyncTable(const TSONG& song, const std::string& songPath);

// Writes the table back into the first track: every "SyncWave:" text and
// every "SyncTime:" text of the measures the table lists are deleted; a
// "SyncWave:" text for a non-empty wave path goes to tick 0 and a
// "SyncTime:" text to the start of every measure whose time cell is not
// blank. The song is then rebuilt and marked changed.
//
// The cells are read first: when one does not read as a time, nothing is
// changed, false comes back and `badRow` tells the row.
bool WriteSyncTable(TSONG& song, const std::string& songPath, const std::string& wavePath,
                    const std::vector<std::string>& times, int* badRow = nullptr,
                    const TTONEGENERATOR* templates = nullptr);

} // namespace syncmeta
