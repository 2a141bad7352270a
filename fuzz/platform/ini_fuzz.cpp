// Feeds arbitrary bytes to the INI reader and writer: reading every section
// and key, changing one, and writing the text must never crash, and what is
// written must read back to the same values.
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    platform::IniFile ini;
    ini.parse(text);
    for (const std::string& s : ini.sections())
        for (const std::string& k : ini.keys(s)) {
            ini.getString(s, k, "");
            ini.getInt(s, k, 0);
        }
    const auto sections = ini.sections();
    if (!sections.empty()) {
        const std::string& s = sections.front();
        ini.set(s, "fuzzkey", "value");
        ini.removeKey(s, "fuzzkey");
        ini.set(s, "fuzzkey2", "v2");
    }
    std::string written = ini.text();
    platform::IniFile again;
    again.parse(written);
    if (again.text() != written)
        std::abort(); // a written file must read back unchanged
    return 0;
}
