// The setup file "ZK48DEF.def" and the built-in defaults: four output ports,
// eight devices and the block of song and editor defaults (`SetupDefaults`)
// that "SONG CLEAR", the main screen and the editors start from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonepad {

// One instrument of a rhythm track: 14 blank-padded characters (no NUL),
// note number and the gate a hit of it gets.
struct RhythmName {
    char name[14];
    uint8_t note;
    uint8_t gate;
};
static_assert(sizeof(RhythmName) == 16);

// A user exclusive: 23 blank-padded name characters, 24 data bytes (a body
// with placeholders, padded with F7) and an F7 that is always there.
struct UserExclusive {
    char name[23];
    uint8_t data[24];
    uint8_t end; // always F7
};
static_assert(sizeof(UserExclusive) == 48);

// A step/gate pair of the note-length presets (F1-F10), at time base 480.
struct NoteLength {
    int32_t step;
    int32_t gate;
};

struct SetupDefaults {
    static constexpr size_t kSize = 2966; // bytes of the block in the file

    char headerText[32];           // text of a cleared song, NUL-terminated
    char secondText[64];           // 62 blanks and two NULs
    uint8_t busBlock[16];          // CH. MODE per MIDI channel
    RhythmName rhythmNames[128];
    UserExclusive userExclusives[8];
    int16_t key;                   // sharps, negative = flats
    uint16_t minor;
    uint16_t metreNumerator;
    uint16_t metreDenominator;
    int32_t staffOptions[13];
    int32_t eraseFilter[17];       // key range (high, low), then switches
    int32_t spareFilter[17];       // copied at start, read by nothing else
    uint8_t spareOnes[16];         // copied at start, read by nothing else
    NoteLength noteLengths[10];
    int32_t playOptions[10];       // word 0 and 6 playback, word 2 Shift-rest
    int32_t playFilter[6];
    int32_t spareWords[6];         // copied at start, read by nothing else
    int32_t toneBrowser;
    uint16_t timeBase;
    uint16_t midiThru;             // 0 OFF, 1 ON, 2 REC
    uint16_t syncMode;             // 0 INT
    uint16_t tempo;
};

// A metre the editor's arithmetic can carry: numerator 1-255, denominator a
// power of two from 1 to 64.
bool MetreIsValid(uint32_t numerator, uint32_t denominator);

// The built-in block.
const SetupDefaults& BuiltinSetupDefaults();

// Output port A-D.
struct PortRecord {
    uint32_t inputFlag = 0;   // never set by the setup file
    uint32_t portValue = 24;
    char longLabel[4] = {};   // " A " and NUL
    char shortLabel[2] = {};  // "A" and NUL
    int32_t deviceIndex = -1; // -1 = none
};

struct DeviceRecord {
    uint32_t type = 0; // 0 = none
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    int32_t setting = -1;
    uint32_t word4 = 0;
    uint32_t word5 = 0;
    char name[32] = {}; // 31 characters and NUL
    uint8_t twoBytes[2] = {};
    uint16_t words[4] = {};
    uint8_t spare[28] = {};
    uint32_t ioAddress = 0x3F8;
    uint32_t irq = 4;
    uint8_t further[20] = {};
};

struct SetupFile {
    std::array<PortRecord, 4> ports;
    std::array<DeviceRecord, 8> devices;
    SetupDefaults defaults;
};

// The name of the setup file, looked for in the current folder only.
inline constexpr const char* kSetupFileName = "ZK48DEF.def";
constexpr size_t kSetupFileSize = 608 + SetupDefaults::kSize; // 3574

// The ports, devices and defaults when no setup file is used: port p uses
// device p; devices 0-2 are the three serial devices, 3-7 none.
SetupFile DefaultSetup();

// Reads a setup file (opened read-only). A file that does not start as a
// setup file (port count other than 4, device count other than 8) is
// ignored whole. Otherwise every port, device and defaults field that lies
// wholly inside the file and holds a sensible value is taken, and each other
// one keeps its default. Returns 1 when the whole file was present and valid,
// else 0 (the defaults then fill what the file could not give). Shows nothing.
int ReadSetupFile(const char* path, SetupFile& out);

// The same on bytes in memory (`size` may be short of a whole file).
int ParseSetupFile(const uint8_t* data, size_t size, SetupFile& out);

} // namespace tonepad
