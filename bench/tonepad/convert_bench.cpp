// Converting a song of 100,000 events each way between a Standard MIDI File
// and the RCP family, through the conversion of mode 1 (files in a temporary
// folder: read, convert, write), and the readers and writers alone on bytes
// in memory. Every pass checks its result: a read that fails or loses events,
// or a writer that refuses, ends the benchmark with an error instead of
// passing for a fast one.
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

// The song in one format; empty when the writer refused it (said on stderr).
std::vector<uint8_t> Written(Model& m, int (*write)(Model&, SongFileWriter&, std::string*))
{
    SongFileWriter w;
    w.OpenMemory();
    std::string refusal;
    if (!write(m, w, &refusal)) {
        std::fprintf(stderr, "refused: %s\n", refusal.c_str());
        return {};
    }
    if (!w.Commit())
        return {};
    return w.Bytes();
}

// Every track of the song read has its events (the measure ends and notes
// of the song built, at least).
bool HoldsTheSong(Model& m)
{
    if (m.TrackCount() < kTracks)
        return false;
    for (int t = 0; t < kTracks; ++t)
        if (m.TrackByIndex(t)->eventCount < kEventsPerTrack)
            return false;
    return true;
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
        const bool whole = ConvertSongFile(f.path(in), f.path(out), [](const std::string& s) {
            std::fprintf(stderr, "%s\n", s.c_str());
        }) == tonepad::ConvertOutcome::kWhole;
        if (!whole) {
            state.SkipWithError("the conversion failed");
            break;
        }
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
    if (bytes.empty())
        state.SkipWithError("the MIDI writer refused the song");
    for (auto _ : state) {
        Model r;
        r.noticeSink = [](const std::string&) {};
        r.ClearSong(0);
        SongFileReader f;
        f.OpenBytes(bytes.data(), bytes.size());
        if (!ReadSmfSong(r, f, 0) || !HoldsTheSong(r)) {
            state.SkipWithError("the MIDI file was not read whole");
            break;
        }
    }
}
BENCHMARK(BM_ReadMidi)->Unit(benchmark::kMillisecond);

void BM_WriteMidi(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    for (auto _ : state) {
        const size_t size = Written(m, WriteSmf1).size();
        if (size == 0) {
            state.SkipWithError("the MIDI writer wrote nothing");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_WriteMidi)->Unit(benchmark::kMillisecond);

void BM_ReadG36(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    std::vector<uint8_t> bytes = Written(m, WriteG36);
    if (bytes.empty())
        state.SkipWithError("the G36 writer refused the song");
    for (auto _ : state) {
        Model r;
        r.noticeSink = [](const std::string&) {};
        r.ClearSong(0);
        SongFileReader f;
        f.OpenBytes(bytes.data(), bytes.size());
        if (!ReadG36Song(r, f, 36, 0) || !HoldsTheSong(r)) {
            state.SkipWithError("the G36 file was not read whole");
            break;
        }
    }
}
BENCHMARK(BM_ReadG36)->Unit(benchmark::kMillisecond);

void BM_WriteG36(benchmark::State& state)
{
    Model m;
    BuildSong(m);
    for (auto _ : state) {
        const size_t size = Written(m, WriteG36).size();
        if (size == 0) {
            state.SkipWithError("the G36 writer wrote nothing");
            break;
        }
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_WriteG36)->Unit(benchmark::kMillisecond);

} // namespace
