// What SDL's disk audio driver records while something plays: 32-bit float
// stereo samples at 44.1 kHz, appended to the file SDL_DISKAUDIOFILE names
// (SDL_AUDIODRIVER=disk). Shared by the tests that play real sound.
#pragma once

#include "testutil.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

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

// A second of what the driver records, in bytes.
constexpr size_t kSecondOfDiskAudio = 44100 * 8;

// Where the recording's first sound starts, in bytes (a whole frame), or
// nothing while it is all silence. The driver records silence for as long as
// the device waits for the play to start, and a busy machine can make that
// wait long: the library opens its device before it loads the SoundFont.
inline std::optional<size_t> FirstSoundAt(const std::string& recorded)
{
    constexpr size_t kFrame = 2 * sizeof(float);
    for (size_t i = 0; i + sizeof(float) <= recorded.size(); i += sizeof(float)) {
        float v;
        std::memcpy(&v, recorded.data() + i, sizeof v);
        if (v != 0.0f)
            return i - i % kFrame;
    }
    return std::nullopt;
}

// The recording from its first sound on; empty while it is all silence.
inline std::string SoundIn(const std::string& recorded)
{
    const std::optional<size_t> at = FirstSoundAt(recorded);
    return at ? recorded.substr(*at) : std::string();
}

// Waits until the recording at `path` holds `seconds` of sound, counted from
// its first sound on, or kGenerousWait has passed; whether it does.
inline bool WaitForSound(const std::string& path, double seconds)
{
    const auto wanted = static_cast<size_t>(seconds * kSecondOfDiskAudio);
    std::optional<size_t> start;
    return WaitUntil([&] {
        if (!start)
            start = FirstSoundAt(ReadFile(path));
        return start && SizeOfFile(path) >= *start + wanted;
    });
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
