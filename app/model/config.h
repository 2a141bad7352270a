// The configuration store of the main window: read and write an integer or
// a text by section and key, over one store chosen once at start-up from a
// path.
//
// An absolute path names the INI file itself (scorvexw.ini, where section
// "Scorvex" lives). Any other path names a key of the registry stand-in,
// whose section "common" holds the folder values "WorkDir", "SrcDir" and
// "IniDir"; the INI file is then "k7k.ini" in the folder "IniDir" names
// ("WorkDir" when that is empty). A few sections always go to the INI file
// (a path used as a section name, "Special", "SpecialList", "Scorvex",
// "WaveSyncEnv"); every other section goes to the registry stand-in.
//
// Path values of some keys (Item<n> of "Special" and "SpecialList",
// "LeftFile", "RightFile") are stored relative to the working or source
// folder and handed to the program absolute.
//
// Section and key names and text values are CP932 bytes; paths are native.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace config {

// What stands in for the registry key. There is no registry here: the
// standard one reads every value as missing and keeps no writes.
class Registry {
public:
    virtual ~Registry() = default;
    // The value of `name` in subkey `section` of the key `keyPath`.
    virtual std::optional<std::string> Read(const std::string& keyPath, const std::string& section,
                                            const std::string& name);
    // False when the value could not be written.
    virtual bool Write(const std::string& keyPath, const std::string& section, const std::string& name,
                       const std::string& value);
};

// Installs the registry stand-in (null: the standard one). For tests.
void SetRegistry(std::shared_ptr<Registry> registry);

// Chooses the store. Always true.
bool ConfigSetSource(const std::string& path);
// Whether calls for `section` go to the INI file.
bool ConfigInIni(const std::string& section);
// Rewrites the section name (folder prefixes and brackets removed) and, for
// the path keys, the value (absolute values made relative to their folder,
// relative ones made absolute).
void ConfigExpandPath(std::string& section, const std::string& key, std::string& value);

// A missing file, section or key gives the default; so does a stored
// integer that is not a whole decimal number in the range of int.
int ConfigReadInteger(const std::string& section, const std::string& key, int def);
std::string ConfigReadString(const std::string& section, const std::string& key, const std::string& def);
// False when the value could not be written (the INI file on disk then
// stays as it was; LastWriteError tells why).
bool ConfigWriteInteger(const std::string& section, const std::string& key, int value);
bool ConfigWriteString(const std::string& section, const std::string& key, const std::string& value);
const std::string& LastWriteError();

// The store in use: the INI file path (empty: none), the registry key path,
// and the two folders (each empty or ending with a separator).
struct Source {
    std::string iniPath;
    std::string registryKey;
    std::string workDir;
    std::string srcDir;
};
const Source& CurrentSource();
// Forgets the store (as at program start). For tests.
void ResetSource();

} // namespace config
