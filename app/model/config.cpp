#include "app/model/config.h"

#include "platform/folders.h"
#include "platform/profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace config {

namespace {

struct State {
    Source source;
    std::shared_ptr<Registry> registry;
    std::string lastError;
};

State& state()
{
    static State s;
    return s;
}

Registry& registry()
{
    State& s = state();
    if (!s.registry)
        s.registry = std::make_shared<Registry>();
    return *s.registry;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A folder value as the rewriting uses it: empty, or ending with a
// separator, so that a prefix test never takes "/a" for a part of "/ab/x".
std::string asFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string withoutBrackets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '[' && c != ']')
            out += c;
    return out;
}

// A path used as a section name.
bool isPathSection(const std::string& section)
{
    return section.size() > 1 && platform::IsAbsolutePath(section);
}

// An absolute value loses a leading folder; any other gets the folder put
// in front of it.
void relativeToFolder(std::string& value, const std::string& folder)
{
    if (platform::IsAbsolutePath(value)) {
        if (!folder.empty() && startsWith(value, folder))
            value.erase(0, folder.size());
    } else {
        value = folder + value;
    }
}

bool isItemKey(const std::string& key)
{
    return key != "Items" && startsWith(key, "Item");
}

// A whole decimal number in the range of int (blanks around it allowed).
std::optional<int> parseDecimal(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return std::nullopt;
    std::string t = text.substr(b, e - b + 1);
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i >= t.size())
        return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return std::nullopt;
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

// The section as the INI file files it (the value is not used).
std::string iniSection(const std::string& section, const std::string& key)
{
    std::string s = section;
    std::string unused;
    ConfigExpandPath(s, key, unused);
    return s;
}

// Sets the value and writes the file; a value the file cannot hold as it
// is (see IniFile::set) is not written at all.
bool setAndSave(platform::IniFile& ini, const std::string& section, const std::string& key, const std::string& value)
{
    if (!ini.set(section, key, value)) {
        state().lastError = "[" + section + "] " + key + ": a line break or another control character cannot be stored";
        return false;
    }
    if (ini.saveIfChanged())
        return true;
    state().lastError = ini.lastError().empty() ? "cannot write " + ini.path() : ini.lastError();
    return false;
}

} // namespace

std::optional<std::string> Registry::Read(const std::string&, const std::string&, const std::string&)
{
    return std::nullopt;
}

bool Registry::Write(const std::string&, const std::string&, const std::string&, const std::string&)
{
    return true;
}

void SetRegistry(std::shared_ptr<Registry> r)
{
    state().registry = std::move(r);
}

bool ConfigSetSource(const std::string& path)
{
    Source& src = state().source;
    src = Source{};
    if (path.size() > 1 && platform::IsAbsolutePath(path)) {
        src.iniPath = path;
        return true;
    }
    src.registryKey = path;
    // The INI file path is still empty: these reads go to the registry.
    src.workDir = asFolder(ConfigReadString("common", "WorkDir", ""));
    src.srcDir = asFolder(ConfigReadString("common", "SrcDir", ""));
    std::string iniDir = asFolder(ConfigReadString("common", "IniDir", ""));
    if (iniDir.empty())
        iniDir = src.workDir;
    // A bare "k7k.ini" would land wherever the program happens to run: with
    // no absolute folder there is no INI file.
    if (platform::IsAbsolutePath(iniDir))
        src.iniPath = iniDir + "k7k.ini";
    return true;
}

bool ConfigInIni(const std::string& section)
{
    const Source& src = state().source;
    if (src.iniPath.empty())
        return false;
    std::string s = withoutBrackets(section);
    return isPathSection(section) || s == "Special" || s == "SpecialList" || s == "Scorvex" || s == "WaveSyncEnv";
}

void ConfigExpandPath(std::string& section, const std::string& key, std::string& value)
{
    const Source& src = state().source;
    if (src.iniPath.empty())
        return;
    if (!src.srcDir.empty() && startsWith(section, src.srcDir))
        section.erase(0, src.srcDir.size());
    else if (!src.workDir.empty() && startsWith(section, src.workDir))
        section.erase(0, src.workDir.size());
    if (section == "Special" && isItemKey(key))
        relativeToFolder(value, src.workDir);
    else if ((section == "SpecialList" && isItemKey(key)) || key == "LeftFile" || key == "RightFile")
        relativeToFolder(value, src.srcDir);
    section = withoutBrackets(section);
}

std::string ConfigReadString(const std::string& section, const std::string& key, const std::string& def)
{
    const Source& src = state().source;
    if (!ConfigInIni(section))
        return registry().Read(src.registryKey, section, key).value_or(def);
    platform::IniFile ini(src.iniPath);
    std::string s = section;
    std::string d = def;
    ConfigExpandPath(s, key, d);
    std::string result = ini.getString(s, key, d);
    std::string again = s;
    ConfigExpandPath(again, key, result);
    return result;
}

int ConfigReadInteger(const std::string& section, const std::string& key, int def)
{
    const Source& src = state().source;
    std::optional<std::string> text;
    if (ConfigInIni(section)) {
        platform::IniFile ini(src.iniPath);
        text = ini.get(iniSection(section, key), key);
    } else {
        text = registry().Read(src.registryKey, section, key);
    }
    if (!text || text->empty())
        return def;
    return parseDecimal(*text).value_or(def);
}

bool ConfigWriteInteger(const std::string& section, const std::string& key, int value)
{
    const Source& src = state().source;
    if (!ConfigInIni(section))
        return registry().Write(src.registryKey, section, key, std::to_string(value));
    platform::IniFile ini(src.iniPath);
    return setAndSave(ini, iniSection(section, key), key, std::to_string(value));
}

bool ConfigWriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const Source& src = state().source;
    if (!ConfigInIni(section))
        return registry().Write(src.registryKey, section, key, value);
    platform::IniFile ini(src.iniPath);
    std::string s = section;
    std::string v = value;
    ConfigExpandPath(s, key, v);
    return setAndSave(ini, s, key, v);
}

const std::string& LastWriteError()
{
    return state().lastError;
}

const Source& CurrentSource()
{
    return state().source;
}

void ResetSource()
{
    state().source = Source{};
}

} // namespace config
