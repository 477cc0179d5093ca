#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace vantik {

/// The first seed is `--gtest_random_seed`, and each call gives the next: `--gtest_repeat` makes a long run.
inline unsigned NextSeed() {
    static unsigned next = GTEST_FLAG_GET(random_seed);
    return next++;
}

/// False for NaN too.
inline bool IsUnderCeiling(std::span<const float> samples) {
    constexpr float kCeiling = 0.99885f;  // -0.01 dBFS
    return std::ranges::all_of(samples, [](float sample) { return std::abs(sample) <= kCeiling; });
}

}  // namespace vantik
