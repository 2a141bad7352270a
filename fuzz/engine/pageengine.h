// The engine object as the engraving fuzz target drives it: its settings
// open, bound to an A4 page at 360 dpi that is recorded in memory (no
// window, no printer). The seed writer loads its songs the same way, so
// that the seeds hold the settings texts the target would make.
#pragma once

#include "engine/svx.h"
#include "platform/recdc.h"

#include <cstdint>
#include <vector>

namespace fuzzengine {

struct PageEngine {
    platform::RecordingDC dc{2976, 4209, 360, 360};
    NScorvexFilenames engine;
    PrintSettings settings{};

    PageEngine()
    {
        engine.OpenSettings(&settings);
        engine.SetDevice(&dc);
        engine.SetCanvas(&dc);
    }

    // Loads a song image with the settings text `text` (CP932), or with the
    // text the engine makes when it is null; the text in force, or null
    // when the song was not loaded.
    const char* load(const std::vector<uint8_t>& image, const char* text)
    {
        return engine.LoadFile("/nonexistent/song.mid", &settings, text, image.data(), static_cast<long>(image.size()));
    }
};

} // namespace fuzzengine
