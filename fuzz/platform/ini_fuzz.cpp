// Feeds arbitrary bytes to the INI reader and writer: every section and key
// is read, a key is set, removed and set again in the first section, and the
// text is written and read back. What is read back must hold the values read
// before (and the one set); reading and writing must never crash.
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Value {
    std::string section, key;
    std::optional<std::string> text;
    int number;
};

// Every key of every section, with the value a program would read.
std::vector<Value> ReadAll(const platform::IniFile& ini)
{
    std::vector<Value> out;
    for (const std::string& s : ini.sections())
        for (const std::string& k : ini.keys(s))
            out.push_back({s, k, ini.get(s, k), ini.getInt(s, k, -12345)});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::IniFile ini;
    ini.parse(text);
    const std::vector<Value> before = ReadAll(ini);
    for (const Value& v : before)
        Check(v.text.has_value()); // a key the listing names can be read

    const auto sections = ini.sections();
    std::string first;
    bool touched = false;
    if (!sections.empty()) {
        first = sections.front();
        // Keys of these names may already be there (in any letter case):
        // then their values change, and they are left out below.
        ini.set(first, "fuzzkey", "value");
        Check(ini.get(first, "fuzzkey") == std::optional<std::string>("value"));
        ini.removeKey(first, "fuzzkey");
        ini.set(first, "fuzzkey2", "v2");
        Check(ini.get(first, "fuzzkey2") == std::optional<std::string>("v2"));
        touched = true;
    }

    platform::IniFile again;
    again.parse(ini.text());
    for (const Value& v : before) {
        if (touched && platform::ProfileNameEquals(v.section, first) &&
            (platform::ProfileNameEquals(v.key, "fuzzkey") || platform::ProfileNameEquals(v.key, "fuzzkey2")))
            continue;
        Check(again.get(v.section, v.key) == v.text);
        Check(again.getInt(v.section, v.key, -12345) == v.number);
    }
    if (touched)
        Check(again.get(first, "fuzzkey2") == std::optional<std::string>("v2"));
    return 0;
}
