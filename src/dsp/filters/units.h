#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/filters/block.h"

// From the units of the controls to the factors that the audio path multiplies by, and back for the meters.
// Each costs a logarithm or a power: use them when settings change, or at most once per block.
namespace vantik::dsp {

/// The lowest level that detectors and meters tell from silence: -140 dB.
inline constexpr float kLevelFloor = 1e-7f;

inline constexpr float kSecondsPerFrame = 1.0f / kChainRateHz;

inline float DbToLinear(double db) noexcept {
    return static_cast<float>(std::pow(10.0, db * 0.05));
}

/// An amplitude or a gain in dB, not below -140.
inline float LinearToDb(float linear) noexcept {
    return 20 * std::log10(std::max(linear, kLevelFloor));
}

/// A mean square in dB, not below -140.
inline float PowerToDb(float power) noexcept {
    return 10 * std::log10(std::max(power, kLevelFloor * kLevelFloor));
}

/// The mean square that ITU-R BS.1770 reads as the given loudness.
inline double LoudnessToEnergy(double lufs) noexcept {
    return std::pow(10.0, (lufs + 0.691) / 10);
}

/// The factor per frame that raises a gain at the given rate.
inline float RiseFactor(float dbPerSecond) noexcept {
    return DbToLinear(dbPerSecond * kSecondsPerFrame);
}

/// The factor per frame that lowers a gain at the given rate.
inline float FallFactor(float dbPerSecond) noexcept {
    return RiseFactor(-dbPerSecond);
}

/// Whole frames in a time. The count is a float, which is exact for minutes, so that it can be kept in lanes.
inline float MsToFrames(float ms) noexcept {
    return static_cast<float>(std::trunc(ms * (kChainRateHz / 1000.0)));
}

/// The k of the smoother y += k (x - y) that, run every `stepSeconds`, covers 99 % of a step in `seconds`.
inline float SettlingCoefficient(float seconds, double stepSeconds = 1.0 / kChainRateHz) noexcept {
    return static_cast<float>(-std::expm1(std::log(0.01) * stepSeconds / seconds));
}

template <class Derived>
auto DbToLinear(const Eigen::ArrayBase<Derived>& db) noexcept {
    return db.unaryExpr([](float value) { return DbToLinear(value); }).eval();
}

template <class Derived>
auto RiseFactor(const Eigen::ArrayBase<Derived>& dbPerSecond) noexcept {
    return DbToLinear(dbPerSecond * kSecondsPerFrame);
}

template <class Derived>
auto FallFactor(const Eigen::ArrayBase<Derived>& dbPerSecond) noexcept {
    return RiseFactor(-dbPerSecond);
}

template <class Derived>
auto MsToFrames(const Eigen::ArrayBase<Derived>& ms) noexcept {
    return ms.unaryExpr([](float value) { return MsToFrames(value); }).eval();
}

template <class Derived>
auto SettlingCoefficient(const Eigen::ArrayBase<Derived>& seconds, double stepSeconds) noexcept {
    return seconds.unaryExpr([=](float value) { return SettlingCoefficient(value, stepSeconds); }).eval();
}

/// Natural logarithms per decibel of amplitude: ln(10) / 20.
inline constexpr float kNepersPerDb = 0.115129255f;

/// `DbToLinear` in single precision and in vector registers, for the audio thread.
template <class Derived>
auto QuickDbToLinear(const Eigen::ArrayBase<Derived>& db) noexcept {
    return (db * kNepersPerDb).exp().eval();
}

/// `LinearToDb` in vector registers, for the audio thread.
template <class Derived>
auto QuickLinearToDb(const Eigen::ArrayBase<Derived>& linear) noexcept {
    return (linear.max(kLevelFloor).log() * (1 / kNepersPerDb)).eval();
}

}  // namespace vantik::dsp
