/*
 * Derives every filter from one analogue prototype with its corner at 1, which `Bilinear` maps to
 * the wanted frequency. The designs differ only in numerator and damping.
 */
#include "dsp/filters/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/filters/units.h"

namespace vantik::dsp {
namespace {

constexpr float kLowestCrossoverHz = 20;
constexpr float kHighestCrossoverHz = 0.45f * kChainRateHz;

/// The analogue section (high s^2 + band s + low) / (s^2 + damping s + 1), with its corner moved to `hz`.
Biquad Bilinear(float hz, double damping, double high, double band, double low) noexcept {
    // The tangent offsets the bilinear warping, so the corner lands exactly on `hz`. It grows
    // without bound towards half the sample rate.
    const double k = std::tan(std::numbers::pi * (hz * kSecondsPerFrame));
    const double a0 = 1 + damping * k + k * k;
    return {
        .b0 = (high + band * k + low * k * k) / a0,
        .b1 = (2 * low * k * k - 2 * high) / a0,
        .b2 = (high - band * k + low * k * k) / a0,
        .a1 = (2 * k * k - 2) / a0,
        .a2 = (1 - damping * k + k * k) / a0,
    };
}

}  // namespace

Biquad DesignLowpass(float hz, double damping) noexcept {
    return Bilinear(hz, damping, 0, 0, 1);
}

Biquad DesignHighpass(float hz, double damping) noexcept {
    return Bilinear(hz, damping, 1, 0, 0);
}

Biquad DesignAllpass(float hz, double damping) noexcept {
    return Bilinear(hz, damping, 1, -damping, 1);
}

Biquad DesignPeaking(float hz, float q, float gain) noexcept {
    // At the centre s^2 + 1 vanishes, leaving band / damping = root^2 = gain. Gain 4 with q 1
    // gives 2 / 0.5 = 4. Both `gain` and `q` must be above 0.
    const double root = std::sqrt(static_cast<double>(gain));
    return Bilinear(hz, 1 / (q * root), 1, root / q, 1);
}

float ClampCrossoverHz(float hz) noexcept {
    return std::clamp(hz, kLowestCrossoverHz, kHighestCrossoverHz);
}

}  // namespace vantik::dsp
