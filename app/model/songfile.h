// The song file commands without their windows: reading a song file (a file
// of the RCP family converted through libtonepad.so first), writing the song
// with a time-stamped backup of the file it replaces, the GS Reset test that
// playback needs, and the song as an SMF image in memory for the score
// windows.
//
// Paths are native bytes. Progress goes to the status callback as UTF-8
// (paths are shown as they are); the SMF reader's and writer's own reports go
// to the SmfHost.
#pragma once

#include "app/model/smfhost.h"
#include "app/model/song.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace songfile {

// Converts `input` into `output` (mode 1 of the sequence editor library).
// False when the library is not there, in which case nothing was written.
using Converter = std::function<bool(const std::string& output, const std::string& input)>;

struct Context {
    SmfHost* host = nullptr;                       // may be null
    std::function<void(const std::string&)> status; // UTF-8; may be empty
    std::string tempFolder;                        // holds the temporary files; ends with '/'
    Converter converter;                           // empty: no library
    // The converter's own reason (UTF-8) for the last conversion that wrote
    // nothing, told to the user with the failure; may be empty.
    std::function<std::string()> conversionReason;
    // What the last conversion that wrote something left out of the file it
    // read (UTF-8, one notice a line), empty when it read the file whole;
    // `said` is set when the converter has told the user itself. May be
    // empty.
    std::function<std::string(bool* said)> conversionLeftOut;
    std::function<std::time_t()> clock;            // empty: the real clock
};

// The temporary file name of the program (the settings folder followed by
// svx_temp.mid); temporary files of single operations are made beside it
// under names of their own, so that no two uses share one.
std::string TemporaryFileName(const std::string& tempFolder);

// Whether the upper-cased extension (from the last dot of the file name) is
// ".RCP", ".R36", ".G36" or ".G18".
bool IsSequenceFile(const std::string& path);

// The backup name of `path` at the local time `when`: the path up to and
// including the dot of its extension, the date and time as
// "%04d%02d%02d%02d%02d%02d", then the dot and the extension again
// (song.mid -> song.20120305090702.mid). A name without an extension gets
// the stamp behind a dot.
std::string BackupName(const std::string& path, const std::tm& when);

// Copies `from` to `to` unless a file of that name exists (which is never
// replaced). False when nothing was copied, with the reason in `error`
// (UTF-8); a half-written copy is removed.
bool CopyFileNoReplace(const std::string& from, const std::string& to, std::string* error = nullptr);

// Creates an empty file of a fresh name: folder + prefix + six characters
// + suffix. Empty on failure.
std::string MakeTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix);

// The exclusive event's stored data are exactly 41 10 42 12 40 00 7F 00 41 F7.
bool IsGsReset(const TEVENT& e);
// Whether any track holds the GS Reset message.
bool HasGsReset(const TSONG& song);

// Why the file at `path` cannot be read as a song, as the user is told it
// (UTF-8), or empty when it is a regular file. Found without opening the
// file: a FIFO, a device or a socket is refused at once instead of blocking
// the program or feeding it endless bytes.
std::string WhyNotASongFile(const std::string& path);

// Whether any track of the song strikes a note: without one a score has
// nothing to print.
bool HasNotes(const TSONG& song);

// Reads the file at `path` into `song` as the SMF reader's `mode` says
// (kSmfNewSong into an empty song, kSmfAddTracks, kSmfMedley): a file of the
// RCP family is converted through the library first, as every command that
// reads a song file converts it. False when the file gives nothing to read
// (missing, empty or unreadable, an RCP-family file the library could not
// convert, or an image the SMF reader refuses): the song is then as it was,
// and `why` tells the user why (empty when the SMF reader has told it
// already). What a conversion left out of the file is said as the reader
// says what it leaves out of a damaged MIDI file: the host hears
// PartsLeftOut, and the user is told what is missing (unless the converter
// has told it). Progress goes to no status: the caller says what it reads.
bool ReadSongFileInto(const Context& ctx, TSONG& song, const std::string& path, int mode, std::string* why = nullptr);

// Reads the file at `path` into a new song (the reader refills the track
// list through the host). Null when the file gives no usable song: missing,
// empty or unreadable, an RCP-family file the library could not convert, or
// an image the SMF reader refuses; `why` then tells the user why (empty when
// the SMF reader has told it already). `gsReset` (when given) tells whether
// the new song holds the GS Reset message. A song read from a conversion
// that left parts of the file out is a song read without them, as one read
// from a damaged MIDI file: the host hears PartsLeftOut, and the user is
// told what is missing (unless the converter has told it).
std::unique_ptr<TSONG> ReadSongFile(const Context& ctx, const std::string& path, bool* gsReset = nullptr,
                                    std::string* why = nullptr);

// Writes the song to `path`: a copy of an existing file goes to its backup
// name first (an existing backup is not replaced: a save within the same
// second keeps the first backup), then the file is replaced as a whole. A
// backup that cannot be made (no room, no right, a folder or anything but a
// file at its name) stops the save before anything is replaced, and so does
// a `path` that is no file (platform::WhyNotReplaceable); an RCP-family path
// is written as a Standard MIDI File to a temporary file and converted into
// a temporary file beside the target, which replaces the target only when
// the conversion wrote something. On failure the old file stays as it was
// and `error` (UTF-8) tells why.
bool WriteSongFile(const Context& ctx, const TSONG& song, const std::string& path, std::string* error = nullptr);

// The song as a Standard MIDI File image followed by a NUL byte, in a block
// of common::AllocZeroed (free it with common::FreeBlock); null on failure.
char* SongToMemory(SmfHost* host, const TSONG& song, size_t* size);

} // namespace songfile
