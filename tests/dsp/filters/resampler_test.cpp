/*
 * Sends signals down to the lower rate and back up, and checks that the pass band returns
 * unchanged but delayed, and that aliases are suppressed.
 */
#include "dsp/filters/resampler.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

Signal<2> DownAndUp(const Signal<2>& input, const ResamplingFilter& filter, CDecimator::Keep keep, int blockFrames) {
    CDecimator decimator(filter, keep);
    CInterpolator interpolator(filter);
    // Holds the low-rate frames of exactly one block, so blockFrames must be a multiple of the
    // factor.
    Signal<2> low(blockFrames / filter.factor);
    return InBlocks(input, {blockFrames}, [&](StereoBlock block) {
        decimator.Process(block, low);
        interpolator.Process(low, block);
    });
}

TEST(Resampler, PassBandComesBackUnchangedButForTheDelay) {
    using enum CDecimator::Keep;
    // Each of the two filters delays by half of taps - 1, together 128 frames for 129 taps.
    // Keeping the last frame of each group instead of the first saves factor - 1 frames: 128 - 3 =
    // 125, and 512 - 15 = 497.
    const struct {
        ResamplingFilter filter;
        CDecimator::Keep keep;
        double hz;
        std::size_t delay;
    } cases[] = {
        {kHostResampling, Last, 15000, 159},
        {kHostResampling, First, 15000, 160},
        {{4, 129, 1 / 12.0}, Last, 4000, 125},
        {{16, 513, 1 / 48.0}, Last, 1000, 497},
    };
    for (const auto& [filter, keep, hz, delay] : cases) {
        const auto input = Sine<2>(hz, {1, -0.5f}, 0.08);
        for (const int frames : kBlockLengths) {
            EXPECT_LT(LargestDifference(DownAndUp(input, filter, keep, frames), input, delay, 2 * filter.taps), 5e-4)
                << "delay " << delay << ", blocks of " << frames;
        }
    }
}

TEST(Resampler, EachDirectionIsSixDecibelsDownAtTheCutoffAndAliasesAreGone) {
    const auto through = [](double hz) {
        return DownAndUp(Sine(hz, 1, 0.16), kHostResampling, CDecimator::Keep::Last, 128);
    };
    // Half the amplitude on the way down and half again on the way up leaves 0.25.
    EXPECT_NEAR(AmplitudeAt(through(20000), 20000), 0.25, 1e-3);
    // 30000 Hz would fold down to 48000 - 30000 = 18000 Hz, and on the way up 18000 Hz would leave
    // an image at 30000.
    EXPECT_LT(Db(AmplitudeAt(through(30000), 18000)), -90);
    EXPECT_LT(Db(AmplitudeAt(through(18000), 30000)), -90);
}

}  // namespace
}  // namespace vantik::dsp
