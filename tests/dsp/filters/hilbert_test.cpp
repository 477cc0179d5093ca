#include "dsp/filters/hilbert.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

TEST(Hilbert, TapsAreTheIdealResponseUnderEachWindow) {
    using enum HilbertWindow;
    // The window's values 125 and 63 points from the centre of a 253-tap filter.
    const struct {
        HilbertWindow window;
        double parameter, outermost, halfWay;
    } cases[] = {
        {Rect, 1, 1, 1},
        {Hann, 1, 0.0001554, 0.5},
        {Hamming, 1, 0.0768635, 0.53836},
        {Blackman, 1, 5.6e-05, 0.34},
        {Sinc, 1.5, 0.0020226, 0.5139491},
        {Kaiser, 6, 0.0193596, 0.4888747},
    };
    for (const auto& [window, parameter, outermost, halfWay] : cases) {
        SCOPED_TRACE(static_cast<int>(window));
        std::array<float, 126> taps{};
        DesignHilbert(taps, 126, window, parameter);
        EXPECT_NEAR(taps[0] * 125 * std::numbers::pi / 2, outermost, 1e-6);
        EXPECT_NEAR(taps[31] * 63 * std::numbers::pi / 2, halfWay, 1e-6);
        EXPECT_EQ(taps[125], -taps[0]);
    }
}

TEST(Hilbert, LimiterCentresItsTransformOnTheDelayedSampleForEvenAndOddDelays) {
    for (const std::size_t delay : {35, 126}) {
        std::vector<float> taps(HilbertTapCount(delay));
        DesignHilbert(taps, delay, HilbertWindow::Rect);
        Signal<2> block(256, StereoFrame::Zero());
        block[10] = {4, 0.5f};
        block[11] = {3, 0.5f};

        // Each of the two samples has only the other for a neighbour, and the tap next to the centre is 2 / pi.
        const StereoFrame lowestGain = CHilbertLimiter(delay).Process(block, taps);
        const double gain = 1 / std::hypot(4, 3 * 2 / std::numbers::pi);
        EXPECT_NEAR(block[10 + delay][0], 4 * gain, 1e-6);
        EXPECT_NEAR(block[11 + delay][0], 3 / std::hypot(3, 4 * 2 / std::numbers::pi), 1e-6);
        EXPECT_EQ(block[10 + delay][1], 0.5f);
        EXPECT_NEAR(lowestGain[0], gain, 1e-6);
        EXPECT_EQ(lowestGain[1], 1);
    }
}

}  // namespace
}  // namespace vantik::dsp
