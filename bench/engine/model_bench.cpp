// Building and freeing the notation model of a long song in memory (no file
// is read): every measure, its chord names and lyrics, and the notes come
// from the engine object's pool, and a layout is built and freed again at
// every pass of the reduction loop. And walking the measures of such a
// model in order (tick and alias of each), as the layout steps do.
#include "engine/model/model.h"
#include "engine/svx.h"

#include <benchmark/benchmark.h>

namespace {

// A song of `measures` 4/4 measures with a chord name and a lyric in each,
// and 16 tracks of eighth notes.
void BuildSong(SVX_ENGN& engine, int measures)
{
    AllocSystem(&engine);
    Song* song = engine.system->song;
    song->division = 480;
    Meter m{};
    m.numerator = 4;
    m.denominator = 4;
    AddMeter(&engine, m);
    EnsureMeasures(&engine, measures);
    for (int i = 0; i < measures; ++i) {
        AddChordText(&engine, 0, i, "Cm7", -1);
        AddLyricText(&engine, 1, i, "la", -1);
    }
    AllocTracks(&engine, 16);
    for (int t = 0; t < 16; ++t) {
        Track* track = GetTrack(&engine, t);
        Note** tail = &track->notes;
        for (int i = 0; i < measures * 8; ++i) {
            Note* n = MIDI_AllocNote(&engine);
            n->tick = i * 240;
            n->len = 240;
            *tail = n;
            tail = &n->next;
        }
    }
}

void BM_BuildAndFreeSong(benchmark::State& state)
{
    const int measures = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    for (auto _ : state) {
        BuildSong(engine, measures);
        FreeSong(&engine);
    }
    state.SetItemsProcessed(state.iterations() * measures);
}
BENCHMARK(BM_BuildAndFreeSong)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// Walking the measures in order, as the layout steps do.
void BM_WalkMeasures(benchmark::State& state)
{
    const int measures = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    BuildSong(engine, measures);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < measures; ++i)
            sum += MeasureToTick(&engine, i) + GetMeasure(&engine, i)->alias;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * measures);
}
BENCHMARK(BM_WalkMeasures)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
