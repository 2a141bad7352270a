// The step event of the sequence editor: a packed 14-byte record whose bytes
// mean different things for different kinds. Every reader, writer and editor
// works on these offsets, so the record stays exactly 14 bytes and is read
// and written through little-endian accessors.
//
//   byte 0      channel tag (port x 16 + channel of a note read from a MIDI file);
//               0xE7: bits 16-23 of the MIDI file's tempo (bytes 12-13)
//   byte 1      kind: 0-127 note number, 0x80-0xFF command
//   bytes 2-5   step to the next event (0xF8: repeat count; 0xFC: measure, or
//               the parked number while the measure is 9998)
//   bytes 6-7   note: gate; command: first value
//   bytes 6-9   0xEE bend, 0xFC referenced measure (from 1), 0xFD measure
//               length, 0xE7 tempo, and for 0x98/0x99/0x9A/0xF6 the handle
//               of the attached bytes (never an address)
//   byte 6/7    0xF5: key in force before it / key as signed sharps
//   byte 8      note: velocity; command: second value
//   bytes 8-9   0xF5: minor flag
//   byte 9      note: tie flag
//   byte 10     note: the release velocity of the MIDI file's note-off that
//               ended it, plus one (0: none: a note-on of velocity 0 ended
//               it, or it came from no MIDI file)
//   bytes 10-13 0xFC: index of the first event of the referenced measure
//               (-1 = not yet resolved)
//   bytes 10-11 0xE7: factor and graduation as read from the file
//   bytes 12-13 0xE7: bits 0-15 of the tempo of the MIDI file it was read
//               from, microseconds a quarter note (0: not read from one)
#pragma once

#include <array>
#include <cstdint>

namespace tonepad {

// Kinds with a meaning of their own in the model.
enum EventKind : uint8_t {
    kKindUserExclusive0 = 0x90, // 0x90-0x97: user exclusive 0-7
    kKindUserExclusive7 = 0x97,
    kKindTrackExclusive = 0x98,
    kKindExternal = 0x99,
    kKindExclusiveCont = 0x9A,
    kKindDeviceFirst = 0xC0, // 0xC0-0xDC: device commands
    kKindDeviceLast = 0xDC,
    kKindTemplateAddress = 0xDD,
    kKindTemplateSend = 0xDE,
    kKindTemplateDevice = 0xDF,
    kKindBankLsbProgram = 0xE1,
    kKindBankMsbProgram = 0xE2,
    kKindKeyIn = 0xE5,
    kKindMidiChannel = 0xE6,
    kKindTempo = 0xE7,
    kKindAfterTouch = 0xEA,
    kKindControl = 0xEB,
    kKindProgram = 0xEC,
    kKindKeyAfterTouch = 0xED,
    kKindPitchBend = 0xEE,
    kKindTimeless = 0xF0, // kinds from here up carry no time
    kKindMusicKey = 0xF5,
    kKindComment = 0xF6,
    kKindContinuation = 0xF7, // only in files
    kKindRepeatEnd = 0xF8,
    kKindRepeatStart = 0xF9,
    kKindSameMeasure = 0xFC,
    kKindMeasureEnd = 0xFD,
    kKindEndOfTrack = 0xFE, // only in files; also what EventKind gives past the end
    kKindFree = 0xFF,
};

// Kinds whose bytes 6-9 hold the handle of attached bytes.
constexpr bool HasAttachment(uint8_t kind)
{
    return kind == kKindTrackExclusive || kind == kKindExternal || kind == kKindExclusiveCont ||
        kind == kKindComment;
}

// The byte that ends the attached bytes of a kind: F7 for exclusives, NUL for
// comments and external commands (both are texts).
constexpr uint8_t AttachmentTerminator(uint8_t kind)
{
    return (kind == kKindTrackExclusive || kind == kKindExclusiveCont) ? 0xF7 : 0x00;
}

// Events of a kind below 0xF0 carry time: their step adds to the track time.
constexpr bool IsTimed(uint8_t kind) { return kind < kKindTimeless; }
constexpr bool IsNote(uint8_t kind) { return kind < 0x80; }

struct SeqEvent {
    std::array<uint8_t, 14> b{};

    uint8_t u8(int at) const { return b[at]; }
    void setU8(int at, uint8_t v) { b[at] = v; }
    uint16_t u16(int at) const { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
    void setU16(int at, uint16_t v)
    {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    uint32_t u32(int at) const
    {
        return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
            (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
    }
    void setU32(int at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    int32_t s32(int at) const { return static_cast<int32_t>(u32(at)); }
    void setS32(int at, int32_t v) { setU32(at, static_cast<uint32_t>(v)); }

    uint8_t tag() const { return b[0]; }
    void setTag(uint8_t v) { b[0] = v; }
    uint8_t kind() const { return b[1]; }
    void setKind(uint8_t v) { b[1] = v; }
    uint32_t step() const { return u32(2); }
    void setStep(uint32_t v) { setU32(2, v); }

    // Notes.
    uint16_t gate() const { return u16(6); }
    void setGate(uint16_t v) { setU16(6, v); }
    uint8_t velocity() const { return b[8]; }
    void setVelocity(uint8_t v) { b[8] = v; }
    uint8_t tie() const { return b[9]; }
    void setTie(uint8_t v) { b[9] = v; }
    // The release velocity a MIDI file's note-off (8n) gave the note, or -1
    // when none did (no sequence file holds one).
    int release() const { return b[10] ? b[10] - 1 : -1; }
    void setRelease(int v) { b[10] = static_cast<uint8_t>(v < 0 ? 0 : (v & 0x7F) + 1); }

    // Commands.
    uint16_t value1() const { return u16(6); }
    void setValue1(uint16_t v) { setU16(6, v); }
    uint8_t value2() const { return b[8]; }
    void setValue2(uint8_t v) { b[8] = v; }

    // Bytes 6-9 as one number: bend, referenced measure, measure length, tempo.
    int32_t wide() const { return s32(6); }
    void setWide(int32_t v) { setS32(6, v); }
    int32_t bend() const { return s32(6); }
    int32_t refMeasure() const { return s32(6); }
    int32_t measureLength() const { return s32(6); }
    int32_t tempo() const { return s32(6); }

    // Attached bytes (0x98, 0x99, 0x9A, 0xF6).
    uint32_t handle() const { return u32(6); }
    void setHandle(uint32_t h) { setU32(6, h); }

    // 0xFC.
    int32_t link() const { return s32(10); }
    void setLink(int32_t v) { setS32(10, v); }

    // 0xF5.
    uint8_t keyBefore() const { return b[6]; }
    int8_t keySharps() const { return static_cast<int8_t>(b[7]); }
    uint16_t keyMinor() const { return u16(8); }

    // 0xE7.
    uint8_t factor() const { return b[10]; }
    uint8_t graduation() const { return b[11]; }
    // The tempo the MIDI file held where the change was read from one, to
    // the microsecond (a factor holds it only to a 64th of the song tempo);
    // 0 for a change of any other origin.
    uint32_t fileMicroseconds() const { return u16(12) | (static_cast<uint32_t>(b[0]) << 16); }
    void setFileMicroseconds(uint32_t us)
    {
        setU16(12, static_cast<uint16_t>(us));
        b[0] = static_cast<uint8_t>(us >> 16);
    }

    void clear() { b.fill(0); }
    // A just-inserted empty slot.
    void makeFree()
    {
        b.fill(0);
        b[1] = kKindFree;
    }
    bool operator==(const SeqEvent&) const = default;
};
static_assert(sizeof(SeqEvent) == 14, "a step event is 14 bytes");

// A command with its two values and no step, as it is sent to a device.
inline SeqEvent MakeCommand(uint8_t kind, uint16_t value1, uint8_t value2)
{
    SeqEvent e;
    e.setKind(kind);
    e.setValue1(value1);
    e.setValue2(value2);
    return e;
}

constexpr int kEventsPerBlock = 1170;
constexpr int kBlockSlots = 25;
constexpr int kMaxTrackEvents = kEventsPerBlock * kBlockSlots; // 29250
constexpr int kMaxTracks = 99;
constexpr int kPreallocatedBlocks = 50;
constexpr int kBlockBytes = 16384;

// 16 KB holding 1170 events (and four spare bytes).
struct EventBlock {
    SeqEvent events[kEventsPerBlock];
    uint8_t spare[kBlockBytes - kEventsPerBlock * 14];
};
static_assert(sizeof(EventBlock) == kBlockBytes, "an event block is 16 KB");

} // namespace tonepad
