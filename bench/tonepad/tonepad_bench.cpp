// The song model under load, on a full track of 29250 events built in
// memory: the recalculation of the whole track (links, ties, length), an
// insertion and a deletion at its front (every event moves), and filling
// the track anew.
#include <benchmark/benchmark.h>

#include "tonepad/model/model.h"

using namespace tonepad;

namespace {

// A full track: measures of 15 notes and a measure end, every eighth measure
// a same-measure reference, one repeat around the first half.
TrackRecord* FullTrack(Model& m)
{
    m.ClearSong(1);
    TrackRecord* t = m.TrackByIndex(0);
    for (int32_t i = 0; i < kMaxTrackEvents; ++i) {
        SeqEvent* e = m.EventAt(t, i);
        if (i == 0) {
            e->setKind(0xF9);
        } else if (i == kMaxTrackEvents / 2) {
            e->setKind(0xF8);
            e->setStep(2);
        } else if (i % 16 == 15) {
            e->setKind(0xFD);
        } else if (i % 128 == 64) {
            e->setKind(0xFC);
            e->setWide(2);
            e->setLink(-1);
        } else {
            e->setKind(static_cast<uint8_t>(48 + i % 24));
            e->setStep(120);
            e->setGate(static_cast<uint16_t>(i % 3 == 0 ? 240 : 100));
            e->setVelocity(100);
        }
    }
    return t;
}

void BM_RecalcFullTrack(benchmark::State& state)
{
    Model m;
    TrackRecord* t = FullTrack(m);
    for (auto _ : state) {
        m.RecalcTrack(t);
        benchmark::DoNotOptimize(t->length);
    }
}
BENCHMARK(BM_RecalcFullTrack)->Unit(benchmark::kMillisecond);

void BM_InsertAndDeleteAtFront(benchmark::State& state)
{
    Model m;
    TrackRecord* t = FullTrack(m);
    m.DeleteEvents(t, 0, 1);
    for (auto _ : state) {
        m.InsertEvents(t, 0, 1);
        m.DeleteEvents(t, 0, 1);
    }
}
BENCHMARK(BM_InsertAndDeleteAtFront)->Unit(benchmark::kMicrosecond);

void BM_FillFullTrack(benchmark::State& state)
{
    Model m;
    m.pool.InitBlockPool();
    for (auto _ : state) {
        TrackRecord* t = FullTrack(m);
        benchmark::DoNotOptimize(t->eventCount);
    }
}
BENCHMARK(BM_FillFullTrack)->Unit(benchmark::kMillisecond);

} // namespace
