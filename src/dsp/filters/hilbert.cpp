/*
 * Designs the taps of a windowed Hilbert transformer and limits stereo blocks with them. The
 * limiter pairs the delayed signal with its transform, takes the root of their summed squares as
 * the envelope, and turns down whatever exceeds 1. The taps passed to it must be designed for its
 * own delay, since that sets their count and their centre.
 */
#include "dsp/filters/hilbert.h"

#include <cmath>
#include <numbers>

#include "dsp/filters/fir.h"

namespace vantik::dsp {
namespace {

using std::numbers::pi;

/// The window at a `distance` above 0 from the centre.
double WindowAt(double distance, double delay, HilbertWindow window, double parameter) {
    const double position = distance / delay;
    // The sinc and Kaiser windows reach one point further than the filter on each side.
    const double widePosition = distance / (delay + 1);
    switch (window) {
        case HilbertWindow::Rect:
            break;
        case HilbertWindow::Sinc:
            // A parameter of 0 makes this window flat, and the Kaiser one too.
            return std::pow(std::sin(pi * widePosition) / (pi * widePosition), parameter);
        case HilbertWindow::Kaiser:
            return std::cyl_bessel_i(0.0, parameter * std::sqrt(1 - widePosition * widePosition)) /
                   std::cyl_bessel_i(0.0, parameter);
        case HilbertWindow::Hann:
            return 0.5 + 0.5 * std::cos(pi * position);
        case HilbertWindow::Hamming:
            return 0.53836 + 0.46164 * std::cos(pi * position);
        case HilbertWindow::Blackman:
            return BlackmanWindow(position);
    }
    return 1;
}

}  // namespace

void DesignHilbert(std::span<float> taps, std::size_t delay, HilbertWindow window, double parameter) {
    const std::size_t half = HilbertTapCount(delay) / 2;
    for (std::size_t index = 0; index < half; ++index) {
        const auto distance = static_cast<double>(2 * index + 1);
        const double weight = WindowAt(distance, static_cast<double>(delay), window, parameter);
        // Only odd distances have taps, as the ideal response is zero at even ones. Before the
        // window, distances 1 and 3 give 0.637 and 0.212.
        const auto tap = static_cast<float>(2 / (pi * distance) * weight);
        taps[half - 1 - index] = tap;
        taps[half + index] = -tap;
    }
}

CHilbertLimiter::CHilbertLimiter(std::size_t delay) : delay_(delay), history_(2 * delay) {}

[[gnu::flatten]] StereoFrame CHilbertLimiter::Process(StereoBlock block, std::span<const float> taps) noexcept {
    // This must come first: it saves the input in the history before the block is cleared.
    const auto direct = history_.Delay(block, delay_);

    // The block holds the transform until the limited signal takes its place.
    const std::size_t tapCount = HilbertTapCount(delay_);
    Samples(block).setZero();
    // The convolution's centre falls on the same frame as `direct`, so both parts of the envelope
    // belong together.
    AddConvolution(history_.Last(delay_ + tapCount - 1 + block.size()), taps.first(tapCount), 2, block);

    using TwoFrames = Lanes<4>;
    const TwoFrames unity = TwoFrames::Ones();
    TwoFrames lowest = unity;
    for (std::size_t frame = 0; frame < block.size(); frame += 2) {
        const Eigen::Map<const TwoFrames> signal(direct[frame].data());
        Eigen::Map<TwoFrames> output(block[frame].data());
        const TwoFrames envelopeSquared = signal.square() + output.square();
        // A signal of 1.2 with a transform of 1.6 gives 4 squared, so a gain of 0.5.
        const TwoFrames gain = Select(Less(unity, envelopeSquared), envelopeSquared.max(unity).rsqrt(), unity);
        output = signal * gain;
        lowest = lowest.min(gain);
    }
    return lowest.head<2>().min(lowest.tail<2>());
}

}  // namespace vantik::dsp
