// Whole numbers held to the range of a narrower type.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace common {

// `v` held to the range of T.
template <class T>
constexpr T ClampTo(long long v)
{
    return static_cast<T>(std::clamp<long long>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

} // namespace common
