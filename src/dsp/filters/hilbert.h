#pragma once

#include <cstddef>
#include <span>

#include "dsp/filters/delay_line.h"
#include "params/enums.h"

// A Hilbert transformer is known here by its delay, which is half its length rounded down. Every tap at an even
// distance from its centre is zero, so only the others are stored and multiplied.
namespace vantik::dsp {

constexpr std::size_t HilbertTapCount(std::size_t delay) noexcept {
    return delay + delay % 2;
}

/// Fills the first `HilbertTapCount(delay)` taps with the windowed ideal response.
/// `parameter` is the exponent of the sinc window or the beta of the Kaiser window; the others have none.
void DesignHilbert(std::span<float> taps, std::size_t delay, HilbertWindow window, double parameter = 1);

/// Keeps each channel within full scale without flattening its waveform: it divides the signal by its envelope, the
/// magnitude of the analytic signal, wherever that exceeds 1. It has no attack and no release.
class CHilbertLimiter {
public:
    explicit CHilbertLimiter(std::size_t delay);

    /// Limits a block of an even number of frames, with taps designed for the same delay.
    /// Returns the lowest gain of each channel.
    StereoFrame Process(StereoBlock block, std::span<const float> taps) noexcept;

private:
    std::size_t delay_;
    CDelayLine<2> history_;
};

}  // namespace vantik::dsp
