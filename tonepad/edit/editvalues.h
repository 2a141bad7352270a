// The ranges of the values the edit commands write, and the arithmetic that
// holds them there. One rule holds everywhere: a value an edit computes is
// clamped into its field's range (the range the track editor's field takes),
// never refused and never wrapped.
//
//   note number, key, controller value, velocity   0 .. 127
//   gate                                            0 .. 9999
//   step                                            0 .. 9999
//   pitch bend                                      -8192 .. 8191
//   tempo factor                                    0 .. 127
//
// Time that an edit keeps (an erased event's step moved to the event before
// it, the step of an event a copy leaves out) is never clamped, since that
// would move every later event: where the sum would pass 9999, a rest carries
// the step instead.
#pragma once

#include <algorithm>
#include <cstdint>

namespace tonepad::edit {

inline constexpr int32_t kMaxMidiValue = 127;
inline constexpr int32_t kMaxGate = 9999;
inline constexpr int32_t kMaxStep = 9999;
inline constexpr int32_t kMinBend = -8192;
inline constexpr int32_t kMaxBend = 8191;
inline constexpr int32_t kMaxTempoFactor = 127;

// v x f / 100 (whole part), held to lo .. hi.
inline int32_t ScalePercent(int64_t v, int64_t f, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v * f / 100, lo, hi));
}

// (v - 64) x f / 100 + 64, held to lo .. hi: expands or compresses around 64.
inline int32_t ScaleAround64(int64_t v, int64_t f, int32_t lo, int32_t hi)
{
    return static_cast<int32_t>(std::clamp<int64_t>((v - 64) * f / 100 + 64, lo, hi));
}

inline int32_t ClampMidi(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxMidiValue));
}

} // namespace tonepad::edit
