/*
 * Checks the chain's gain ramps, meters, level detectors and glides against values worked out by
 * hand or by a plain search. Most tests feed a steady or short signal whose result follows from a
 * rate in dB per second. Those that loop over kBlockLengths expect the same result whatever the
 * block length, since the objects keep their state from one block to the next.
 */
#include <gtest/gtest.h>

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/offset_glide.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/power_curve.h"
#include "dsp/filters/sliding_maximum.h"
#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

TEST(GainRamp, StartsOnItsTargetThenMovesEachLaneAt200DbPerSecond) {
    for (const int frames : kBlockLengths) {
        CGainRamp<4> ramp;
        const auto run = [&](const Lanes<4>& target, double seconds) {
            return InBlocks(Square<4>(1, seconds), {frames}, [&](Block<4> block) { ramp.Apply(block, target); });
        };
        // The very first block starts on its target without a ramp, so frame 0 already has the
        // gain 0.5.
        EXPECT_EQ(run({1, 1, 0.5f, 0}, 0.08)[0][2], 0.5f);

        const Lanes<4> target{10, 0.1f, 0.5f, 1};
        const auto output = run(target, 0.48);
        // 0.05 s at 200 dB per second is 10 dB, up in lane 0 and down in lane 1. Lane 3 comes from
        // a gain of zero, which ramps as if from -80 dB and so stands at -70.
        EXPECT_NEAR(DbAt(output, 0.05, 0), 10, 0.01);
        EXPECT_NEAR(DbAt(output, 0.05, 1), -10, 0.01);
        EXPECT_NEAR(DbAt(output, 0.05, 3), -70, 0.01);
        // The longest way, 80 dB in lane 3, takes 0.4 s of the 0.48 s, after which the gain must
        // equal the target exactly and not just come close.
        EXPECT_TRUE((output.back().abs() == target).all());
    }
}

TEST(PeakHoldMeter, PeakLetsGoAtOnceAndHoldAfterTwoSecondsTwiceAsFast) {
    struct Reading {
        float hold, pk;
    };
    const auto readAfter = [](auto meter, float extreme, float rest, const Ballistics& ballistics, double seconds) {
        // Only the second lane sees the extreme, yet one reading covers both lanes, so the report
        // must pick the highest level or the lowest gain among them.
        meter.Update({rest, extreme}, ballistics);
        for (long block = std::lround(seconds / ballistics.blockSeconds); block > 0; --block) {
            meter.Update({rest, rest}, ballistics);
        }
        Reading reading{};
        meter.Report(reading);
        return reading;
    };
    for (const int frames : kBlockLengths) {
        // The peak falls from 0 dB at 20 dB per second, 48 dB in 2.4 s. The hold waits 2 s and
        // then falls at 40 dB per second, 16 dB in the remaining 0.4 s.
        const Reading level = readAfter(CLevelMeter<2>(), 1, 0, Ballistics::Falling({frames}), 2.4);
        EXPECT_NEAR(level.pk, -48, 0.1);
        EXPECT_NEAR(level.hold, -16, 0.25);

        // A gain of 0.01 is -40 dB. The peak rises by 16 dB in 0.08 s, which is 200 dB per second,
        // while the hold is still waiting.
        const Reading gain = readAfter(CGainMeter<2>(), 0.01f, 1, Ballistics::Rising({frames}), 0.08);
        EXPECT_NEAR(gain.pk, -24, 0.1);
        EXPECT_NEAR(gain.hold, -40, 0.01);
    }
}

TEST(HalfWaveDetector, ReadsPeaksOrMeansOfTheLastHalfWaves) {
    using Mode = CHalfWaveDetector<2>::Mode;
    // The half-waves are 2 6, then -1 0 -2, then 1, then -1 0 0: a zero does not end one. The peak
    // covers the running half-wave and the finished ones before it, so 6 lasts to frame 4 with one
    // kept and to frame 5 with two. A mean appears only when its half-wave has ended: the floor
    // stands until frame 2, and (1 + 0 + 2) / 3 = 1 shows from frame 5.
    const std::vector<float> left{2, 6, -1, 0, -2, 1, -1, 0, 0};
    const struct {
        Mode mode;
        std::vector<float> levels;
    } cases[] = {
        {{.peak = true}, {2, 6, 6, 6, 6, 2, 1, 1, 1}},
        {{.peak = true, .halfWaves = 2}, {2, 6, 6, 6, 6, 6, 2, 2, 2}},
        {{.peak = false}, {kLevelFloor, kLevelFloor, 8 / 3.0f, 8 / 3.0f, 8 / 3.0f, 1, 1, 1, 1}},
    };
    for (auto [mode, expected] : cases) {
        for (const bool linked : {false, true}) {
            Signal<2> block;
            for (const float sample : left) {
                // The right lane stays silent, so it reads the floor by itself and the left lane's
                // level when linked.
                block.emplace_back(sample, 0.0f);
            }
            mode.linked = linked;
            // Input and output are the same block, so each sample has to be read before its level
            // overwrites it.
            CHalfWaveDetector<2>().Follow(block, block, mode);
            for (std::size_t frame = 0; frame < block.size(); ++frame) {
                EXPECT_FLOAT_EQ(block[frame][0], expected[frame]) << frame;
                EXPECT_FLOAT_EQ(block[frame][1], linked ? expected[frame] : kLevelFloor) << frame;
            }
        }
    }
}

TEST(PowerCurve, FollowsThePowerWithinTheErrorOfItsSeriesAndFoldsLargeRatios) {
    const Lanes<4> exponent{0, 1, 0.6f, -1 / 24.0f};
    const CPowerCurve<4> curve(exponent);
    for (float x = 2e-8f; x < 32; x *= 1.07f) {
        const Lanes<4> error = curve.Evaluate(Lanes<4>::Constant(x)) / Lanes<4>::Constant(x).pow(exponent) - 1;
        // An exponent of 0 must give exactly 1, with no error from the series.
        EXPECT_EQ(error[0], 0);
        EXPECT_NEAR(error[1], 0, 1e-6) << x;
        EXPECT_LT(error.abs().maxCoeff(), 1.2e-4) << x;
    }
    // With the exponent 1 the result shows the folded ratio itself: above 32 it is halved until it
    // is back below, so 40 gives 20 and 100 gives 100 / 4 = 25.
    EXPECT_FLOAT_EQ(curve.Evaluate(Lanes<4>::Constant(40))[1], 20);
    EXPECT_FLOAT_EQ(curve.Evaluate(Lanes<4>::Constant(100))[1], 25);
}

TEST(SlidingMaximum, EqualsAPlainSearchAlsoRightAfterTheWindowChanged) {
    const auto noise = Noise<4>(1, 0.08);
    const CSlidingMaximum<4>::Window windows[] = {{1, 0}, {50, 1}, {50, 0}, {700, 0}, {96, 1}};
    CSlidingMaximum<4> maximum(700, -1);
    std::size_t now = 0;
    InBlocks(noise, {96}, [&](Block<4> block) {
        // The window changes every 960 frames, which is ten blocks of 96. Going from 50 to 700
        // frames needs samples that the shorter window had no more use for.
        const auto window = windows[now / 960 % std::size(windows)];
        maximum.Process(block, window);
        for (const auto& found : block) {
            Lanes<4> expected = Lanes<4>::Constant(-1);
            // A window of 50 frames with lag 1 covers the ages 1 to 50. Before the first frame
            // there is nothing to find, so the start value -1 stands.
            for (std::size_t age = window.lag; age < window.lag + window.frames && age <= now; ++age) {
                expected = expected.max(noise[now - age]);
            }
            EXPECT_TRUE((found == expected).all()) << now;
            ++now;
        }
    });
}

TEST(FidelityTracker, ComparesEachBandWithTheMeanOfItsChannel) {
    CFidelityTracker<3> tracker;
    // Lanes alternate between the two channels, band by band. The left one has 0.4, 0.1 and 0.1
    // with a mean of 0.2, so its bands deviate by a factor of 2 and of 1/2, or 6.02 and -6.02 dB;
    // the right one is even and deviates by 0.
    tracker.Follow(Square<8>({0.4f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0, 0}, 0.4), SettlingCoefficient(0.1f));
    EXPECT_NEAR(tracker.Deviations()[0], 6.02, 0.01);
    EXPECT_NEAR(tracker.Deviations()[4], -6.02, 0.01);
    EXPECT_NEAR(tracker.Deviations()[1], 0, 0.01);
    tracker.Link();
    EXPECT_NEAR(tracker.Deviations()[1], 6.02, 0.01);

    // 10 dB at a strength of 0.1 gives 1 dB; 50 dB at full strength is held to 20 dB.
    const Lanes<2> gains = FidelityGains<2>({10, 50}, {0.1f, 1});
    EXPECT_NEAR(Db(gains[0]), 1, 1e-3);
    EXPECT_NEAR(Db(gains[1]), 20, 1e-3);
}

TEST(OffsetGlide, TakesTheChangeTimeAndFinishesBeforeItTakesAHigherTarget) {
    for (const int frames : kBlockLengths) {
        COffsetGlide<2> glide;
        // The glide lives on between calls, so the times of the calls below add up.
        const auto dbAfter = [&](double seconds, bool voice, float offsetDb) {
            const auto settings = COffsetGlide<2>::Prepare({offsetDb, offsetDb}, true, 1, {frames});
            float gain = 0;
            for (std::size_t block = 0; block < FrameAt(seconds) / frames; ++block) {
                gain = glide.Step(voice, settings)[0];
            }
            return Db(gain);
        };
        // The way to -10 dB takes 1 s, so 0.48 s gives -4.8. The higher target -5 has to wait: at
        // 0.96 s the gain is at -9.6, still on its way to -10. It then turns and has 1 s for the
        // way up to -5. Without voice it returns to 0 dB, again in 1 s, and 0.8 s of that leaves
        // -1.
        EXPECT_NEAR(dbAfter(0.48, true, -10), -4.8, 0.01);
        EXPECT_NEAR(dbAfter(0.48, true, -5), -9.6, 0.01);
        EXPECT_NEAR(dbAfter(1.2, true, -5), -5, 0.01);
        EXPECT_NEAR(dbAfter(0.8, false, -5), -1, 0.01);
    }
}

// The setup's change time moved while a voice offset glides, its target as it was: the rest of the way goes at the
// new pace, and a verdict that comes later glides at it too.
TEST(OffsetGlide, TakesANewChangeTimeAtOnce) {
    for (const int frames : kBlockLengths) {
        COffsetGlide<2> glide;
        const auto dbAfter = [&](double seconds, bool voice, float changeSeconds) {
            const auto settings = COffsetGlide<2>::Prepare({-10, -10}, true, changeSeconds, {frames});
            float gain = 0;
            for (std::size_t block = 0; block < FrameAt(seconds) / frames; ++block) {
                gain = glide.Step(voice, settings)[0];
            }
            return Db(gain);
        };
        // 10 dB per second gives -2.4 dB after 0.24 s. Halving the change time doubles the pace,
        // so the next 0.24 s add 4.8 dB. From -10 the way back runs at 20 dB per second too and
        // reaches -5.2.
        EXPECT_NEAR(dbAfter(0.24, true, 1), -2.4, 0.01);
        EXPECT_NEAR(dbAfter(0.24, true, 0.5), -7.2, 0.01);
        EXPECT_NEAR(dbAfter(0.6, true, 0.5), -10, 0.01);
        EXPECT_NEAR(dbAfter(0.24, false, 0.5), -5.2, 0.01);
    }
}

}  // namespace
}  // namespace vantik::dsp
