// Reading a long song with the engine's SMF reader (every track of an image
// in memory into the notation model, checked for every note), and shaping
// its notes (quantizing, beat lengths and spelling, timed without the read):
// appending in time order costs no search, and volume changes and pitch
// bends look only at the notes that still sound.
#include "engine/model/model.h"
#include "engine/model/notes.h"
#include "engine/notation/quant.h"
#include "engine/read/smfread.h"
#include "engine/notation/spell.h"
#include "engine/svx.h"
#include "platform/msgbox.h"
#include "smfbuild.h"

#include <benchmark/benchmark.h>

namespace {

// A format-1 song of 16 tracks with `measures` 4/4 measures of eighth notes,
// an expression change every 60 ticks and a pitch bend every beat.
smfbuild::Bytes LongSong(int measures)
{
    std::vector<smfbuild::Track> tracks(17);
    tracks[0].tempoBpm(0, 120).meter(0, 4, 4).key(0, 0, false);
    for (int t = 1; t <= 16; ++t) {
        smfbuild::Track& tr = tracks[static_cast<size_t>(t)];
        tr.name("Part");
        const int channel = (t - 1) == 9 ? 10 : t - 1;
        for (int i = 0; i < measures * 8; ++i)
            tr.note(static_cast<uint32_t>(i * 240), channel, 48 + (i * 5 + t) % 36, 90, 200);
        for (int tick = 0; tick < measures * 1920; tick += 60)
            tr.control(static_cast<uint32_t>(tick), channel, 11, 64 + (tick / 60) % 64);
        for (int tick = 0; tick < measures * 1920; tick += 480)
            tr.raw(static_cast<uint32_t>(tick + 100), {static_cast<uint8_t>(0xE0 | channel), 0, 0x40});
    }
    return smfbuild::File(1, 480, tracks);
}

// Reads every track of the song; false when a track failed or notes are
// missing (a failed read is not a fast one).
bool ReadSong(NScorvexFilenames& engine, int measures)
{
    if (!AllocSystem(&engine))
        return false;
    engine.system->song->settings = DefaultPrintSettings();
    if (read_midifile(&engine, 0) < 0)
        return false;
    for (int i = 1; i < GetSmfTrackCount(&engine); ++i)
        if (read_midifile(&engine, i) < 0)
            return false;
    long notes = 0;
    for (Track* t = engine.system->tracks; t; t = t->next)
        for (Note* n = t->notes; n; n = n->next)
            ++notes;
    return notes == static_cast<long>(measures) * 8 * 16;
}

void BM_ReadSong(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const int measures = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    engine.image = LongSong(measures);
    for (auto _ : state) {
        if (!ReadSong(engine, measures)) {
            state.SkipWithError("the song was not read whole");
            break;
        }
        FreeSong(&engine);
    }
    state.SetItemsProcessed(state.iterations() * measures * 8 * 16);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(engine.image.size()));
}
BENCHMARK(BM_ReadSong)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Quantizing, fitting and spelling every track of the song read.
void BM_ShapeSong(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const int measures = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    engine.image = LongSong(measures);
    for (auto _ : state) {
        state.PauseTiming();
        if (!ReadSong(engine, measures)) {
            state.SkipWithError("the song was not read whole");
            break;
        }
        EnsureMeasures(&engine, measures + 1);
        for (int i = 0; i <= measures; ++i) {
            Measure* m = GetMeasure(&engine, i);
            m->tick = MeasureToTick(&engine, i);
            m->meter = GetMeter(&engine, 0);
            m->key = GetKey(&engine, 0);
        }
        state.ResumeTiming();
        int index = 0;
        for (Track* t = engine.system->tracks; t; t = t->next, ++index) {
            SetCurrentTrack(&engine, index);
            int i = 0;
            for (Note* n = t->notes; n; n = n->next, ++i)
                QuantizeNote(&engine, i, n);
            FitBeatLengths(&engine, t);
            for (Note* n = t->notes; n; n = n->next)
                SpellNote(&engine, n);
        }
        state.PauseTiming();
        FreeSong(&engine);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * measures * 8 * 16);
}
BENCHMARK(BM_ShapeSong)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
