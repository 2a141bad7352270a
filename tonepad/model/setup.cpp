/*
 * Builds the built-in setup (four ports, eight devices and the defaults block) and reads a setup
 * file's bytes over it. ReadSetupFile opens a regular file, reads up to kSetupFileSize bytes and
 * passes them to ParseSetupFile. ParseSetupFile starts from DefaultSetup, checks the two counts at
 * offsets 0 and 60, then takes the port records, the device records and the defaults block at
 * offset 608 one field at a time. A field that is missing or out of range keeps its built-in value
 * and makes the result 0. The result is 1 only when the file is full-sized and every field was
 * taken.
 */
#include "tonepad/model/setup.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/filehelp.h"

namespace tonepad {

namespace {

// A rhythm name with the note number it plays.
struct NameNote {
    const char* name;
    uint8_t note;
};

// The first set of rhythm names; the other three change some positions.
const NameNote kRhythmSet1[32] = {
    {"HandClap", 39}, {"MuteHighConga", 62}, {"OpenHighConga", 63}, {"LowConga", 64},
    {"CrashCymbal1", 49}, {"RideCymbal1", 51}, {"PedalHi-hat", 44}, {"OpenHi-hat", 46},
    {"ClosedHi-hat", 42}, {"HighTom2", 48}, {"MidTom2", 45}, {"LowTom2", 41},
    {"SideStick", 37}, {"SnareDrum2", 40}, {"SnareDrum1", 38}, {"KickDrum1", 36},
    {"HighTimbale", 65}, {"LowTimbale", 66}, {"Cowbell", 56}, {"HighBongo", 60},
    {"LowBongo", 61}, {"HighAgogo", 67}, {"LowAgogo", 68}, {"Tambourine", 54},
    {"Claves", 75}, {"Maracas", 70}, {"LongLowWhistle", 72}, {"ShortHiWhistle", 71},
    {"Cabasa", 69}, {"ShortGuiro", 73}, {"MuteTriangle", 80}, {"OpenTriangle", 81},
};

// Position counts from 1 within a set of 32; ApplySet subtracts one before indexing.
struct Change {
    int position; // 1-32
    const char* name;
    uint8_t note;
};

const Change kRhythmSet2[] = {
    {10, "RoomHighTom2", 48}, {11, "RoomMidTom2", 45}, {12, "RoomLowTom2", 41},
    {15, "Gated SD", 38}, {16, "MONDO Kick", 36},
};

const Change kRhythmSet3[] = {
    {2, "808HighConga", 62}, {3, "808MidConga", 63}, {4, "808LowConga", 64},
    {5, "808Cymbal", 49}, {7, "SplashCymbal", 55}, {8, "808OHH", 46}, {9, "808CHH", 42},
    {10, "808HighTom2", 48}, {11, "808MidTom2", 45}, {12, "808LowTom2", 41},
    {13, "808RimShot", 37}, {15, "808SnareDrum", 38}, {16, "808BassDrum", 36},
    {19, "808Cowbell", 56}, {25, "808Claves", 75}, {26, "808Maracas", 70},
};

const Change kRhythmSet4[] = {
    {1, "Timpani F", 41}, {2, "Timpani F#", 42}, {3, "Timpani G", 43}, {4, "Timpani G#", 44},
    {5, "Timpani A", 45}, {6, "Timpani A#", 46}, {7, "Timpani B", 47}, {8, "Timpani c", 48},
    {9, "Timpani c#", 49}, {10, "Timpani d", 50}, {11, "Timpani d#", 51}, {12, "Timpani e", 52},
    {13, "Timpani f", 53}, {14, "ConcertSD", 38}, {15, "ConcertBD2", 35}, {16, "ConcertBD1", 36},
    {17, "ConcertCymbal2", 57}, {18, "ConcertCymbal1", 59},
};

// The name is padded with spaces and cut to the field's size, with no NUL added: "Claves" fills 6
// bytes and spaces fill the rest. Every rhythm gets gate 1.
void SetRhythm(RhythmName& r, const char* name, uint8_t note)
{
    std::memset(r.name, ' ', sizeof r.name);
    size_t len = std::strlen(name);
    std::memcpy(r.name, name, len < sizeof r.name ? len : sizeof r.name);
    r.note = note;
    r.gate = 1;
}

template <size_t N>
void ApplySet(RhythmName* set, const Change (&changes)[N])
{
    for (const Change& c : changes)
        SetRhythm(set[c.position - 1], c.name, c.note);
}

SetupDefaults MakeBuiltin()
{
    SetupDefaults d;
    // Every field the lines below do not set stays zero.
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.headerText, "SCORVEX for WINDOWS V7 or later");
    // Only the first 62 bytes of the second text become spaces; any bytes after them stay zero
    // from the memset.
    std::memset(d.secondText, ' ', 62);
    std::memset(d.busBlock, 0x40, sizeof d.busBlock);
    // All four sets start as copies of set 1, and the ApplySet calls then overwrite the changed
    // positions of sets 2-4, at offsets 32, 64 and 96.
    for (int set = 0; set < 4; ++set)
        for (int i = 0; i < 32; ++i)
            SetRhythm(d.rhythmNames[set * 32 + i], kRhythmSet1[i].name, kRhythmSet1[i].note);
    ApplySet(d.rhythmNames + 32, kRhythmSet2);
    ApplySet(d.rhythmNames + 64, kRhythmSet3);
    ApplySet(d.rhythmNames + 96, kRhythmSet4);
    for (UserExclusive& u : d.userExclusives) {
        std::memset(u.name, ' ', sizeof u.name);
        // Every data byte is F7, the exclusive terminator, so each user exclusive starts empty.
        std::memset(u.data, 0xF7, sizeof u.data);
        u.end = 0xF7;
    }
    d.key = 0;
    d.minor = 0;
    d.metreNumerator = 4;
    d.metreDenominator = 4;
    const int32_t staff[13] = {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1};
    std::memcpy(d.staffOptions, staff, sizeof staff);
    d.eraseFilter[0] = 127;
    d.eraseFilter[1] = 0;
    // The spare filter starts as a copy of the erase filter.
    std::memcpy(d.spareFilter, d.eraseFilter, sizeof d.spareFilter);
    std::memset(d.spareOnes, 1, sizeof d.spareOnes);
    // Step and gate pairs, each gate a little shorter than its step (for example step 480 with
    // gate 450).
    const NoteLength lengths[10] = {{1920, 1900}, {1440, 1420}, {960, 920}, {720, 680}, {480, 450},
                                    {360, 340},   {240, 220},   {180, 160}, {120, 100}, {60, 50}};
    std::memcpy(d.noteLengths, lengths, sizeof lengths);
    d.playOptions[1] = 1;
    d.spareWords[4] = 16;
    d.spareWords[5] = 15;
    d.toneBrowser = 0;
    d.timeBase = 480;
    d.midiThru = 0;
    d.syncMode = 0;
    d.tempo = 120;
    return d;
}

void SetDeviceName(DeviceRecord& dev, const char* text)
{
    std::memset(dev.name, 0, sizeof dev.name);
    std::strncpy(dev.name, text, sizeof dev.name - 1);
}

// Little-endian field readers over the file's bytes; a field that does not
// lie wholly inside the bytes present is not there.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The test is written as len <= size - off after off <= size, so a large off or len cannot
    // overflow the sum.
    bool has(size_t off, size_t len) const { return off <= size_ && len <= size_ - off; }
    const uint8_t* at(size_t off) const { return data_ + off; }
    uint16_t u16(size_t off) const { return static_cast<uint16_t>(data_[off] | (data_[off + 1] << 8)); }
    uint32_t u32(size_t off) const
    {
        return static_cast<uint32_t>(data_[off]) | (static_cast<uint32_t>(data_[off + 1]) << 8) |
            (static_cast<uint32_t>(data_[off + 2]) << 16) | (static_cast<uint32_t>(data_[off + 3]) << 24);
    }
    int32_t s32(size_t off) const { return static_cast<int32_t>(u32(off)); }

private:
    const uint8_t* data_;
    size_t size_;
};

bool IsListedTimeBase(uint32_t tb)
{
    static const uint16_t kListed[] = {48, 60, 80, 96, 120, 160, 240, 480, 960};
    for (uint16_t v : kListed)
        if (v == tb)
            return true;
    return false;
}

// Field by field: each field that is present and sensible is taken; the
// result says whether every one was.
bool ParseDefaults(const Bytes& f, SetupDefaults& d)
{
    bool all = true;
    // The arguments are evaluated before the call, so each sensible expression repeats f.has
    // itself to guard its own reads. A failed field clears all but does not stop the parse.
    auto take = [&](bool present, bool sensible) {
        bool ok = present && sensible;
        if (!ok)
            all = false;
        return ok;
    };
    // Copies count signed words when the whole run is present; their values are not range-checked.
    auto words = [&](size_t off, int32_t* out, int count) {
        if (take(f.has(off, 4u * count), true))
            for (int i = 0; i < count; ++i)
                out[i] = f.s32(off + 4u * i);
    };

    // The header is taken only when a NUL lies within its 32 bytes, so it always ends inside the
    // field.
    if (take(f.has(0, 32), f.has(0, 32) && std::memchr(f.at(0), 0, 32) != nullptr))
        std::memcpy(d.headerText, f.at(0), 32);
    if (take(f.has(32, 64), true))
        std::memcpy(d.secondText, f.at(32), 64);
    if (take(f.has(102, 16), true))
        std::memcpy(d.busBlock, f.at(102), 16);
    for (int i = 0; i < 128; ++i) {
        size_t off = 118 + 16u * i;
        // Byte 14 of each 16-byte rhythm record must be at most 127. A bad record keeps its
        // built-in name alone; the other records are still read.
        if (take(f.has(off, 16), f.has(off, 16) && f.at(off)[14] <= 127))
            std::memcpy(&d.rhythmNames[i], f.at(off), 16);
    }
    for (int i = 0; i < 8; ++i) {
        size_t off = 2166 + 48u * i;
        if (take(f.has(off, 48), true)) {
            std::memcpy(&d.userExclusives[i], f.at(off), 48);
            // The end byte is forced to F7 whatever the file held, so each user exclusive stays
            // terminated.
            d.userExclusives[i].end = 0xF7;
        }
    }
    // The key is read as a signed 16-bit value and must lie in -7..7.
    if (take(f.has(2554, 2), f.has(2554, 2) && static_cast<int16_t>(f.u16(2554)) >= -7 &&
                                 static_cast<int16_t>(f.u16(2554)) <= 7))
        d.key = static_cast<int16_t>(f.u16(2554));
    if (take(f.has(2556, 2), f.has(2556, 2) && f.u16(2556) <= 1))
        d.minor = f.u16(2556);
    if (take(f.has(2566, 4), f.has(2566, 4) && MetreIsValid(f.u16(2566), f.u16(2568)))) {
        d.metreNumerator = f.u16(2566);
        d.metreDenominator = f.u16(2568);
    }
    words(2574, d.staffOptions, 13);
    // Only the first two words are range-checked, but all 17 are taken when they pass.
    if (take(f.has(2626, 68), f.has(2626, 68) && f.u32(2626) <= 127 && f.u32(2630) <= 127))
        for (int i = 0; i < 17; ++i)
            d.eraseFilter[i] = f.s32(2626 + 4u * i);
    words(2694, d.spareFilter, 17);
    if (take(f.has(2762, 16), true))
        std::memcpy(d.spareOnes, f.at(2762), 16);
    for (int i = 0; i < 10; ++i) {
        size_t off = 2778 + 8u * i;
        bool present = f.has(off, 8);
        // The step must be 1-65535 and the gate 0-65535. A failing pair keeps its built-in pair.
        if (take(present, present && f.s32(off) >= 1 && f.s32(off) <= 65535 && f.s32(off + 4) >= 0 &&
                     f.s32(off + 4) <= 65535)) {
            d.noteLengths[i].step = f.s32(off);
            d.noteLengths[i].gate = f.s32(off + 4);
        }
    }
    words(2858, d.playOptions, 10);
    words(2898, d.playFilter, 6);
    words(2922, d.spareWords, 6);
    words(2946, &d.toneBrowser, 1);
    if (take(f.has(2950, 2), f.has(2950, 2) && IsListedTimeBase(f.u16(2950))))
        d.timeBase = f.u16(2950);
    if (take(f.has(2954, 2), f.has(2954, 2) && f.u16(2954) <= 2))
        d.midiThru = f.u16(2954);
    // Only sync mode 0 is accepted; any other value keeps the default.
    if (take(f.has(2958, 2), f.has(2958, 2) && f.u16(2958) == 0))
        d.syncMode = f.u16(2958);
    // The tempo is accepted in 10-300.
    if (take(f.has(2962, 2), f.has(2962, 2) && f.u16(2962) >= 10 && f.u16(2962) <= 300))
        d.tempo = f.u16(2962);
    return all;
}

} // namespace

bool MetreIsValid(uint32_t numerator, uint32_t denominator)
{
    // The denominator must be a power of two: 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails.
    return numerator >= 1 && numerator <= 255 && denominator >= 1 && denominator <= 64 &&
        (denominator & (denominator - 1)) == 0;
}

const SetupDefaults& BuiltinSetupDefaults()
{
    // Built once on first call and then shared by every DefaultSetup and parse.
    static const SetupDefaults builtin = MakeBuiltin();
    return builtin;
}

SetupFile DefaultSetup()
{
    SetupFile s;
    for (int p = 0; p < 4; ++p) {
        PortRecord& port = s.ports[p];
        char letter = static_cast<char>('A' + p);
        port = PortRecord();
        port.longLabel[0] = ' ';
        port.longLabel[1] = letter;
        port.longLabel[2] = ' ';
        port.longLabel[3] = 0;
        port.shortLabel[0] = letter;
        port.shortLabel[1] = 0;
        port.deviceIndex = p;
    }
    for (int d = 0; d < 8; ++d) {
        DeviceRecord& dev = s.devices[d];
        dev = DeviceRecord();
        SetDeviceName(dev, "not used");
    }
    // SetDeviceName copies at most one byte less than the name field and zero-fills the rest, so
    // each name stays NUL-terminated.
    static const char* const kSerial[3] = {"COM1 RS-Direct A               ", "COM1 RS-Direct B               ",
                                           "COM1 RS-Direct C               "};
    for (int d = 0; d < 3; ++d) {
        s.devices[d].type = static_cast<uint32_t>(4 + d);
        SetDeviceName(s.devices[d], kSerial[d]);
    }
    s.defaults = BuiltinSetupDefaults();
    return s;
}

int ParseSetupFile(const uint8_t* data, size_t size, SetupFile& out)
{
    // Reset first, so every early return leaves out holding the built-in setup.
    out = DefaultSetup();
    if (!data)
        return 0;
    Bytes f(data, size);
    // Anything that does not carry the two counts is not a setup file.
    if (!f.has(0, 4) || f.u32(0) != 4)
        return 0;
    // The device count is checked only when present: a file shorter than 64 bytes passes here,
    // keeps its default devices and returns 0.
    if (f.has(60, 4) && f.u32(60) != 8)
        return 0;

    // The parse fills a copy, and out changes only in the final assignment.
    SetupFile read = out;
    bool all = size >= kSetupFileSize;
    for (int p = 0; p < 4; ++p) {
        // Four 14-byte port records follow the first count. Each holds a value at 0, a 2-byte
        // short label at 4, a 4-byte long label at 6 and the device index at 10. The last record
        // ends at 60, where the device count starts.
        size_t off = 4 + 14u * p;
        if (!f.has(off, 14)) {
            all = false;
            continue;
        }
        const uint8_t* shortLabel = f.at(off + 4);
        const uint8_t* longLabel = f.at(off + 6);
        int32_t device = f.s32(off + 10);
        // Both labels must end in NUL and the device must be -1..7. Otherwise the port keeps its
        // default and the result becomes 0.
        if (shortLabel[1] != 0 || longLabel[3] != 0 || device < -1 || device > 7) {
            all = false;
            continue;
        }
        PortRecord& port = read.ports[p];
        port.portValue = f.u32(off);
        std::memcpy(port.shortLabel, shortLabel, 2);
        std::memcpy(port.longLabel, longLabel, 4);
        port.deviceIndex = device;
    }
    if (!f.has(60, 4))
        all = false;
    // Eight 68-byte device records start at 64, each with its name at byte 36 required to end in
    // NUL at its 32nd byte. They end at 608, where the defaults block begins.
    for (int d = 0; d < 8 && f.has(60, 4); ++d) {
        size_t off = 64 + 68u * d;
        if (!f.has(off, 68) || f.at(off + 36)[31] != 0) {
            all = false;
            continue;
        }
        DeviceRecord dev;
        dev.type = f.u32(off);
        dev.setting = f.s32(off + 4);
        dev.ioAddress = f.u32(off + 8);
        dev.irq = f.u32(off + 12);
        std::memcpy(dev.further, f.at(off + 16), sizeof dev.further);
        std::memcpy(dev.name, f.at(off + 36), sizeof dev.name);
        read.devices[d] = dev;
    }
    // For a file of 608 bytes or fewer the block is empty, so every default counts as missing and
    // keeps its built-in value.
    Bytes block(size > 608 ? data + 608 : data, size > 608 ? size - 608 : 0);
    if (!ParseDefaults(block, read.defaults))
        all = false;
    out = read;
    return all ? 1 : 0;
}

int ReadSetupFile(const char* path, SetupFile& out)
{
    out = DefaultSetup();
    if (!path)
        return 0;
    // Read-only, and never waiting on something that is not a plain file.
    int fd;
    // The open is retried when a signal interrupts it. O_NONBLOCK keeps a FIFO or device from
    // blocking the open, and the S_ISREG test then rejects them.
    do
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    // The buffer holds kSetupFileSize bytes, which serves as the read limit. A read of zero or
    // fewer bytes returns 0 with out left at the defaults.
    std::vector<uint8_t> bytes(kSetupFileSize);
    long long got = common::ReadAtUpTo(fd, 0, bytes.data(), bytes.size());
    ::close(fd);
    if (got <= 0)
        return 0;
    return ParseSetupFile(bytes.data(), static_cast<size_t>(got), out);
}

} // namespace tonepad
