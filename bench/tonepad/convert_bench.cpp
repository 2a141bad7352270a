// Converting a song of 100,000 events each way between a Standard MIDI File
// and the RCP family, through the conversion of mode 1 (files in a temporary
// folder), and the readers and writers alone on bytes in memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tonepad/formats/dispatch.h"
#include "tonepad/formats/g36file.h"
#include "tonepad/model/model.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/smfread.h"
#include "tonepad/formats/smfwrite.h"
#include "tonepad/formats/songfile.h"

using namespace tonepad;

namespace {

constexpr int kTracks = 8;
constexpr int kEventsPerTrack = 12500; // 100,000 in all: 2500 measures of 4 notes and a measure end

// The song: eight tracks of quarter notes in 4/4, a different line on each.
void BuildSong(Model& m)
{
    m.ClearSong(kTracks);
    for (int t = 0; t < kTracks; ++t) {
        TrackRecord* track = m.TrackByIndex(t);
        for (int i = 0; i < kEventsPerTrack; ++i) {
            SeqEvent* e = m.EventAt(track, i);
            e->clear();
            if (i % 5 == 4) {
                e->setKind(kKindMeasureEnd);
            } else {
                e->setKind(static_cast<uint8_t>(36 + (i * 7 + t * 5) % 60));
                e->setStep(480);
                e->setGate(static_cast<uint16_t>(240 + (i % 3) * 80));
                e->setVelocity(static_cast<uint8_t>(60 + i % 60));
            }
        }
        m.RecalcTrack(track);
    }
}

std::vector<uint8_t> Written(Model& m, int (*write)(Model&, SongFileWriter&, std::string*))
{
    SongFileWriter w;
    w.OpenMemory();
    std::string refusal;
    if (!write(m, w, &refusal))
        std::fprintf(stderr, "refused: %s\n", refusal.c_str());
    w.Commit();
    return w.Bytes();
}

int WriteSmf1(Model& m, SongFileWriter& w, std::string* r) { return WriteSmfSong(m, w, 1, 0, r); }
int WriteG36(Model& m, SongFileWriter& w, std::string* r) { return WriteG36Song(m, w, m.TrackCount(), 0, r); }
int WriteRcp(Model& m, SongFileWriter& w, std::string* r) { return WriteRcpSong(m, w, m.TrackCount(), 0, r); }

struct Files {
    std::string folder;
    Files()
    {
        char pattern[] = "/tmp/tonepadbenchXXXXXX";
        folder = ::mkdtemp(pattern);
        Model m;
        m.noticeSink = [](const std::string&) {};
        BuildSong(m);
        Save("song.mid", Written(m, WriteSmf1));
        Save("song.g36", Written(m, WriteG36));
        Save("song.rcp", Written(m, WriteRcp));
    }
    ~Files() { std::filesystem::remove_all(folder); }
    void Save(const std::string& name, const std::vector<uint8_t>& b)
    {
        std::ofstream(path(name), std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                            static_cast<std::streamsize>(b.size()));
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
};

Files& TheFiles()
{
    static Files f;
    return f;
}

void Convert(benchmark::State& state, const char* in, const char* out)
{
    Files& f = TheFiles();
    for (auto _ : state) {
        bool ok = ConvertSongFile(f.path(in), f.path(out), [](const std::string& s) {
            std::fprintf(stderr, "%s\n", s.c_str());
        });
        if (!ok)
            state.SkipWithError("the conversion failed");
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(kTracks) * kEventsPerTrack, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ConvertMidiToG36(benchmark::State& s) { Convert(s, "song.mid", "out.g36"); }
void BM_ConvertG36ToMidi(benchmark::State& s) { Convert(s, "song.g36", "out.mid"); }
void BM_ConvertMidiToRcp(benchmark::State& s) { Convert(s, "song.mid", "out.rcp"); }
void BM_ConvertRcpToMidi(benchmark::State& s) { Convert(s, "song.rcp", "out.mid"); }
BENCHMARK(BM_ConvertMidiToG36)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertG36ToMidi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMidiToRcp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertRcpToMidi)->Unit(benchmark::kMillisecond);

// The parts alone, in memory.
void BM_ReadMidi(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    std::vector<uint8_t> bytes = Written(m, WriteSmf1);
    for (auto _ : state) {
        Model r;
        r.ClearSong(0);
        SongFileReader f;
        f.OpenBytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(ReadSmfSong(r, f, 0));
    }
}
BENCHMARK(BM_ReadMidi)->Unit(benchmark::kMillisecond);

void BM_WriteMidi(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(Written(m, WriteSmf1).size());
}
BENCHMARK(BM_WriteMidi)->Unit(benchmark::kMillisecond);

void BM_ReadG36(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    std::vector<uint8_t> bytes = Written(m, WriteG36);
    for (auto _ : state) {
        Model r;
        r.ClearSong(0);
        SongFileReader f;
        f.OpenBytes(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(ReadG36Song(r, f, 36, 0));
    }
}
BENCHMARK(BM_ReadG36)->Unit(benchmark::kMillisecond);

void BM_WriteG36(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(Written(m, WriteG36).size());
}
BENCHMARK(BM_WriteG36)->Unit(benchmark::kMillisecond);

} // namespace
