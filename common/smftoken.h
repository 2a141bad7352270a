// The tokens of a Standard MIDI File, read without ever going past the data
// present: its chunks, and the events of a track chunk. Every reader of the
// suite (engraver, editor, sequencer, music database, player) takes its bytes
// apart with these; what a token means, and what is said of a damaged one,
// stays with each reader.
//
// Chunks: an 8-byte header (four id characters, a 32-bit big-endian length)
// and a body. A chunk's length is held to the bytes that follow its header:
// `declared` is what the header says, `length` what is there; a chunk whose
// header claims more is `cut()`. Offsets are bytes from the start of the data.
//
// Events: a delta time (a variable-length number of at most four bytes, see
// common/smfnum.h), then a status byte or, for a channel message, data bytes
// that run on the status before (running status). Meta events (FF, type,
// length, body) and system exclusives (F0 or F7, length, body) have bodies
// that must lie wholly within the track. Positions are pointers into the
// track's bytes [begin, end); nothing at or past `end` is ever read.
//
// Calling order inside a track: delta(), then status(), then by the status
// channelData(), metaBody() or sysexBody() (statuses F1-FE but F7 have no
// length the format knows; the reader decides). next() does all of it for
// one event. Once a step fails the cursor is left where it failed; readers
// stop there.
#pragma once

#include "common/smfnum.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common {

// ---------------------------------------------------------------------------
// Chunks

constexpr uint64_t kSmfChunkHeaderBytes = 8;

struct SmfChunk {
    uint8_t id[4] = {};
    uint32_t declared = 0; // the length its header gives
    uint64_t start = 0;    // offset of its header
    uint64_t length = 0;   // bytes of its body there: `declared`, at most up to the end of the data

    uint64_t body() const { return start + kSmfChunkHeaderBytes; }
    // Offset of the chunk after it (the end of the data when it is cut).
    uint64_t next() const { return body() + length; }
    // Its header claims more than the data hold.
    bool cut() const { return declared > length; }
    bool is(const char* id4) const { return std::memcmp(id, id4, 4) == 0; }
    // A track chunk too short for any event: the shortest is three bytes (a
    // delta time, a status, a data byte; no status runs on into a chunk).
    bool holdsNoEvent() const { return length < 3; }
    // Four printable ASCII characters: a chunk at all (of any kind), not
    // bytes that merely follow the last chunk.
    bool hasTextId() const;
};

// The chunk whose 8 header bytes are `header`, at `offset` of data `size`
// bytes long (size >= offset + 8).
SmfChunk SmfChunkOf(const uint8_t* header, uint64_t offset, uint64_t size);

// The chunk at `offset` of `image`. False (and `out` untouched) when fewer
// than 8 bytes are left there.
bool SmfChunkAt(const uint8_t* image, uint64_t size, uint64_t offset, SmfChunk& out);

// Whether a chunk is a track chunk ("MTrk"); some readers take the XF
// chunks for tracks too.
inline bool SmfIsMTrk(const SmfChunk& c)
{
    return c.is("MTrk");
}

// ---------------------------------------------------------------------------
// Running status

// Whether meta events and system exclusives end the running status (as the
// format says) or channel messages after them still run on the status before
// (as many files expect).
enum class SmfRunning { KeptOverMetaAndSysex, EndedByMetaAndSysex };

// Data bytes of a channel message: 1 for C0 and D0, 2 for 80-B0 and E0, 0 for
// a status of F0 and above (or no status).
int SmfChannelDataBytes(uint8_t status);

// The status in force along a track.
class SmfRunningStatus {
public:
    explicit SmfRunningStatus(SmfRunning rule) : rule_(rule) {}

    // The status of an event whose first byte is `first`: `first` itself
    // when it is a status byte (`taken` true: the byte is the status), else
    // the running status (`taken` false: the byte is the first data byte),
    // 0 when none runs.
    uint8_t statusOf(uint8_t first, bool& taken);
    uint8_t current() const { return running_; }

private:
    SmfRunning rule_;
    uint8_t running_ = 0;
};

// ---------------------------------------------------------------------------
// Events of a track

// A meta event's or system exclusive's body: wholly within the track.
struct SmfBody {
    uint8_t type = 0; // meta events: their type
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

enum class SmfBodyRead {
    Ok,
    NoType,  // the track ends right after FF
    Cut,     // the length, or the body it gives, runs past the end
    TooLong, // the length takes more than four bytes
};

// Whole events (next()).
struct SmfEvent {
    const uint8_t* start = nullptr; // its delta time
    const uint8_t* at = nullptr;    // its first byte after the delta time
    uint32_t delta = 0;
    uint8_t status = 0;             // with running status resolved
    bool running = false;           // the status ran on from before
    uint8_t data[2] = {};           // channel messages (SmfChannelDataBytes of them)
    SmfBody body;                   // meta events (FF) and exclusives (F0, F7)
};

enum class SmfNext {
    Event,         // a whole event
    End,           // no byte left where the next event would start
    DeltaCut,      // the track ends inside a delta time
    DeltaTooLong,  // a delta time of more than four bytes
    EndAfterDelta, // a delta time and nothing after it (`delta` holds it)
    NoStatus,      // a data byte with no status to run on
    Undefined,     // a status of F1-FE but F7: its length is unknown
    EventCut,      // the event's data, or its body, runs past the end
    LengthTooLong, // a meta or exclusive length of more than four bytes
};

class SmfTrackTokens {
public:
    SmfTrackTokens(const uint8_t* begin, const uint8_t* end, SmfRunning rule)
        : pos_(begin), end_(end), running_(rule)
    {
    }

    const uint8_t* pos() const { return pos_; }
    const uint8_t* end() const { return end_; }
    size_t left() const { return static_cast<size_t>(end_ - pos_); }
    bool atEnd() const { return pos_ >= end_; }

    // ---- Steps ----

    VarLenRead delta(uint32_t& ticks) { return readVarLen(pos_, end_, ticks); }
    // The status of the event at the cursor (SmfRunningStatus::statusOf),
    // its status byte taken. 0 at the end or with no status to run on
    // (nothing taken then).
    uint8_t status(bool* running = nullptr);
    // Takes the data bytes of a channel message of `status`; false (nothing
    // taken) when fewer are left.
    bool channelData(uint8_t status, uint8_t (&data)[2]);
    // After FF: the type, the length and the body.
    SmfBodyRead metaBody(SmfBody& body);
    // After F0 or F7 (or any status a reader gives a length): length, body.
    SmfBodyRead sysexBody(SmfBody& body);

    // ---- One whole event ----
    SmfNext next(SmfEvent& event);

private:
    SmfBodyRead bodyOf(SmfBody& body);

    const uint8_t* pos_;
    const uint8_t* end_;
    SmfRunningStatus running_;
};

// ---------------------------------------------------------------------------
// Exclusives sent in packets

// What an exclusive event of a track is to the messages a synthesizer gets.
// An F0 event whose bytes end in F7 is a whole message (F0 and its bytes); one
// whose bytes do not is the first packet of a message, which the F7 events
// after it continue (their bytes follow without a status) up to the one whose
// bytes end in F7. An F7 event while no message is open is an escape: its
// bytes go out as they stand.
enum class SmfPacket {
    Whole,     // F0 ... F7
    First,     // F0 ... : the message goes on in the F7 events after it
    Continued, // F7 ... : more of the open message, which goes on
    Last,      // F7 ... F7: the end of the open message
    Escape,    // F7 ... with no message open
};

// The packets of one track, in file order (a message never runs on into
// another track).
class SmfExclusivePackets {
public:
    // The role of the next exclusive event (`status` F0 or F7, its bytes).
    // An F0 while a message is open starts a new one: the open one is left
    // without its end (`open()` tells beforehand).
    SmfPacket take(uint8_t status, const uint8_t* data, uint32_t length)
    {
        const bool closes = length > 0 && data[length - 1] == 0xF7;
        if (status == 0xF0) {
            open_ = !closes;
            return closes ? SmfPacket::Whole : SmfPacket::First;
        }
        if (!open_)
            return SmfPacket::Escape;
        open_ = !closes;
        return closes ? SmfPacket::Last : SmfPacket::Continued;
    }
    // A message is open: its end has not come yet.
    bool open() const { return open_; }

private:
    bool open_ = false;
};

// ---------------------------------------------------------------------------
// The steps, inline: every byte of a track goes through them.

inline int SmfChannelDataBytes(uint8_t status)
{
    if (status < 0x80 || status >= 0xF0)
        return 0;
    const uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

inline uint8_t SmfRunningStatus::statusOf(uint8_t first, bool& taken)
{
    taken = (first & 0x80) != 0;
    if (!taken)
        return running_;
    if (first < 0xF0)
        running_ = first;
    else if (rule_ == SmfRunning::EndedByMetaAndSysex)
        running_ = 0;
    return first;
}

inline uint8_t SmfTrackTokens::status(bool* running)
{
    if (pos_ >= end_)
        return 0;
    bool taken = false;
    const uint8_t s = running_.statusOf(*pos_, taken);
    if (taken)
        ++pos_;
    if (running)
        *running = !taken;
    return s;
}

inline bool SmfTrackTokens::channelData(uint8_t status, uint8_t (&data)[2])
{
    const int n = SmfChannelDataBytes(status);
    if (left() < static_cast<size_t>(n))
        return false;
    data[0] = n > 0 ? pos_[0] : 0;
    data[1] = n > 1 ? pos_[1] : 0;
    pos_ += n;
    return true;
}

inline SmfBodyRead SmfTrackTokens::bodyOf(SmfBody& body)
{
    uint32_t length = 0;
    switch (readVarLen(pos_, end_, length)) {
    case VarLenRead::Cut:
        return SmfBodyRead::Cut;
    case VarLenRead::TooLong:
        return SmfBodyRead::TooLong;
    case VarLenRead::Ok:
        break;
    }
    if (length > left())
        return SmfBodyRead::Cut;
    body.data = pos_;
    body.length = length;
    pos_ += length;
    return SmfBodyRead::Ok;
}

inline SmfBodyRead SmfTrackTokens::metaBody(SmfBody& body)
{
    if (pos_ >= end_)
        return SmfBodyRead::NoType;
    body.type = *pos_++;
    return bodyOf(body);
}

inline SmfBodyRead SmfTrackTokens::sysexBody(SmfBody& body)
{
    body.type = 0;
    return bodyOf(body);
}

} // namespace common
