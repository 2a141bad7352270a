#include "smfinfo.h"

#include "common/smftoken.h"
#include "platform/cp932.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tunecask {

namespace {

const char* const kKeyNames[18] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",  "G",
                                   "D",  "A",  "E",  "B",  "F#", "C#", "G#", "D#", "A#"};

// A MacBinary header in front of the file.
constexpr int kMacBinaryHeader = 128;
// Largest power of two the 16-bit denominator holds: 2^14.
constexpr int kMaxDenominatorPower = 14;

// Bytes from memory.
class MemorySource {
public:
    MemorySource(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    int get() { return p_ < end_ ? *p_++ : -1; }
    bool skip(uint64_t n)
    {
        if (n > static_cast<uint64_t>(end_ - p_)) {
            p_ = end_;
            return false;
        }
        p_ += n;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Bytes from an open file, through a buffer.
class FileSource {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    int get()
    {
        if (pos_ == len_ && !fill())
            return -1;
        return buf_[pos_++];
    }
    bool skip(uint64_t n)
    {
        uint64_t inBuffer = len_ - pos_;
        if (n <= inBuffer) {
            pos_ += static_cast<size_t>(n);
            return true;
        }
        n -= inBuffer;
        pos_ = len_ = 0;
        if (failed_)
            return false;
        // Past the buffer: move the file position; the next read tells
        // whether anything is there.
        if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) {
            failed_ = true;
            return false;
        }
        return true;
    }

private:
    bool fill()
    {
        if (failed_)
            return false;
        for (;;) {
            ssize_t n = ::read(fd_, buf_, sizeof buf_);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;
                return false;
            }
            pos_ = 0;
            len_ = static_cast<size_t>(n);
            return true;
        }
    }

    int fd_;
    uint8_t buf_[8192];
    size_t pos_ = 0;
    size_t len_ = 0;
    bool failed_ = false;
};

// A source limited to the bytes of one chunk.
template <class Source>
class Bounded {
public:
    Bounded(Source& s, uint64_t limit) : s_(s), left_(limit) {}
    int get()
    {
        if (left_ == 0)
            return -1;
        int c = s_.get();
        if (c >= 0)
            --left_;
        return c;
    }
    // Whether every byte the chunk claims has been read (else the file
    // ended before the chunk did).
    bool ended() const { return left_ == 0; }
    bool skip(uint64_t n)
    {
        if (n > left_) {
            s_.skip(left_);
            left_ = 0;
            return false;
        }
        left_ -= n;
        return s_.skip(n);
    }

private:
    Source& s_;
    uint64_t left_;
};

template <class Source>
bool readBigEndian(Source& s, int n, uint32_t& value)
{
    value = 0;
    for (int i = 0; i < n; ++i) {
        int c = s.get();
        if (c < 0)
            return false;
        value = (value << 8) | static_cast<uint32_t>(c);
    }
    return true;
}

// A variable-length number of at most four bytes, the first of which may
// already have been read (`first` >= 0).
template <class Source>
bool readVarLen(Source& s, uint32_t& value, int first = -1)
{
    auto next = [&]() {
        const int c = first >= 0 ? first : s.get();
        first = -1;
        return c;
    };
    return common::decodeVarLen(next, value) == common::VarLenRead::Ok;
}

// The event loop of the first track, until its end-of-track event, the end
// of its chunk or the first damaged byte, read as every program of the
// suite reads a track (common::JudgeSmf): true when the track was read
// whole (to its end-of-track event, or to the end of its chunk between two
// events or after a last delta time), false when the rest of it cannot be
// read: an event cut short, a number of more than four bytes, a data byte
// with no status to run on, a status byte among a channel message's data,
// a status whose length the format does not give.
template <class Track>
bool readFirstTrack(Track& t, MusicInfo& info)
{
    // Channel messages after a meta event or an exclusive run on the status
    // of the channel message before them.
    common::SmfRunningStatus running(common::SmfRunning::KeptOverMetaAndSysex);
    for (;;) {
        int first = t.get();
        if (first < 0)
            return t.ended(); // no byte left where the next event would start
        uint32_t delta;
        if (!readVarLen(t, delta, first))
            return false;
        int c = t.get();
        if (c < 0)
            return t.ended(); // a delta time with nothing behind it
        int data = c;
        bool taken = false;
        const int status = running.statusOf(static_cast<uint8_t>(c), taken);
        if (status == 0)
            return false; // a data byte with no status to run on
        if (status > 0xF0 && status != 0xF7 && status != 0xFF)
            return false; // its length is unknown: nothing after it can be found
        if (taken) {
            data = t.get();
            if (data < 0)
                return false;
        }
        if (status < 0xF0 && (data & 0x80))
            return false; // a status byte where the message has a data byte
        if (status == 0xFF) {
            if (data == 0x2F)
                return true;
            uint32_t len;
            if (!readVarLen(t, len))
                return false;
            if (data == 0x51 && len == 3) {
                uint32_t us;
                if (!readBigEndian(t, 3, us))
                    return false;
                if (info.tempo == 0) {
                    if (us == 0)
                        us = 500000; // a tempo of 0 counts as the default tempo
                    // Rounded: 909091 microseconds is 66 per minute, not 65.
                    uint32_t bpm = (60000000u + us / 2) / us;
                    info.tempo = bpm > kMaxFieldValue ? kMaxFieldValue : static_cast<int>(bpm);
                }
            } else if (data == 0x58 && len == 4) {
                int n = t.get();
                int dd = t.get();
                if (n < 0 || dd < 0 || !t.skip(2))
                    return false;
                if (info.numerator == 0 && dd <= kMaxDenominatorPower) {
                    info.numerator = n;
                    info.denominator = 1 << dd;
                }
            } else if (data == 0x59 && len == 2) {
                int sf = t.get();
                int mi = t.get();
                if (sf < 0 || mi < 0)
                    return false;
                info.key = KeyName(static_cast<int8_t>(sf), mi);
            } else if ((data == 0x01 || data == 0x03) && info.title.empty()) {
                // Only the first kTitleBytes are kept; the rest is skipped,
                // whatever length the event claims.
                std::string text;
                uint32_t keep = len < kTitleBytes ? len : static_cast<uint32_t>(kTitleBytes);
                text.reserve(keep);
                for (uint32_t i = 0; i < keep; ++i) {
                    int b = t.get();
                    if (b < 0)
                        return false; // a title cut short by the end of the file is not taken
                    text.push_back(static_cast<char>(b));
                }
                info.title = CleanTitle(text);
                if (!t.skip(len - keep))
                    return false;
            } else if (!t.skip(len)) {
                // Any other meta event, or one of the above with a length
                // other than its own, is skipped whole.
                return false;
            }
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (!readVarLen(t, len, data) || !t.skip(len))
                return false;
        } else if (common::SmfChannelDataBytes(static_cast<uint8_t>(status)) == 2) {
            const int second = t.get();
            if (second < 0 || (second & 0x80))
                return false;
        }
    }
}

// Reads four bytes; false when the file ends first.
template <class Source>
bool readId(Source& s, uint8_t* id)
{
    for (int i = 0; i < 4; ++i) {
        const int c = s.get();
        if (c < 0)
            return false;
        id[i] = static_cast<uint8_t>(c);
    }
    return true;
}

template <class Source>
MusicInfo readMusicInfo(Source& s)
{
    MusicInfo info;
    // The header is judged as every program of the suite judges it
    // (common::JudgeSmf): a file they refuse gives no values here either.
    auto refuse = [&](std::string why) {
        info.damage = std::move(why);
        return info;
    };
    const char* const kNoHeader = "no Standard MIDI File header";
    uint8_t id[common::kSmfChunkHeaderBytes];
    // "MThd" at the start, or behind a MacBinary header (the file proper
    // starts at byte 128).
    if (!readId(s, id))
        return refuse(kNoHeader);
    if (std::memcmp(id, "MThd", 4) != 0) {
        if (!s.skip(kMacBinaryHeader - 4) || !readId(s, id) || std::memcmp(id, "MThd", 4) != 0)
            return refuse(kNoHeader);
    }
    uint32_t headerLength, format, tracks, division;
    if (!readBigEndian(s, 4, headerLength))
        return refuse(kNoHeader);
    if (headerLength != 6)
        return refuse("its header holds " + std::to_string(headerLength) + " bytes, not 6");
    if (!readBigEndian(s, 2, format) || !readBigEndian(s, 2, tracks) || !readBigEndian(s, 2, division))
        return refuse(kNoHeader);
    if (format != 0 && format != 1)
        return refuse("format " + std::to_string(format) + ": only formats 0 and 1 are read");
    if (static_cast<int16_t>(division) <= 0)
        return refuse("its time is counted in SMPTE frames or has no division");
    for (;;) {
        if (!readId(s, id) || !readId(s, id + 4))
            return refuse("the file ends before its first track");
        // A stream does not know its size: the chunk is held to the bytes
        // there as it is read (Bounded, skip).
        const common::SmfChunk chunk = common::SmfChunkOf(id, 0, UINT64_MAX);
        const uint32_t len = chunk.declared;
        if (chunk.is("MTrk")) {
            // The first track chunk there is, whatever count the header
            // gives: one that counts none hides no track.
            Bounded<Source> track(s, len);
            if (readFirstTrack(track, info)) {
                // A whole track without them has the Standard MIDI File's
                // defaults: 4/4 and 120 quarter notes a minute.
                if (info.numerator == 0) {
                    info.numerator = 4;
                    info.denominator = 4;
                }
                if (info.tempo == 0)
                    info.tempo = 120;
            } else {
                info.damage = "the first track is cut short or damaged";
            }
            return info;
        }
        if (!s.skip(len)) {
            // Any other chunk is passed over by its length.
            return refuse("the file ends before its first track");
        }
    }
}

} // namespace

std::string KeyName(int sharps, int minor)
{
    if (sharps < -7 || sharps > 7)
        return {};
    if (minor == 0)
        return kKeyNames[sharps + 7];
    return std::string(kKeyNames[sharps + 10]) + "m";
}

std::string CleanTitle(std::string_view cp932)
{
    size_t nul = cp932.find('\0');
    if (nul != std::string_view::npos)
        cp932 = cp932.substr(0, nul);
    std::string out = platform::Cp932Cut(cp932, kTitleBytes);
    // Trail bytes of double-byte characters are 0x40 and above, so this
    // never touches half a character.
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return out;
}

MusicInfo ReadMusicInfo(const uint8_t* data, size_t size)
{
    MemorySource s(data, size);
    return readMusicInfo(s);
}

MusicInfo ReadMusicInfoFile(const std::string& path)
{
    // Non-blocking, so that a FIFO cannot stall the scan; only regular files
    // are read.
    MusicInfo none;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        none.damage = std::string("cannot be opened: ") + std::strerror(errno);
        return none;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        none.damage = "not a regular file";
        return none;
    }
    FileSource s(fd);
    MusicInfo info = readMusicInfo(s);
    ::close(fd);
    return info;
}

} // namespace tunecask
