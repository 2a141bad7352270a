// The engine reads its 103 settings rows from scorvexw.ini at every score
// window's start, and converts CP932 texts whenever they meet the screen.
#include "platform/cp932.h"
#include "platform/profile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string settingsText(int rows)
{
    std::string s;
    for (int sec = 0; sec < 10; ++sec) {
        s += "[section" + std::to_string(sec) + "]\r\n";
        for (int k = 0; k < rows / 10 + 1; ++k)
            s += "key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
    }
    return s;
}

void BM_IniRead103Rows(benchmark::State& state)
{
    const std::string text = settingsText(103);
    for (auto _ : state) {
        platform::IniFile ini;
        ini.parse(text);
        int sum = 0;
        for (int sec = 0; sec < 10; ++sec)
            for (int k = 0; k < 11; ++k)
                sum += ini.getInt("section" + std::to_string(sec), "key" + std::to_string(k), 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_IniRead103Rows);

void BM_Cp932ToUtf8(benchmark::State& state)
{
    std::string text;
    while (text.size() < 64 * 1024)
        text += "\x82\xA0\x83\x41\x95\x5C lyric text \xB1\xB2 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Cp932ToUtf8(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Cp932ToUtf8);

} // namespace
