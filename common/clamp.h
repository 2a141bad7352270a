// Whole numbers held to the range of a narrower type, and scaled by a ratio
// with rounding (device units, millimetres, points).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace common {

// `v` held to the range of T.
template <class T>
constexpr T ClampTo(long long v)
{
    return static_cast<T>(std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// a * b / c rounded to the nearest whole number (halves away from zero),
// computed in 64 bits; 0 when c is 0.
inline int MulDivRound(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const long long n = static_cast<long long>(a) * b;
    const long long d = std::llabs(static_cast<long long>(c));
    const long long q = (std::llabs(n) + d / 2) / d;
    return static_cast<int>(((n < 0) != (c < 0)) ? -q : q);
}

} // namespace common
