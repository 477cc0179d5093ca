#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// The Blackman window, from position -1 to 1.
double BlackmanWindow(double position) noexcept;

/// A windowed-sinc (Blackman) low-pass of an odd `length`: linear phase, unity gain at 0 Hz, and 6 dB down at
/// `cutoff`, which is a fraction of the sample rate.
std::vector<float> DesignLowpassFir(std::size_t length, double cutoff);

/// Adds the sum over k of taps[k] * input[n + k * spacing] to output[n], for an even number of frames.
/// The first tap thus meets the oldest frame. `spacing` is 1 or 2.
void AddConvolution(ConstStereoBlock input, std::span<const float> taps, std::size_t spacing,
                    StereoBlock output) noexcept;

}  // namespace vantik::dsp
