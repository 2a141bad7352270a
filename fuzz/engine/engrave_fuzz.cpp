// Feeds arbitrary bytes to the whole engraving: the first two bytes give the
// length of a settings text that follows them, the rest is the song image.
// The song is loaded with that text (with the text the engine makes when it
// is empty), laid out on an A4 page at 360 dpi and its first pages drawn.
// Nothing may crash, hang or write outside its tables, whatever both hold.
#include "engine/svx.h"
#include "fuzz/engine/pageengine.h"
#include "platform/msgbox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A settings folder of the fuzzer's own: the user's is neither read nor
    // written. It goes at exit.
    static char home[] = "/tmp/svx-engrave-fuzz-XXXXXX";
    if (mkdtemp(home)) {
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static platform::ScriptedMessages quiet;
    quiet.clear();
    const size_t textLength = std::min<size_t>(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
    const std::string text(reinterpret_cast<const char*>(data + 2), textLength);
    const std::vector<uint8_t> image(data + 2 + textLength, data + size);
    if (image.empty())
        return 0;

    fuzzengine::PageEngine e;
    const char* loaded = e.load(image, text.empty() ? nullptr : text.c_str());
    if (!loaded)
        return 0;
    const std::string current = loaded;
    const int pages = e.engine.CalcPage(&e.dc, &e.settings, current.c_str());
    for (int page = 1; page <= std::min(pages, 4); ++page) {
        e.dc.clear();
        e.engine.PrintPage(&e.dc, page, 0, 0);
    }
    return 0;
}
