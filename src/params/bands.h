#pragma once

#include <array>
#include <cstddef>

namespace vantik {

inline constexpr std::size_t kAgcBands = 2;      ///< LO, HI
inline constexpr std::size_t kEqBands = 4;       ///< Fat, Low, Mid, High
inline constexpr std::size_t kProcessBands = 6;  ///< SL, LO, ML, MH, HI, SH
inline constexpr std::size_t kLimiterBands = 3;  ///< L, M, H

using PerAgcBand = std::array<float, kAgcBands>;
using PerEqBand = std::array<float, kEqBands>;
using PerProcessBand = std::array<float, kProcessBands>;
using PerLimiterBand = std::array<float, kLimiterBands>;

/// The frequencies between adjacent bands, lowest first.
template <std::size_t Bands>
using Crossovers = std::array<float, Bands - 1>;

}  // namespace vantik
