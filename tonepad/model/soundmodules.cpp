/*
 * Loads the sound-module list and answers two lookups from it. ReadModuleBankSelect merges a
 * module's own MSB and LSB into the values in force. LoadBankNames finds the module's bank file
 * and reads one bank's name and 128 tone names. Bank files open lazily through bankFile and stay
 * cached by bare name as long as the list lives.
 */
#include "tonepad/model/soundmodules.h"

#include <cctype>
#include <cstdlib>

#include "platform/cp932.h"
#include "platform/folders.h"

namespace tonepad {

namespace {

// Key("ModuleFile", 2) gives "ModuleFile2".
std::string Key(const char* name, int n) { return name + std::to_string(n); }

// Only a value starting with a digit counts, so "-1", " 5" or an empty value leave the byte as it
// was.
bool StartsWithDigit(const std::string& v) { return !v.empty() && std::isdigit(static_cast<unsigned char>(v[0])); }

// The file name part of a name from the list: no folder, no way out of it.
std::string BareFileName(const std::string& name)
{
    // Both separators are cut: "banks\\gs.ini" and "../gs.ini" both give "gs.ini".
    const size_t cut = name.find_last_of("/\\");
    std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
    // One return of `bare`, so that it is built in place: moving it out
    // makes GCC 12 warn of an overlapping copy (-Wrestrict).
    if (bare == "." || bare == "..")
        bare.clear();
    return bare;
}

} // namespace

SoundModuleList::SoundModuleList(std::string path)
{
    const size_t slash = path.rfind('/');
    // Cut at the last '/' only; without one, bank files are looked for in ".".
    folder_ = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (platform::FileExists(path)) {
        list_.setPath(path);
        exists_ = list_.load();
    }
}

int SoundModuleList::ReadModuleBankSelect(const std::string& section, int module, int& msb, int& lsb) const
{
    if (msb < 0)
        msb = 0;
    if (lsb < 0)
        lsb = 0;
    if (!exists_ || !list_.get(section, Key("Module", module)))
        return 0;
    // The values in force are kept because the result is one of them, not the module's override.
    // Example: msb 5, lsb 2, ModuleMSB=80 gives msb 80, lsb 2 and result 2; without ModuleMSB the
    // result is 5. The mask turns 200 into 72.
    const int inForceMsb = msb, inForceLsb = lsb;
    bool fixedMsb = false;
    if (auto v = list_.get(section, Key("ModuleMSB", module)); v && StartsWithDigit(*v)) {
        msb = std::atoi(v->c_str()) & 0x7F;
        fixedMsb = true;
    }
    if (auto v = list_.get(section, Key("ModuleLSB", module)); v && StartsWithDigit(*v))
        lsb = std::atoi(v->c_str()) & 0x7F;
    return fixedMsb ? inForceLsb : inForceMsb;
}

const platform::IniFile* SoundModuleList::bankFile(const std::string& name) const
{
    const std::string bare = BareFileName(name);
    if (bare.empty())
        return nullptr;
    auto it = bankFiles_.find(bare);
    if (it == bankFiles_.end()) {
        const std::string path = platform::JoinPath(folder_, bare);
        std::unique_ptr<platform::IniFile> file;
        if (platform::FileExists(path)) {
            file = std::make_unique<platform::IniFile>();
            file->setPath(path);
            if (!file->load())
                file.reset();
        }
        // A missing or unloadable file is cached as null too, so it is not looked for again.
        it = bankFiles_.emplace(bare, std::move(file)).first;
    }
    return it->second.get();
}

bool SoundModuleList::LoadBankNames(const std::string& section, int module, int& bank, int direction,
                                    BankNames& out) const
{
    if (!exists_)
        return false;
    const auto moduleName = list_.get(section, Key("Module", module));
    const auto fileName = list_.get(section, Key("ModuleFile", module));
    if (!moduleName || !fileName)
        return false;
    const platform::IniFile* file = bankFile(*fileName);
    if (!file)
        return false;
    const int step = direction < 0 ? -1 : 1;
    // A start outside 0-127 runs no step and returns false; bank changes only on a hit.
    for (int b = bank; b >= 0 && b <= 127; b += step) {
        const auto bankName = file->get(*moduleName, Key("Bank", b));
        if (!bankName)
            continue;
        bank = b;
        out.moduleLine = platform::Cp932Cut(*bankName, kModuleLineBytes);
        for (int n = 0; n < 128; ++n)
            out.tones[static_cast<size_t>(n)] =
                platform::Cp932Cut(file->getString(*bankName, Key("Name", n), ""), kToneNameBytes);
        return true;
    }
    return false;
}

} // namespace tonepad
