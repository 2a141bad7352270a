// The Standard MIDI File tokenizer alone: every chunk and every event of a
// large file (16 tracks of notes, controller sweeps, bends, texts and
// exclusives, about 10 MB), as each reader walks it before it interprets.
#include "common/smftoken.h"
#include "smfbuild.h"

#include <benchmark/benchmark.h>

namespace {

// Builds a format-1 file at division 480 with a conductor track and 16 parts, one per channel.
// Each part has eight notes per measure, 240 ticks apart, and controller 11 every 60 ticks. It
// also has a pitch bend every quarter, plus a lyric and an exclusive at each measure start, every
// 1920 ticks. With 1000 measures a part holds 8000 notes and 32,000 controller events.
smfbuild::Bytes LargeFile(int measures)
{
    std::vector<smfbuild::Track> tracks(17);
    tracks[0].tempoBpm(0, 120).meter(0, 4, 4).key(0, 0, false);
    for (int t = 1; t <= 16; ++t) {
        smfbuild::Track& tr = tracks[static_cast<size_t>(t)];
        tr.name("Part");
        const int channel = t - 1;
        for (int i = 0; i < measures * 8; ++i)
            tr.note(static_cast<uint32_t>(i * 240), channel, 48 + (i * 5 + t) % 36, 90, 200);
        for (int tick = 0; tick < measures * 1920; tick += 60)
            tr.control(static_cast<uint32_t>(tick), channel, 11, 64 + (tick / 60) % 64);
        for (int tick = 0; tick < measures * 1920; tick += 480)
            tr.raw(static_cast<uint32_t>(tick + 100), {static_cast<uint8_t>(0xE0 | channel), 0, 0x40});
        for (int m = 0; m < measures; ++m) {
            tr.lyric(static_cast<uint32_t>(m * 1920), "la");
            tr.sysex(static_cast<uint32_t>(m * 1920), {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
        }
    }
    return smfbuild::File(1, 480, tracks);
}

void BM_TokenizeLargeFile(benchmark::State& state)
{
    const smfbuild::Bytes file = LargeFile(static_cast<int>(state.range(0)));
    // This count grows across all iterations, so the items reported are events times iterations.
    int64_t events = 0;
    for (auto _ : state) {
        uint64_t sum = 0;
        common::SmfChunk c;
        // Walks chunk by chunk from offset 0 until SmfChunkAt fails; chunks other than tracks,
        // such as the header, are skipped.
        for (uint64_t offset = 0; common::SmfChunkAt(file.data(), file.size(), offset, c); offset = c.next()) {
            if (!c.is("MTrk"))
                continue;
            common::SmfTrackTokens tokens(file.data() + c.body(), file.data() + c.next(),
                                          common::SmfRunning::KeptOverMetaAndSysex);
            common::SmfEvent e;
            while (tokens.next(e) == common::SmfNext::Event) {
                // Summing the decoded fields keeps the tokenizing from being optimised away.
                sum += e.delta + e.status + e.data[0] + e.body.length;
                ++events;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(events);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
// Runs at 1000 and 5000 measures to show how the time grows with the file's size.
BENCHMARK(BM_TokenizeLargeFile)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
