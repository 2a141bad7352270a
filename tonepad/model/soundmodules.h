// The sound-module list of the tone browser: a private-profile file
// "ZK48DEF.INI" (code page 932 texts) that names the sound modules, their
// bank-select values and, in a bank file of each module, the names of its
// banks and of the 128 tones of each bank.
//
//   [SoundModule Section]            (RhythmModule Section: channel 10)
//   Module0=<module name>            also the bank file's section
//   ModuleMSB0=<n>  ModuleLSB0=<n>   the module's bank select, when a number
//   ModuleFile0=<bank file>          looked for beside the list only
//
//   bank file:  [<module name>]  Bank0=<bank name>  (also a section)
//               [<bank name>]    Name0=<tone name> ... Name127=...
//
// A missing list, module, file or key is no error: lookups find nothing and
// the names stay as they were. The bank file's name is taken without any
// folder, so that the list cannot make the editor read outside its folder.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "platform/profile.h"

namespace tonepad {

inline constexpr const char* kSoundModuleFileName = "ZK48DEF.INI";
inline constexpr const char* kSoundModuleSection = "SoundModule Section";
inline constexpr const char* kRhythmModuleSection = "RhythmModule Section";

// The field widths of the browser: the module line holds 31 bytes, a tone
// name 14 (cut at a character boundary).
inline constexpr size_t kModuleLineBytes = 31;
inline constexpr size_t kToneNameBytes = 14;

// What a loaded bank shows: its name (the module line) and its tone names.
struct BankNames {
    std::string moduleLine;
    std::array<std::string, 128> tones;
};

class SoundModuleList {
public:
    // Reads the list at `path` when it exists (a relative path is taken from
    // the current folder, as the setup file is).
    explicit SoundModuleList(std::string path);

    bool Exists() const { return exists_; }

    // The bank of `module` for the bank-select values in force (`msb`,
    // `lsb`; a negative one counts as 0). The module's own values replace
    // each of them that the list gives as a number; the bank is the value
    // the module leaves free (the MSB, or the LSB when the module fixes the
    // MSB). 0, with `msb` and `lsb` as they were after the first step, when
    // the list has no such module.
    int ReadModuleBankSelect(const std::string& section, int module, int& msb, int& lsb) const;

    // From `bank` on (direction +1 up to 127, -1 down to 0) the first bank
    // of `module` that its bank file names: `bank` becomes it and `out`
    // takes its name and tone names (each cut to its field). False, with
    // `bank` and `out` unchanged, when there is none.
    bool LoadBankNames(const std::string& section, int module, int& bank, int direction, BankNames& out) const;

private:
    const platform::IniFile* bankFile(const std::string& name) const;

    std::string folder_;
    platform::IniFile list_;
    bool exists_ = false;
    mutable std::map<std::string, std::unique_ptr<platform::IniFile>> bankFiles_;
};

} // namespace tonepad
