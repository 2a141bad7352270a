// The setup file "ZK48DEF.def" and the built-in defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testutil.h"
#include "tonepad/model/model.h"
#include "tonepad/model/setup.h"

using namespace tonepad;

namespace {

// Runs the test inside a fresh folder: the setup file is looked for in the
// current folder.
class InTempDir {
public:
    // The member dir_ is built before this body runs, so the folder exists when the process moves
    // into it; the old folder is saved first so the destructor can return to it.
    InTempDir()
    {
        char buf[4096];
        // getcwd returns null if it fails, for example on a path longer than the 4096-byte buffer;
        // old_ then falls back to "/" and the destructor returns there.
        old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        // If chdir fails, the failure is recorded and the test goes on in the old folder, where a
        // real setup file could change the results.
        EXPECT_EQ(::chdir(dir_.path().c_str()), 0);
    }
    // The destructor body runs before dir_ is destroyed, so the process has already left the
    // folder by the time dir_ goes away.
    ~InTempDir() { (void)::chdir(old_.c_str()); }
    const testutil::TempDir& dir() const { return dir_; }

private:
    testutil::TempDir dir_;
    std::string old_;
};

// A whole setup file, written field by field at the offsets of the format.
struct SetupBytes {
    // The buffer is filled with zeros, so every field left unset reads as 0, and every text
    // written by text() is followed by a NUL unless the next byte is overwritten.
    std::vector<uint8_t> b = std::vector<uint8_t>(kSetupFileSize, 0);

    // Writes little-endian: u16(off, -3) stores 0xFFFD as FD at off and FF at off+1.
    void u16(size_t off, uint16_t v)
    {
        b[off] = static_cast<uint8_t>(v);
        b[off + 1] = static_cast<uint8_t>(v >> 8);
    }
    void u32(size_t off, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[off + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Copies the characters without a terminator; the NUL comes from the zero fill, so the cases
    // that overwrite that byte make a field with no NUL.
    void text(size_t off, const char* s) { std::memcpy(&b[off], s, std::strlen(s)); }

    // 608 = 64 + 8 × 68: the defaults block starts right after the eight 68-byte device records.
    static constexpr size_t D = 608; // the defaults block

    SetupBytes()
    {
        // The port count at offset 0 must be 4; a file with 5 here is rejected as a whole.
        u32(0, 4);
        for (int p = 0; p < 4; ++p) {
            // Port records are 14 bytes from offset 4. Each holds a u32 value, a short label at +4
            // (NUL at +5), a long label at +6 and a u32 device index at +10. Four records end at
            // 60, where the device count sits.
            size_t o = 4 + 14u * static_cast<size_t>(p);
            u32(o, 30 + static_cast<uint32_t>(p)); // port value
            b[o + 4] = static_cast<uint8_t>('P' + p); // short label, NUL
            text(o + 6, " Q ");                       // long label, NUL
            // Indexes run backwards from 7, so port 1 points at device 6, not its built-in device
            // 1.
            u32(o + 10, static_cast<uint32_t>(7 - p)); // device index
        }
        u32(60, 8);
        for (int d = 0; d < 8; ++d) {
            // Device records are 68 bytes from offset 64, with the name at +36. Device 7 spans
            // bytes 540 to 607.
            size_t o = 64 + 68u * static_cast<size_t>(d);
            // Types 10 to 17 differ from the built-in types, so the checks can tell file values
            // from defaults: device 4 is 14 and device 7 is 17.
            u32(o, 10 + static_cast<uint32_t>(d)); // type
            u32(o + 4, 3);                         // setting
            u32(o + 8, 0x300);                     // I/O address
            u32(o + 12, 9);                        // IRQ
            text(o + 36, "MIDI device");
        }
        // The header text field is 32 bytes; the no-NUL case fills all 32.
        text(D + 0, "MY HEADER");
        std::memset(&b[D + 32], 'x', 64);
        std::memset(&b[D + 102], 0x7F, 16);
        // Rhythm names are 16-byte records from D+118: a 14-character name, then the note at +14
        // and the gate at +15. This one is record 5.
        text(D + 118 + 16 * 5, "Rimshot       ");
        b[D + 118 + 16 * 5 + 14] = 37;
        b[D + 118 + 16 * 5 + 15] = 2;
        u16(D + 2554, static_cast<uint16_t>(-3)); // three flats
        u16(D + 2556, 1);
        // Metre numerator 3 at D+2566 and denominator 4 at D+2568.
        u16(D + 2566, 3);
        u16(D + 2568, 4);
        u32(D + 2626, 100); // erase filter key range 100..20
        u32(D + 2630, 20);
        for (int i = 0; i < 10; ++i) {
            // Ten 8-byte note lengths, each a u32 step and a u32 gate. Entry i is
            // 100(i+1)/90(i+1), so entry 4 is 500/450.
            u32(D + 2778 + 8u * static_cast<size_t>(i), 100u * (static_cast<uint32_t>(i) + 1));
            u32(D + 2782 + 8u * static_cast<size_t>(i), 90u * (static_cast<uint32_t>(i) + 1));
        }
        // D+2858 holds u32 play options; +8 is option 2.
        u32(D + 2858 + 8, 1); // Shift-rest switch
        // Time base 96 at D+2950 and tempo 140 at D+2962, both unlike the built-in 480 and 120.
        u16(D + 2950, 96);
        u16(D + 2954, 1);
        u16(D + 2962, 140);
    }

    // Only the first size bytes are written, which makes the truncated and empty files; size must
    // not exceed the buffer.
    void write(const std::string& path, size_t size = kSetupFileSize) const
    {
        testutil::WriteFile(path, std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size)));
    }
};

// A sample of built-in values that a rejected or absent file leaves in place.
void ExpectBuiltinDefaults(const Model& m)
{
    EXPECT_EQ(m.setup.tempo, 120);
    EXPECT_EQ(m.setup.timeBase, 480);
    EXPECT_EQ(m.setup.metreNumerator, 4);
    EXPECT_EQ(m.setup.metreDenominator, 4);
    EXPECT_EQ(m.setup.key, 0);
    EXPECT_EQ(m.setup.minor, 0);
    EXPECT_STREQ(m.setup.headerText, "SCORVEX for WINDOWS V7 or later");
    EXPECT_EQ(m.setup.noteLengths[0].step, 1920);
    EXPECT_EQ(m.setup.noteLengths[9].gate, 50);
}

} // namespace

TEST(TonepadSetup, WithoutAFileTheBuiltInValuesApply)
{
    InTempDir here;
    Model m;
    // Returns 0 without a file. Only a complete, valid file returns 1.
    EXPECT_EQ(m.LoadSetupFile(), 0);
    // Start copies the setup's time base into the song, so it must follow LoadSetupFile.
    m.Start();
    ExpectBuiltinDefaults(m);
    EXPECT_EQ(m.song.timeBase, 480);

    const PortRecord& a = m.song.ports[0];
    EXPECT_EQ(a.deviceIndex, 0);
    EXPECT_EQ(a.portValue, 24u);
    EXPECT_STREQ(a.longLabel, " A ");
    EXPECT_STREQ(a.shortLabel, "A");
    EXPECT_EQ(m.song.ports[3].deviceIndex, 3);
    EXPECT_STREQ(m.song.ports[3].shortLabel, "D");
    const DeviceRecord& d0 = m.song.devices[0];
    EXPECT_EQ(d0.type, 4u);
    EXPECT_STREQ(d0.name, "COM1 RS-Direct A               ");
    EXPECT_EQ(d0.ioAddress, 0x3F8u);
    EXPECT_EQ(d0.irq, 4u);
    EXPECT_EQ(m.song.devices[2].type, 6u);
    EXPECT_EQ(m.song.devices[3].type, 0u);
    EXPECT_STREQ(m.song.devices[3].name, "not used");
    EXPECT_EQ(m.song.devices[3].setting, -1);

    // The built-in rhythm names, a few from each set.
    struct R {
        int index;
        const char* name;
        int note;
    };
    for (R r : {R{0, "HandClap      ", 39}, R{26, "LongLowWhistle", 72}, R{32 + 9, "RoomHighTom2  ", 48},
                R{32 + 16, "HighTimbale   ", 65}, R{64 + 7, "808OHH        ", 46}, R{64 + 6, "SplashCymbal  ", 55},
                R{96 + 1, "Timpani F#    ", 42}, R{96 + 16, "ConcertCymbal2", 57}, R{96 + 31, "OpenTriangle  ", 81}}) {
        // Indexes are set × 32 + position, taking names from each of four sets of 32.
        const RhythmName& n = m.setup.rhythmNames[r.index];
        EXPECT_EQ(std::string(n.name, 14), r.name) << r.index;
        EXPECT_EQ(n.note, r.note) << r.index;
        EXPECT_EQ(n.gate, 1) << r.index;
    }
    EXPECT_EQ(std::string(m.setup.userExclusives[7].name, 23), std::string(23, ' '));
    EXPECT_EQ(m.setup.userExclusives[7].data[23], 0xF7);

    // ClearSong takes the song tempo and key from the setup, here the built-in 120 and no sharps.
    m.ClearSong(36);
    EXPECT_EQ(m.song.songTempo, 120);
    EXPECT_EQ(m.song.keys[0].sharps, 0);
}

TEST(TonepadSetup, AValidFileSetsPortsDevicesAndSongDefaults)
{
    InTempDir here;
    SetupBytes().write(kSetupFileName);
    ::chmod(kSetupFileName, 0444); // read-only is enough
    Model m;
    EXPECT_EQ(m.LoadSetupFile(), 1);
    m.Start();
    EXPECT_EQ(m.song.timeBase, 96); // new songs start at the file's time base

    EXPECT_EQ(m.song.ports[1].portValue, 31u);
    EXPECT_STREQ(m.song.ports[1].shortLabel, "Q");
    EXPECT_STREQ(m.song.ports[1].longLabel, " Q ");
    EXPECT_EQ(m.song.ports[1].deviceIndex, 6);
    EXPECT_EQ(m.song.ports[1].inputFlag, 0u);
    EXPECT_EQ(m.song.devices[7].type, 17u);
    EXPECT_EQ(m.song.devices[7].ioAddress, 0x300u);
    EXPECT_EQ(m.song.devices[7].irq, 9u);
    EXPECT_STREQ(m.song.devices[7].name, "MIDI device");

    EXPECT_EQ(m.setup.playOptions[2], 1);
    EXPECT_EQ(m.setup.eraseFilter[0], 100);
    EXPECT_EQ(m.setup.noteLengths[4].step, 500);
    m.ClearSong(36);
    EXPECT_EQ(m.song.songTempo, 140);
    EXPECT_EQ(m.song.metres[0].numerator, 3);
    EXPECT_EQ(m.song.keys[0].sharps, -3);
    EXPECT_EQ(m.song.keys[0].minor, 1);
    EXPECT_STREQ(m.song.headerText, "MY HEADER");
    EXPECT_EQ(std::string(m.song.secondText), std::string(64, 'x'));
    EXPECT_EQ(m.song.busBlock[0], 0x7F);
    EXPECT_EQ(std::string(m.song.rhythmNames[5].name, 14), "Rimshot       ");
    EXPECT_EQ(m.song.rhythmNames[5].gate, 2);
    EXPECT_EQ(m.song.userExclusives[0].end, 0xF7);
    // The file's entry 4 is 500/450 steps at 480; scaled to the song's time base 96 it gives 500 ×
    // 96 / 480 = 100 and 450 × 96 / 480 = 90.
    SeqEvent n = m.NoteTemplate(m.TrackByIndex(0), 4); // 500/450 at 480 -> 96
    EXPECT_EQ(n.step(), 100u);
    EXPECT_EQ(n.gate(), 90);
}

TEST(TonepadSetup, FilesThatAreNotSetupFilesAreIgnored)
{
    struct Case {
        const char* name;
        std::function<void(SetupBytes&)> change;
        size_t size;
    };
    // Each case makes the whole file unusable: a wrong port or device count, 3 bytes (too few for
    // the u32 port count), or nothing at all.
    const Case cases[] = {
        {"port count 5", [](SetupBytes& s) { s.u32(0, 5); }, kSetupFileSize},
        {"device count 7", [](SetupBytes& s) { s.u32(60, 7); }, kSetupFileSize},
        {"too short for a port count", [](SetupBytes&) {}, 3},
        {"empty", [](SetupBytes&) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InTempDir here;
        SetupBytes s;
        c.change(s);
        s.write(kSetupFileName, c.size);
        Model m;
        EXPECT_EQ(m.LoadSetupFile(), 0);
        ExpectBuiltinDefaults(m);
        // The built-in port 1 device index 1 and device 1 type 5 show that none of the file's port
        // or device records were taken.
        EXPECT_EQ(m.song.ports[1].deviceIndex, 1);
        EXPECT_EQ(m.song.devices[1].type, 5u);
    }
}

// A truncated or nonsensical file falls back to the defaults field by field:
// what is there and sensible is taken, the rest keeps its default.
TEST(TonepadSetup, TruncatedOrNonsensicalFieldsFallBackOneByOne)
{
    constexpr size_t D = SetupBytes::D;
    struct Case {
        const char* name;
        std::function<void(SetupBytes&)> change;
        size_t size;
        std::function<void(const Model&)> check;
    };
    // In these cases each field is taken or dropped on its own. For example, a cut at D+2952 keeps
    // the time base at D+2950 but loses the tempo at D+2962.
    const Case cases[] = {
        {"cut after the time base", [](SetupBytes&) {}, D + 2952,
         [](const Model& m) {
             EXPECT_EQ(m.setup.timeBase, 96);
             EXPECT_EQ(m.setup.metreNumerator, 3);
             EXPECT_EQ(m.setup.tempo, 120);
             EXPECT_EQ(m.setup.midiThru, 0);
         }},
        {"cut inside the last device", [](SetupBytes&) {}, 600,
         [](const Model& m) {
             // A 600-byte file ends inside device 7 (540 to 607), so devices 0 to 6 come from the
             // file and device 7 stays "not used".
             EXPECT_EQ(m.song.devices[6].type, 16u);
             EXPECT_EQ(m.song.devices[7].type, 0u);
             EXPECT_STREQ(m.song.devices[7].name, "not used");
             EXPECT_EQ(m.setup.timeBase, 480);
             ExpectBuiltinDefaults(m);
         }},
        {"cut inside the second port", [](SetupBytes&) {}, 30,
         [](const Model& m) {
             // Port 1 spans bytes 18 to 31, so a 30-byte file keeps port 0 and loses port 1.
             EXPECT_EQ(m.song.ports[0].deviceIndex, 7);
             EXPECT_EQ(m.song.ports[1].deviceIndex, 1);
             EXPECT_STREQ(m.song.ports[1].shortLabel, "B");
             EXPECT_EQ(m.song.devices[0].type, 4u);
         }},
        {"a short label without its NUL", [](SetupBytes& s) { s.b[4 + 14 * 2 + 5] = 'z'; }, kSetupFileSize,
         [](const Model& m) {
             EXPECT_STREQ(m.song.ports[2].shortLabel, "C");
             EXPECT_EQ(m.song.ports[2].deviceIndex, 2);
             EXPECT_EQ(m.song.ports[1].deviceIndex, 6);
             EXPECT_EQ(m.setup.timeBase, 96);
         }},
        {"a device name without its NUL", [](SetupBytes& s) { std::memset(&s.b[64 + 68 * 5 + 36], 'n', 32); },
         kSetupFileSize,
         [](const Model& m) {
             EXPECT_STREQ(m.song.devices[5].name, "not used");
             EXPECT_EQ(m.song.devices[4].type, 14u);
         }},
        {"a device index past the last device", [](SetupBytes& s) { s.u32(4 + 14 + 10, 8); }, kSetupFileSize,
         [](const Model& m) { EXPECT_EQ(m.song.ports[1].deviceIndex, 1); }},
        {"tempo 0, time base 0",
         [](SetupBytes& s) {
             s.u16(D + 2962, 0);
             s.u16(D + 2950, 0);
         },
         kSetupFileSize,
         [](const Model& m) {
             EXPECT_EQ(m.setup.tempo, 120);
             EXPECT_EQ(m.setup.timeBase, 480);
             EXPECT_EQ(m.setup.metreNumerator, 3);
         }},
        {"tempo and time base nobody offers",
         [](SetupBytes& s) {
             s.u16(D + 2962, 500);
             s.u16(D + 2950, 100);
         },
         kSetupFileSize,
         [](const Model& m) {
             EXPECT_EQ(m.setup.tempo, 120);
             EXPECT_EQ(m.setup.timeBase, 480);
         }},
        {"metre 3/3 and key 9",
         [](SetupBytes& s) {
             s.u16(D + 2568, 3);
             s.u16(D + 2554, 9);
         },
         kSetupFileSize,
         [](const Model& m) {
             // A 3/3 metre is dropped as a pair, and key 9 falls back to 0. The minor flag and
             // tempo beside them are still taken.
             EXPECT_EQ(m.setup.metreNumerator, 4);
             EXPECT_EQ(m.setup.metreDenominator, 4);
             EXPECT_EQ(m.setup.key, 0);
             EXPECT_EQ(m.setup.minor, 1);
             EXPECT_EQ(m.setup.tempo, 140);
         }},
        {"a note length of 0 steps and a filter key of 200",
         [](SetupBytes& s) {
             s.u32(D + 2778 + 8 * 3, 0);
             s.u32(D + 2626, 200);
         },
         kSetupFileSize,
         [](const Model& m) {
             // Only the zero-step entry falls back; entry 2 keeps the file's 300. A filter key of
             // 200 resets both ends of the range to 127 and 0.
             EXPECT_EQ(m.setup.noteLengths[3].step, 720);
             EXPECT_EQ(m.setup.noteLengths[3].gate, 680);
             EXPECT_EQ(m.setup.noteLengths[2].step, 300);
             EXPECT_EQ(m.setup.eraseFilter[0], 127);
             EXPECT_EQ(m.setup.eraseFilter[1], 0);
         }},
        {"a header text without its NUL", [](SetupBytes& s) { std::memset(&s.b[D], 'h', 32); }, kSetupFileSize,
         [](const Model& m) { EXPECT_STREQ(m.setup.headerText, "SCORVEX for WINDOWS V7 or later"); }},
        {"a rhythm note above 127", [](SetupBytes& s) { s.b[D + 118 + 16 * 5 + 14] = 200; }, kSetupFileSize,
         [](const Model& m) { EXPECT_EQ(m.setup.rhythmNames[5].note, 51); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InTempDir here;
        SetupBytes s;
        c.change(s);
        s.write(kSetupFileName, c.size);
        Model m;
        // Even a partly taken file returns 0.
        EXPECT_EQ(m.LoadSetupFile(), 0);
        c.check(m);
    }
}

TEST(TonepadSetup, OnlyAPlainFileInTheCurrentFolderIsRead)
{
    {
        // A setup file elsewhere (say, beside the library) is not found.
        InTempDir here;
        // The file placed in a subfolder is not searched for.
        ASSERT_EQ(::mkdir("lib", 0755), 0);
        SetupBytes().write(std::string("lib/") + kSetupFileName);
        Model m;
        EXPECT_EQ(m.LoadSetupFile(), 0);
        ExpectBuiltinDefaults(m);
    }
    {
        // A folder or a pipe of that name gives the defaults and never waits.
        InTempDir here;
        ASSERT_EQ(::mkdir(kSetupFileName, 0755), 0);
        Model m;
        EXPECT_EQ(m.LoadSetupFile(), 0);
        ExpectBuiltinDefaults(m);
    }
    {
        InTempDir here;
        // Opening a FIFO for reading would block with no writer, so this expects the loader to
        // give defaults without waiting on it.
        ASSERT_EQ(::mkfifo(kSetupFileName, 0644), 0);
        Model m;
        EXPECT_EQ(m.LoadSetupFile(), 0);
        ExpectBuiltinDefaults(m);
    }
}
