/*
 * Checks how CSwitchFade blends a stage in and out. Switching off ramps down at once and then
 * stops calling the stage; switching on first runs the stage unheard until it has settled, then
 * ramps up. The input is mostly all ones and the stage doubles it, so the output shows directly
 * how much of the stage is heard.
 */
#include "dsp/filters/switch_fade.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

/// A stage that doubles the signal, and counts the frames it was given.
struct CDoubler {
    std::size_t frames = 0;

    void operator()(StereoBlock block) {
        frames += block.size();
        Samples(block) *= 2;
    }
};

/// The share of the doubled signal in each frame of an output whose input was all ones.
std::vector<double> WetShares(const Signal<2>& output) {
    std::vector<double> shares;
    // With an input of 1 and a stage output of 2, a share s gives (1 - s) + 2s = 1 + s.
    for (const StereoFrame& frame : output) shares.push_back(frame[0] - 1);
    return shares;
}

TEST(SwitchFade, StartsAsSwitchedThenRampsOutAtOnceAndInAfterTheStageHasCaughtUp) {
    constexpr std::size_t kWetDelay = 100;
    constexpr std::size_t kPrime = kWetDelay + CSwitchFade<2>::kPrimeFrames;
    constexpr std::size_t kRamp = CSwitchFade<2>::kRampFrames;
    for (const int frames : kBlockLengths) {
        SCOPED_TRACE(frames);
        CSwitchFade<2> fade(0, kWetDelay);
        CDoubler stage;
        const auto run = [&](bool on, std::size_t length) {
            // Rounded down to whole blocks, so a run can be a little shorter than asked.
            const Signal<2> ones(length / frames * frames, StereoFrame::Ones());
            // std::ref lets the fade call this very stage; a copy would keep the frame count to
            // itself.
            return WetShares(
                InBlocks(ones, {frames}, [&](StereoBlock block) { fade.Process(block, on, std::ref(stage)); }));
        };

        // The first block takes the switch as it finds it: fully on from frame 0, without a ramp.
        const auto started = run(true, 2048);
        EXPECT_EQ(*std::ranges::min_element(started), 1);

        const auto off = run(false, 4096);
        for (const std::size_t frame : {std::size_t{0}, kRamp / 2, kRamp - 2}) {
            // The ramp moves in its very first frame, so frame n has already gone n + 1 steps.
            EXPECT_NEAR(off[frame], 1 - (frame + 1.0) / kRamp, 1e-3) << frame;
        }
        EXPECT_EQ(off.back(), 0);
        const std::size_t ranUntil = stage.frames;
        // With the ramp over, the stage must not be called at all, so its count stands still.
        run(false, 1024);
        EXPECT_EQ(stage.frames, ranUntil);

        const auto on = run(true, 8192);
        // The ramp in starts only at a block boundary: 1000 frames to prime in blocks of 64 would
        // become 1024.
        const std::size_t primed = (kPrime + frames - 1) / frames * frames;  // to the end of a block
        EXPECT_EQ(on[primed - 1], 0);
        EXPECT_NEAR(on[primed + kRamp / 2], (kRamp / 2 + 1.0) / kRamp, 1e-3);
        EXPECT_EQ(on[primed + kRamp + frames], 1);
    }
}

TEST(SwitchFade, SettlesInTheUnheardBlocksFromRestAndComesBackAtOnceWhileStillHeard) {
    constexpr std::size_t kPrime = CSwitchFade<2>::kPrimeFrames;
    constexpr std::size_t kRamp = CSwitchFade<2>::kRampFrames;
    for (const int frames : kBlockLengths) {
        SCOPED_TRACE(frames);
        CSwitchFade<2> fade;
        std::size_t settled = 0;
        const auto run = [&](bool on, std::size_t length) {
            const Signal<2> ones(length / frames * frames, StereoFrame::Ones());
            return WetShares(InBlocks(ones, {frames}, [&](StereoBlock block) {
                fade.Process(block, on, [&](StereoBlock wet) {
                    // Settling is asked from inside the stage's call, where it tells whether this
                    // block is one of the unheard ones.
                    if (fade.Settling()) settled += wet.size();
                    Samples(wet) *= 2;
                });
            }));
        };
        // Starts switched off, so the stage has not run before it is switched on.
        run(false, 1024);
        const auto on = run(true, 8192);
        EXPECT_EQ(settled, (kPrime + frames - 1) / frames * frames);
        EXPECT_EQ(on[settled - 1], 0);
        EXPECT_GT(on[settled], 0);

        // Off for half the ramp, then on again: the share climbs back from where it stood, without settling.
        settled = 0;
        const auto off = run(false, kRamp / 2);
        const auto back = run(true, kRamp);
        // Compared with where the share really stood, since rounding to whole blocks can end the
        // run before half the ramp; the first frame back is one step higher.
        EXPECT_NEAR(back.front(), off.back() + 1.0 / kRamp, 1e-3);
        EXPECT_EQ(settled, 0);
    }
}

TEST(SwitchFade, WhileOffDelaysTheSignalAsTheStageSays) {
    const auto noise = Noise(0.5f, 0.05);
    for (const std::size_t delay : {0, 4, 300}) {
        CSwitchFade<2> fade(delay);
        CDoubler stage;
        const auto output =
            InBlocks(noise, {}, [&](StereoBlock block) { fade.Process(block, false, std::ref(stage)); });
        // While off, the signal must come through bit for bit, only later by the given delay, and
        // without a call to the stage.
        EXPECT_EQ(LargestDifference(output, noise, delay), 0) << delay;
        EXPECT_EQ(stage.frames, 0);
    }
}

}  // namespace
}  // namespace vantik::dsp
