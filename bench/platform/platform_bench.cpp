// The settings path the engine takes at every score window's start: one read
// of scorvexw.ini from disk inside a batch, then its rows taken one by one
// (OpenSettings: the fonts made and the print settings record filled; and
// the record alone). The file is the one the engine writes itself on its
// first close, in a settings folder of the bench's own, with one value
// changed from its default so that every pass can check it was read: a file
// that is not read gives the defaults, which is no fast read.
// And the conversion of CP932 texts, whenever they meet the screen.
#include "engine/model/settings.h"
#include "engine/draw/printsettings.h"
#include "engine/svx.h"
#include "platform/cp932.h"
#include "platform/folders.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kTopMargin = 123; // not the default

// The settings file, written once: a home of the bench's own (removed at
// exit) whose music folder is known, so that the settings live in its
// configuration folder.
struct Settings {
    std::string home;
    std::string file;
    std::string error;
    std::unique_ptr<SettingsStore> store; // over the bench's home
    Settings()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "svx-settings-benchXXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = "no temporary folder";
            return;
        }
        home = pattern;
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        std::filesystem::create_directories(home + "/.config");
        std::filesystem::create_directories(home + "/Music");
        std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Music\"\n";

        store = std::make_unique<SettingsStore>();
        NScorvexFilenames engine;
        engine.settingsStore = store.get();
        PrintSettings ps{};
        engine.OpenSettings(&ps);
        ps.topMargin = kTopMargin;
        engine.CloseSettings(&ps);
        file = store->GetIniFileName();
        platform::IniFile ini(file);
        if (ini.sections().empty())
            error = "the engine wrote no settings to " + file;
    }
    ~Settings()
    {
        std::error_code ec;
        if (!home.empty())
            std::filesystem::remove_all(home, ec);
    }
};

const Settings& TheSettings()
{
    static Settings s;
    return s;
}

// OpenSettings as a score window calls it: fonts and the record.
void BM_OpenSettings(benchmark::State& state)
{
    const Settings& s = TheSettings();
    if (!s.error.empty())
        state.SkipWithError(s.error.c_str());
    for (auto _ : state) {
        auto engine = std::make_unique<NScorvexFilenames>();
        engine->settingsStore = s.store.get();
        PrintSettings ps{};
        engine->OpenSettings(&ps);
        if (ps.topMargin != kTopMargin) {
            state.SkipWithError("the settings file was not read");
            break;
        }
        state.PauseTiming(); // the engine's end, with its fonts, is not timed
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSettings)->Unit(benchmark::kMicrosecond);

// The record alone: the file read once in a batch, the rows taken from it.
void BM_ReadPrintSettings(benchmark::State& state)
{
    const Settings& s = TheSettings();
    if (!s.error.empty())
        state.SkipWithError(s.error.c_str());
    NScorvexFilenames engine;
    engine.settingsStore = s.store.get();
    for (auto _ : state) {
        PrintSettings ps{};
        {
            IniBatch batch(*s.store);
            ReadPrintSettings(&engine, &ps);
        }
        if (ps.topMargin != kTopMargin) {
            state.SkipWithError("the settings file was not read");
            break;
        }
    }
}
BENCHMARK(BM_ReadPrintSettings)->Unit(benchmark::kMicrosecond);

void BM_Cp932ToUtf8(benchmark::State& state)
{
    std::string text;
    while (text.size() < 64 * 1024)
        text += "\x82\xA0\x83\x41\x95\x5C lyric text \xB1\xB2 ";
    for (auto _ : state) {
        const std::string utf8 = platform::Cp932ToUtf8(text);
        if (utf8.size() <= text.size()) {
            state.SkipWithError("the text was not converted");
            break;
        }
        benchmark::DoNotOptimize(utf8.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Cp932ToUtf8);

} // namespace
