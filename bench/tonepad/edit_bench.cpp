// The edit operations on a full track of 29250 events: transpose, quantize
// and the undo that puts the whole track back.
#include <benchmark/benchmark.h>

#include "tonepad/edit/editsession.h"
#include "tonepad/model/model.h"

using namespace tonepad;
using namespace tonepad::edit;

namespace {

// A full track of measures of 15 notes a little off the grid (steps 110
// and 130) and a measure end, with a volume change every measure.
TrackRecord* FullTrack(Model& m)
{
    // ClearSong(1) leaves one track, and every slot up to kMaxTrackEvents is filled in a cycle of
    // 16: slot 0 of each cycle is a control event, slot 15 a measure end, and slots 1 to 14 notes.
    // For example, i = 16 is a control event with value 16, and i = 31 is a measure end.
    m.ClearSong(1);
    TrackRecord* t = m.TrackByIndex(0);
    for (int32_t i = 0; i < kMaxTrackEvents; ++i) {
        SeqEvent* e = m.EventAt(t, i);
        if (i % 16 == 15) {
            e->setKind(kKindMeasureEnd);
        } else if (i % 16 == 0) {
            e->setKind(kKindControl);
            e->setValue1(7);
            e->setValue2(static_cast<uint8_t>(i % 128));
        } else {
            e->setKind(static_cast<uint8_t>(48 + i % 24));
            // Odd slots get step 110 and even slots 130, so every measure holds notes just off a
            // 120 grid.
            e->setStep(i % 2 ? 110 : 130);
            e->setGate(100);
            e->setVelocity(static_cast<uint8_t>(40 + i % 80));
        }
    }
    // The track is recalculated once after filling, before any benchmark edits it.
    m.RecalcTrack(t);
    return t;
}

void BM_TransposeFullTrack(benchmark::State& state)
{
    Model m;
    TrackRecord* t = FullTrack(m);
    EditSession s(m);
    // The sign of the bias flips on every pass, so the notes move up one and back down one instead
    // of drifting in one direction over thousands of passes.
    int bias = 1;
    for (auto _ : state) {
        if (s.Transpose(t, 0, t->eventCount - 1, bias) != EditResult::kDone)
            state.SkipWithError("transpose failed");
        bias = -bias;
    }
}
BENCHMARK(BM_TransposeFullTrack)->Unit(benchmark::kMillisecond);

void BM_QuantizeFullTrack(benchmark::State& state)
{
    Model m;
    TrackRecord* t = FullTrack(m);
    EditSession s(m);
    for (auto _ : state) {
        if (s.Quantize(t, 0, t->eventCount - 1, 120, 100) != EditResult::kDone)
            state.SkipWithError("quantize failed");
        // The undo is not timed: it puts back the off-grid steps, so that every timed pass
        // quantizes the original track and not one already on the grid.
        state.PauseTiming();
        s.Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuantizeFullTrack)->Unit(benchmark::kMillisecond);

void BM_UndoQuantizeOfFullTrack(benchmark::State& state)
{
    Model m;
    TrackRecord* t = FullTrack(m);
    EditSession s(m);
    for (auto _ : state) {
        // Here the quantize is the untimed setup, and its result is not checked; only the undo is
        // measured.
        state.PauseTiming();
        s.Quantize(t, 0, t->eventCount - 1, 120, 100);
        state.ResumeTiming();
        if (s.Undo() != EditResult::kDone)
            state.SkipWithError("undo failed");
    }
}
BENCHMARK(BM_UndoQuantizeOfFullTrack)->Unit(benchmark::kMillisecond);

void BM_UndoTransposeOfFullTrack(benchmark::State& state)
{
    Model m;
    TrackRecord* t = FullTrack(m);
    EditSession s(m);
    for (auto _ : state) {
        state.PauseTiming();
        // The transpose by 5 is the untimed setup; only the undo is measured.
        s.Transpose(t, 0, t->eventCount - 1, 5);
        state.ResumeTiming();
        if (s.Undo() != EditResult::kDone)
            state.SkipWithError("undo failed");
    }
}
BENCHMARK(BM_UndoTransposeOfFullTrack)->Unit(benchmark::kMillisecond);

} // namespace
