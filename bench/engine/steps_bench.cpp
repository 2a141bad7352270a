// The notation steps on a long song (16 tracks, 100 or 1000 measures): the
// whole of them from the file image in memory (reading, quantizing, ties,
// voices, beats), and, on a song shaped before the timing, the preparation
// of every measure of every track for the layout. Both grow with the song's
// length, not with its square. A song not read whole ends the benchmark with
// an error.
#include "engine/model/model.h"
#include "engine/notation/notevalues.h"
#include "engine/notation/steps.h"
#include "engine/svx.h"
#include "platform/msgbox.h"
#include "smfbuild.h"

#include <benchmark/benchmark.h>

namespace {

// 16 tracks of `measures` 4/4 measures: syncopated notes that cross the
// beats, triads, gaps for rests, and a drum track with two voices.
smfbuild::Bytes LongSong(int measures)
{
    std::vector<smfbuild::Track> tracks(17);
    tracks[0].tempoBpm(0, 120).meter(0, 4, 4).key(0, 2, false);
    for (int t = 1; t <= 16; ++t) {
        smfbuild::Track& tr = tracks[static_cast<size_t>(t)];
        tr.name("Part");
        const int channel = (t - 1) == 9 ? 9 : t - 1;
        for (int m = 0; m < measures; ++m) {
            const uint32_t bar = static_cast<uint32_t>(m) * 1920;
            if (channel == 9) {
                for (int i = 0; i < 8; ++i)
                    tr.note(bar + i * 240, channel, i % 2 ? 42 : 36, 90, 120);
            } else if (t % 3 == 0) {
                for (int k : {0, 4, 7})
                    tr.note(bar, channel, 48 + t + k, 90, 1440);
            } else {
                tr.note(bar, channel, 60 + t, 90, 240)
                    .note(bar + 240, channel, 62 + t, 90, 480)
                    .note(bar + 720, channel, 64 + t, 90, 600)
                    .note(bar + 1440, channel, 65 + t, 90, 240);
            }
        }
    }
    return smfbuild::File(1, 480, tracks);
}

// Reads the song and runs the notation steps on it. False when the song was
// not read or lost measures (a failed read is not a fast one).
bool Shape(NScorvexFilenames& engine, int measures)
{
    if (!AllocSystem(&engine))
        return false;
    engine.system->song->settings = DefaultPrintSettings();
    return nmain(&engine) >= 0 && GetMeasureCount(&engine) >= measures;
}

void BM_Steps(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const int measures = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    engine.image = LongSong(measures);
    for (auto _ : state) {
        if (!Shape(engine, measures)) {
            state.SkipWithError("the song was not read and shaped whole");
            break;
        }
        FreeSong(&engine);
    }
    state.SetItemsProcessed(state.iterations() * measures);
}
BENCHMARK(BM_Steps)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PrepareMeasures(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const int measures = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    engine.image = LongSong(measures);
    for (auto _ : state) {
        state.PauseTiming();
        if (!Shape(engine, measures)) {
            state.SkipWithError("the song was not read and shaped whole");
            break;
        }
        state.ResumeTiming();
        for (Track* t = engine.system->tracks; t; t = t->next)
            if (t->dan_no >= 0)
                PrepareMeasures(&engine, 0, GetMeasureCount(&engine) - 1, t);
        state.PauseTiming();
        FreeSong(&engine);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * measures);
}
BENCHMARK(BM_PrepareMeasures)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// `notes` note-ons one tick apart on one channel and not one note-off
// (format 1, one track). Written by hand: smfbuild pairs every note-on with
// its note-off.
smfbuild::Bytes HangingNotes(int notes)
{
    smfbuild::Bytes track;
    for (int i = 0; i < notes; ++i) {
        track.push_back(i == 0 ? 0 : 1);
        track.push_back(0x90);
        track.push_back(static_cast<uint8_t>(36 + i % 48));
        track.push_back(100);
    }
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00})
        track.push_back(b);
    smfbuild::Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const uint32_t size = static_cast<uint32_t>(track.size());
    for (int s = 24; s >= 0; s -= 8)
        file.push_back(static_cast<uint8_t>(size >> s));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void BM_StepsHanging(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const int notes = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    engine.image = HangingNotes(notes);
    for (auto _ : state) {
        if (!Shape(engine, 1)) {
            state.SkipWithError("the song was not read and shaped whole");
            break;
        }
        FreeSong(&engine);
    }
    state.SetItemsProcessed(state.iterations() * notes);
}
BENCHMARK(BM_StepsHanging)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

// One chord of `notes` notes on `channel` (9: the drum channel, 0 a pitched
// one), all at tick 0 and held a dotted half, the keys cycling through the
// drum keys (on a pitched channel all but the last note of each key end
// where they start: grace notes of one chord).
smfbuild::Bytes OneChord(int notes, int channel)
{
    smfbuild::Track track;
    for (int i = 0; i < notes; ++i)
        track.note(0, channel, 35 + i % 47, 100, 1440);
    return smfbuild::File(0, 480, {track});
}

// The steps and then the preparation of the chord's measures for the
// layout (cut at the values, rests, ties merged) of every staff.
void BM_StepsChord(benchmark::State& state)
{
    platform::ScriptedMessages quiet;
    const int notes = static_cast<int>(state.range(0));
    NScorvexFilenames engine;
    engine.image = OneChord(notes, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        if (!Shape(engine, 1)) {
            state.SkipWithError("the song was not read and shaped whole");
            break;
        }
        for (Track* t = engine.system->tracks; t; t = t->next)
            if (t->dan_no >= 0)
                PrepareMeasures(&engine, 0, GetMeasureCount(&engine) - 1, t);
        FreeSong(&engine);
    }
    state.SetItemsProcessed(state.iterations() * notes);
}
BENCHMARK(BM_StepsChord)
    ->ArgNames({"notes", "channel"})
    ->Args({2500, 9})
    ->Args({10000, 9})
    ->Args({20000, 9})
    ->Args({40000, 9})
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({80000, 0})
    ->Unit(benchmark::kMillisecond);
