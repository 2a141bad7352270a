// What SDL's disk audio driver records while something plays: 32-bit float
// stereo samples at 44.1 kHz, appended to the file SDL_DISKAUDIOFILE names
// (SDL_AUDIODRIVER=disk). Shared by the tests that play real sound.
#pragma once

#include "testutil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace testutil {

// Half a second of what the driver records, in bytes.
constexpr size_t kHalfSecondOfDiskAudio = 44100 * 8 / 2;

// Waits until the file at `path` holds `bytes` bytes or five seconds have
// passed, whichever comes first.
inline void WaitForDiskAudio(const std::string& path, size_t bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ReadFile(path).size() < bytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The loudest of the recorded samples (0 silence, 1 full scale) and the
// byte offset of the first one that is no finite number, if any.
struct DiskAudioLevel {
    float peak = 0;
    std::optional<size_t> nonFiniteAt;
};

inline DiskAudioLevel LevelOf(const std::string& recorded)
{
    DiskAudioLevel level;
    for (size_t i = 0; i + sizeof(float) <= recorded.size(); i += sizeof(float)) {
        float v;
        std::memcpy(&v, recorded.data() + i, sizeof v);
        if (!std::isfinite(v)) {
            if (!level.nonFiniteAt)
                level.nonFiniteAt = i;
            continue;
        }
        level.peak = std::max(level.peak, std::fabs(v));
    }
    return level;
}

} // namespace testutil
