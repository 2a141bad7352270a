// Helpers of the settings-text tests: CP932 texts written in UTF-8, and a
// song shaped as the first notation step leaves it just before the text is
// read (tools/engine/textsong.h).
#pragma once

#include "engine/model/miditext.h"
#include "engine/read/textread.h"
#include "enginefixture.h"
#include "platform/cp932.h"
#include "tools/engine/textsong.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace texttest {

using enginetest::J;

using textsong::HeaderImage;
using textsong::ShapeSong;
using textsong::SongShape;

// Puts a stand-in for the notation steps into the engine's stage table, as
// NMidiText::ReadMidiText needs them: the song is shaped and the text read
// without lyric merging.
inline void InstallSeedingSteps(SVX_ENGN& engine, const SongShape& shape, int* calls = nullptr)
{
    engine.image = HeaderImage(shape);
    engine.stages.nmain = [shape, calls](SVX_ENGN* e) {
        EXPECT_TRUE(e->GetMidiText()->IsReadingLists());
        if (calls)
            ++*calls;
        ShapeSong(e, shape);
        read_miditext(e, 0);
        return 0;
    };
}

// An engine with a text model and a song being built, for the reader.
class ReaderEngine {
public:
    explicit ReaderEngine(const SongShape& shape = {})
    {
        model = new NMidiText(&engine);
        engine.SetMidiText(model);
        engine.image = HeaderImage(shape);
        enginetest::MakeSong(engine, shape.division);
        ShapeSong(&engine, shape);
    }

    // Reads a text given in UTF-8.
    int read(std::string_view utf8, int merge = 0) { return readBytes(J(utf8), merge); }
    int readBytes(const std::string& cp932, int merge = 0)
    {
        model->ReplaceMidiText(cp932.c_str());
        return read_miditext(&engine, merge);
    }

    Song* song() { return engine.system->song; }
    Track* track(int i) { return GetTrack(&engine, i); }
    // Measure i, or null when the list is shorter.
    Measure* measure(int i) { return i < GetMeasureCount(&engine) ? GetMeasure(&engine, i) : nullptr; }

    NScorvexFilenames engine;
    NMidiText* model = nullptr;
};

} // namespace texttest
