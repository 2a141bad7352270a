// The settings text of a long song (200 to 4000 measures): writing it from
// the text model's lists into one text, and reading that text back (the
// notation steps run on a small song of nine tracks, then the lists are
// rebuilt from the text), as the engine reads it once per layout and once
// per rebuild of the lists. Each pass checks that the text was written, or
// read back to the song's last measure.
#include "engine/model/miditext.h"
#include "engine/svx.h"
#include "engine/read/textread.h"
#include "tools/engine/textsong.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// A model of `measures` measures with a chord name, a lyric and every
// fourth a marker on each of four staff rows, eight tracks, a key and a
// metre change every 16 measures and a repeat every 32.
void FillModel(NMidiText& m, int measures)
{
    *m.GetPrintSettings() = DefaultPrintSettings();
    m.SetRhythm(0, 4, 4);
    m.SetKey(0, 7, 0);
    for (int i = 16; i < measures; i += 16) {
        m.SetRhythm(i, (i / 16) % 2 ? 3 : 4, 4);
        m.SetKey(i, (i / 16) % 15, 0);
    }
    for (int t = 0; t < 9; ++t) {
        TextTrack* r = m.GetTrackSettings(t);
        std::strcpy(r->name, "Track");
        r->row = t / 2 + 1;
        r->clef = 'g';
    }
    for (int row = 1; row <= 4; ++row)
        for (int i = 0; i < measures; ++i) {
            m.SetChordName(row, i, "Cm7");
            m.SetWords(row, i, "la la la");
            if (i % 4 == 0)
                m.SetMarker(row, i, "A");
        }
    for (int i = 0; i < measures; ++i)
        m.GetMeasure(i);
    for (int i = 32; i + 8 < measures; i += 32)
        for (int k = 0; k < 4; ++k)
            m.GetMeasure(i + 4 + k)->source = i + k;
}

struct Engine {
    Engine()
    {
        model = new NMidiText(&engine);
        engine.SetMidiText(model);
        const textsong::SongShape shape{.tracks = 9};
        engine.image = textsong::HeaderImage(shape);
        engine.stages.nmain = [shape](SVX_ENGN* e) {
            textsong::ShapeSong(e, shape);
            read_miditext(e, 0);
            return 0;
        };
    }
    NScorvexFilenames engine;
    NMidiText* model;
};

void BM_WriteSettingsText(benchmark::State& state)
{
    Engine e;
    FillModel(*e.model, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        e.model->WriteMidiText(0);
        const char* text = e.model->GetText();
        if (!text || !std::strstr(text, "Cm7")) {
            state.SkipWithError("no text was written");
            break;
        }
    }
    const char* text = e.model->GetText();
    state.counters["bytes"] = text ? static_cast<double>(std::strlen(text)) : 0.0;
}
BENCHMARK(BM_WriteSettingsText)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ReadSettingsText(benchmark::State& state)
{
    Engine e;
    FillModel(*e.model, static_cast<int>(state.range(0)));
    e.model->WriteMidiText(0);
    PrintSettings ps = DefaultPrintSettings();
    const int last = static_cast<int>(state.range(0)) - 1;
    for (auto _ : state) {
        e.model->ReadMidiText(&ps);
        // The read must have rebuilt the lists to the end of the song: a
        // text that was not read is no fast read.
        const char* chord = e.model->GetChordName(4, last);
        const char* words = e.model->GetWords(1, last);
        if (!chord || std::strcmp(chord, "Cm7") != 0 || !words || std::strcmp(words, "la la la") != 0) {
            state.SkipWithError("the text was not read back into the lists");
            break;
        }
    }
}
BENCHMARK(BM_ReadSettingsText)->Arg(200)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
