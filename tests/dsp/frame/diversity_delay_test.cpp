#include "dsp/frame/diversity_delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

constexpr BlockTiming kTiming{64};

/// The largest step between two neighbouring frames of the left channel.
double LargestStep(const Signal<2>& signal, std::size_t from) {
    double largest = 0;
    for (std::size_t frame = from + 1; frame < signal.size(); ++frame) {
        largest = std::max(largest, std::abs(double{signal[frame][0]} - signal[frame - 1][0]));
    }
    return largest;
}

// 37.875 periods of a 750 Hz tone: cut over at once, the tone would jump by most of its height in one frame.
TEST(DiversityDelay, FadesToANewDelayAndThenPlaysItExactly) {
    constexpr double kAmplitude = 0.5;
    const auto tone = Sine(750, kAmplitude, 0.4);
    const double toneStep = 2 * std::numbers::pi * 750 / kChainRateHz * kAmplitude;
    for (const auto& [from, to] : {std::pair{0.0f, 0.0505f}, std::pair{0.0505f, 0.0f}, std::pair{0.1f, 0.0505f}}) {
        CDiversityDelay delay(kTiming, true);
        const auto before = CDiversityDelay::Prepare({.on = true, .delay = from}, true);
        const auto after = CDiversityDelay::Prepare({.on = true, .delay = to}, true);
        std::size_t at = 0;
        const auto output = InBlocks(tone, kTiming, [&](StereoBlock block) {
            delay.Process(block, at < FrameAt(0.2) ? before : after);
            at += block.size();
        });

        const std::size_t heard = FrameAt(std::max(from, to));
        EXPECT_LT(LargestStep(output, heard), 1.5 * toneStep) << from << " s to " << to << " s";
        const std::size_t settled = FrameAt(0.25);
        for (std::size_t frame = settled; frame < output.size(); frame += 97) {
            const std::size_t source = frame - static_cast<std::size_t>(after.frames);
            ASSERT_EQ(output[frame][0], tone[source][0]) << from << " s to " << to << " s, frame " << frame;
        }
    }
}

}  // namespace
}  // namespace vantik::dsp
