/*
 * Plays a steady sine through the delay block by block, switches the settings on the way, and
 * checks the left channel twice. Across the switch, no step between neighbouring frames may exceed
 * one and a half times the steepest step of the sine itself. Once the fade is over, the output
 * must equal the input shifted by exactly the new delay.
 */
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
    // A sine is steepest at its zero crossing, so this bounds the step of the unfaded tone.
    const double toneStep = 2 * std::numbers::pi * 750 / kChainRateHz * kAmplitude;
    for (const auto& [from, to] : {std::pair{0.0f, 0.0505f}, std::pair{0.0505f, 0.0f}, std::pair{0.1f, 0.0505f}}) {
        CDiversityDelay delay(kTiming, true);
        const auto before = CDiversityDelay::Prepare({.on = true, .delay = from}, true);
        const auto after = CDiversityDelay::Prepare({.on = true, .delay = to}, true);
        std::size_t at = 0;
        const auto output = InBlocks(tone, kTiming, [&](StereoBlock block) {
            // The setting is chosen by a block's first frame, so the change falls on the first
            // block starting at or after 0.2 s.
            delay.Process(block, at < FrameAt(0.2) ? before : after);
            at += block.size();
        });

        // Earlier frames are left out because the longer delay has no tone to play yet.
        const std::size_t heard = FrameAt(std::max(from, to));
        EXPECT_LT(LargestStep(output, heard), 1.5 * toneStep) << from << " s to " << to << " s";
        const std::size_t settled = FrameAt(0.25);
        // 97 shares no factor with the 64-frame block, so the checks land on varying positions
        // within blocks.
        for (std::size_t frame = settled; frame < output.size(); frame += 97) {
            const std::size_t source = frame - static_cast<std::size_t>(after.frames);
            ASSERT_EQ(output[frame][0], tone[source][0]) << from << " s to " << to << " s, frame " << frame;
        }
    }
}

// A second change that comes while the first still fades goes on from the sound reached, early in the fade and late.
TEST(DiversityDelay, TakesASecondChangeDuringAFadeWithoutAJump) {
    constexpr double kAmplitude = 0.3;
    const auto tone = Sine(440, kAmplitude, 0.5);
    const double toneStep = 2 * std::numbers::pi * 440 / kChainRateHz * kAmplitude;
    const auto first = CDiversityDelay::Prepare({.on = true, .delay = 0}, true);
    const auto second = CDiversityDelay::Prepare({.on = true, .delay = 0.0505f}, true);
    // At 440 Hz this is 44 whole periods, in phase with no delay, while 0.0505 s is 22.22 periods;
    // the setting between them is what puts the phases apart.
    const auto third = CDiversityDelay::Prepare({.on = true, .delay = 0.1f}, true);
    for (const double into : {0.0067, 0.015}) {
        CDiversityDelay delay(kTiming, true);
        std::size_t at = 0;
        const auto output = InBlocks(tone, kTiming, [&](StereoBlock block) {
            delay.Process(block, at < FrameAt(0.2) ? first : at < FrameAt(0.2 + into) ? second : third);
            at += block.size();
        });

        EXPECT_LT(LargestStep(output, 1), 1.5 * toneStep) << into << " s into the fade";
        const std::size_t settled = FrameAt(0.3);
        for (std::size_t frame = settled; frame < output.size(); frame += 97) {
            const std::size_t source = frame - static_cast<std::size_t>(third.frames);
            ASSERT_EQ(output[frame][0], tone[source][0]) << into << " s into the fade, frame " << frame;
        }
    }
}

}  // namespace
}  // namespace vantik::dsp
