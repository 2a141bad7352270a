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

// While it lives, SDL plays to its disk driver, which records into `path`.
class DiskAudioRecording {
public:
    explicit DiskAudioRecording(const std::string& path)
        : path_(path), driver_("SDL_AUDIODRIVER", "disk"), file_("SDL_DISKAUDIOFILE", path)
    {
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    ScopedEnv driver_;
    ScopedEnv file_;
};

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

// The loudest of the recorded samples (0 silence, 1 full scale), their root
// mean square, and the byte offset of the first one that is no finite
// number, if any (peak and rms are of the finite ones).
struct DiskAudioLevel {
    float peak = 0;
    double rms = 0;
    std::optional<size_t> nonFiniteAt;
};

inline DiskAudioLevel LevelOf(const std::string& recorded)
{
    DiskAudioLevel level;
    double energy = 0;
    size_t finite = 0;
    for (size_t i = 0; i + sizeof(float) <= recorded.size(); i += sizeof(float)) {
        float v;
        std::memcpy(&v, recorded.data() + i, sizeof v);
        if (!std::isfinite(v)) {
            if (!level.nonFiniteAt)
                level.nonFiniteAt = i;
            continue;
        }
        level.peak = std::max(level.peak, std::fabs(v));
        energy += static_cast<double>(v) * v;
        ++finite;
    }
    if (finite > 0)
        level.rms = std::sqrt(energy / static_cast<double>(finite));
    return level;
}

} // namespace testutil
