// Helpers of the settings-text tests: CP932 texts written in UTF-8, and a
// song shaped as the first notation step leaves it just before the text is
// read (header read, tracks made with their rows, a 4/4 metre and C major,
// the first track's notes read).
#pragma once

#include "engine/miditext.h"
#include "engine/textread.h"
#include "enginefixture.h"
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace texttest {

using enginetest::J;

struct SongShape {
    int tracks = 3;
    bool firstHasNotes = false;
    int division = 480;  // the file's
    int format = 1;
};

// The header chunk of a Standard MIDI File.
inline std::vector<uint8_t> HeaderImage(const SongShape& s)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(s.format), 0, static_cast<uint8_t>(s.tracks),
            static_cast<uint8_t>(s.division >> 8), static_cast<uint8_t>(s.division & 0xFF)};
}

// Fills the engine's (allocated) Song as the first notation step leaves it
// before the text is read.
inline void ShapeSong(SVX_ENGN* e, const SongShape& s)
{
    Song* song = e->system->song;
    song->division = s.division % 3 ? s.division * 3 : s.division;
    song->format = static_cast<uint16_t>(s.format);
    AllocTracks(e, s.tracks);
    int k = 0;
    for (Track* t = e->system->tracks; t; t = t->next, ++k)
        t->dan_no = static_cast<int8_t>(k);
    SizeDanTable(e, s.tracks);
    AddMeter(e, enginetest::MeterAt(0, 4, 4));
    AddKey(e, enginetest::KeyAt(0, 7));
    if (s.firstHasNotes)
        enginetest::AppendNote(*e, GetTrack(e, 0), 0, song->division, 60);
}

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
