#pragma once

#include <array>

// Second-order sections for the chain's rate, designed by the bilinear transform with prewarping.
namespace vantik::dsp {

/// The section (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). By default it passes the signal unchanged.
struct Biquad {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;
};

// The damping (1 / Q) of each section of a Butterworth filter. The values are rounded, and the sound is tuned with
// them as they stand.
inline constexpr double kButterworth2Damping = 1.414227126;
inline constexpr std::array kButterworth4Damping{0.765345172, 1.84774575};
inline constexpr std::array kButterworth12Damping{0.26105571,  0.765345172, 1.217581882,
                                                  1.586797842, 1.84774575,  1.98294666};

Biquad DesignLowpass(float hz, double damping) noexcept;
Biquad DesignHighpass(float hz, double damping) noexcept;

/// Turns the phase as the sum of the squared low-pass and the squared high-pass of the same values does.
Biquad DesignAllpass(float hz, double damping) noexcept;

/// A bell with the linear `gain` at `hz` and unity gain far from it.
Biquad DesignPeaking(float hz, float q, float gain) noexcept;

/// Keeps a crossover frequency where the designs are well behaved: from 20 Hz to 43.2 kHz.
float ClampCrossoverHz(float hz) noexcept;

}  // namespace vantik::dsp
