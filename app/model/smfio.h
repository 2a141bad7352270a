// The main program's Standard MIDI File reader and writer.
//
// readSMF turns a file image into the song: as a new song, as tracks added
// behind the song's, or appended behind the song in time (a medley). It
// never reads past the image or past a chunk, whatever the lengths in the
// file say. writeSMF writes the song through a 16 KB buffer that goes out
// whenever more than 8 KB are pending; files are replaced through a
// temporary file (WriteSmfFile), images are built in memory
// (WriteSmfImage).
#pragma once

#include "app/model/smfhost.h"
#include "app/model/song.h"
#include "common/scorelimits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class AtomicFile;
}

constexpr size_t kSmfBufferSize = 16384;
constexpr size_t kSmfFlushAt = 8192; // write out when more are pending
constexpr int kSmfMaxTracks = 65535;  // what the header's track count holds
// What a song read from a file may hold: the notes a score can lay out
// (note-ons that sound), and events of every kind (a note has two).
constexpr long long kSmfMaxNotes = common::kScoreMaxNotes;
constexpr long long kSmfMaxEvents = 4000000;

enum SmfReadMode {
    kSmfNewSong = 1,  // the caller has created an empty song
    kSmfAddTracks = 2, // the file's tracks become new tracks behind the song's
    kSmfMedley = 3,    // the file's track n is appended behind the song's track n
};

// Reads `size` bytes at `image` into `song`. Returns 1 when the song was
// read (a null image changes nothing and also returns 1), 0 when the file
// is not usable: not a Standard MIDI File, a header length other than 6, a
// format other than 0 and 1, or a time-code division (0 or below). A file
// that cannot be used is told in a message box and in the header label;
// the song then keeps its tracks and events. Adding tracks that would take
// the song past kSmfMaxTracks is refused the same way, and so is a file
// that would leave a pause longer than a file holds (kMaxPause) in any
// track the read makes or extends: whatever is read can be saved.
//
// A damaged file is judged by the rule every program of the suite reads by
// (common/smfjudge.h), read as far as it can be, and the user is told what
// was lost in one message: a track chunk cut short by the end of the file,
// or holding an event that cannot be read, keeps the events before it (its
// end added) and the chunks after it are still read; chunks of other kinds
// are passed over, as the format asks; bytes that are no chunk end the
// reading, as does an image that ends before the header's track count was
// reached. The song then holds the tracks that were read, no more (whatever
// count the header promises), and the message says how many the header
// promised and how many the file holds. The result is then still 1, and the
// host hears that parts were left out. A damaged file of which no note can
// be read is refused (0), the song as it was. A track chunk without its end
// whose events are whole lost nothing. A header that counts fewer tracks
// than the file holds (or none) hides none of them: every track chunk is
// read, in a format-0 file too. Messages number tracks as the track list
// does.
//
// A file that holds more than kSmfMaxNotes notes or kSmfMaxEvents events
// (counting what the song holds already) is read up to that limit: the
// track being read ends where it was met, later tracks are left out, and the
// user is told once, with the track and measure where the file was cut. The
// result is 1.
//
// When tracks are added or appended, the file's ticks are converted to the
// song's division. Reports go to `host` (may be null); a song read without
// parts of the file (each told) is reported as such too.
int readSMF(SmfHost* host, TSONG& song, const uint8_t* image, size_t size, int mode);

// Whether writeSMF writes track `index` of a song as the XF information
// chunk it was read from (a track after the first, named by the chunk's id,
// holding texts only) rather than as a track chunk.
bool WrittenAsXfChunk(const TTRACK& track, int index);

// Tells the user what reading a song met (UTF-8), in the warning box the
// reader tells its own notices in.
void TellReadNotice(const std::string& utf8Text);

// Parses one track chunk's data (`size` bytes) into `track`, behind the
// events it already holds. Returns 1 when the chunk's end-of-track event
// was reached, 0 when the events cannot be read within the chunk (the
// events read so far stay, closed by an end-of-track event).
int readSMFTrack(SmfHost* host, TSONG& song, const uint8_t* data, size_t size, TTRACK& track);

// Where writeSMF writes: appending, and writing over bytes already written
// (the chunk lengths are filled in afterwards).
class SmfSink {
public:
    virtual ~SmfSink() = default;
    virtual bool Append(const void* data, size_t size) = 0;
    virtual bool WriteAt(long long offset, const void* data, size_t size) = 0;
    virtual long long Size() const = 0;
};

class AtomicFileSink : public SmfSink {
public:
    explicit AtomicFileSink(platform::AtomicFile& file) : file_(file) {}
    bool Append(const void* data, size_t size) override;
    bool WriteAt(long long offset, const void* data, size_t size) override;
    long long Size() const override;

private:
    platform::AtomicFile& file_;
};

class MemorySink : public SmfSink {
public:
    bool Append(const void* data, size_t size) override;
    bool WriteAt(long long offset, const void* data, size_t size) override;
    long long Size() const override { return static_cast<long long>(bytes.size()); }

    std::vector<uint8_t> bytes;
};

// The longest pause between two events of a track a file holds: a delta
// time of four bytes. Nothing reads a longer one.
constexpr uint32_t kSmfMaxDelta = kMaxPause;

// Writes the song to `out` (which starts empty) through `buffer` of
// kSmfBufferSize bytes. 1 written, 0 on the first failed write or for a song
// no file can hold (more than kSmfMaxTracks tracks, a pause longer than
// kSmfMaxDelta), which `refusal` (when given) then names; a null buffer
// writes nothing and returns 1.
//
// A format-0 song is written as format 0 when it holds one track (besides
// XF pseudo-tracks, which go out under their ids); with more tracks it is
// written as format 1, so that no track is lost.
int writeSMF(SmfHost* host, const TSONG& song, SmfSink& out, uint8_t* buffer, std::string* refusal = nullptr);

// Replaces the file at `path` with the song (temporary file, then rename).
// On failure the old file stays as it was and `error` tells why.
bool WriteSmfFile(SmfHost* host, const TSONG& song, const std::string& path, std::string* error = nullptr);

// The song as a Standard MIDI File image.
bool WriteSmfImage(SmfHost* host, const TSONG& song, std::vector<uint8_t>& image);

// Reads a template pattern as pairs of hexadecimal digits: other characters
// are skipped, a lower-case "x" reads as 0, an unpaired last digit is
// dropped. Returns the number of bytes.
size_t hexToBytes(std::vector<uint8_t>& out, const std::string& text);

// The event such bytes describe, at tick 0, as the first of a new chain: a
// program change comes as bank-select MSB, bank-select LSB, program change;
// a data entry (B0 06/26 MSB LSB) as its parameter selection (101 and 100
// when the parameter MSB is 0, else 99 and 98) and the data entry. Null
// when the bytes describe no event.
TEVENT* eventFromBytes(const uint8_t* bytes, size_t size);
