/*
 * Checks that the mono detector measures a source's direction, switches after enough votes and
 * folds the sound to mono on request. Squares panned to a known angle stand for a central voice or
 * a source off centre, and noise for a wide programme. A rig carries the detector's state from one
 * run to the next, so the durations within a test add up.
 */
#include "dsp/stages/mono_detect.h"

#include <gtest/gtest.h>

#include "dsp/stages/stage_rig.h"

namespace vantik::dsp {
namespace {

/// The level that the detector waits for takes 2.3 s of a full-scale programme to build up.
const double kWarmUpSeconds = 2.4;

/// A full-scale source at an angle from the centre.
Signal<2> Panned(double degrees, double seconds) {
    // At the centre both gains are equal, and at 45 degrees only the second channel sounds. Beyond
    // that the two have opposite signs, which is why the scaling goes by absolute values.
    const double angle = (45 + degrees) * std::numbers::pi / 180;
    const StereoFrame gains(std::cos(angle), std::sin(angle));
    return Square<2>(gains / gains.abs().maxCoeff(), seconds);
}

MonoDetectVu Reading(const StageRig<CMonoDetect>& rig) {
    MonoDetectVu vu;
    CMonoDetect::Report(rig.meters, rig.settings, vu);
    return vu;
}

TEST(MonoDetect, MeasuresTheDirectionAllAround) {
    for (const double degrees : {-89.0, -60.0, -45.0, -10.0, 0.0, 4.0, 30.0, 45.0, 75.0}) {
        auto rig = RigFor<CMonoDetect>(MonoDetectSettings{});
        rig.Run(Panned(degrees, 0.8));
        const MonoDetectVu vu = Reading(rig);
        // A direction within the central range is reported in avgpan, any other in pan, and the
        // field not in use reads 0.
        const bool central = std::abs(degrees) < 6.3;
        EXPECT_NEAR(vu.avgpan, central ? degrees : 0, 0.005) << degrees;
        EXPECT_NEAR(vu.pan, central ? 0 : degrees, 0.005) << degrees;
        EXPECT_NEAR(vu.dev, 0, 0.005) << degrees;
    }
}

TEST(MonoDetect, SwitchesAfterItsCountOfVotesAtEveryBlockLength) {
    for (const int frames : kBlockLengths) {
        auto rig = RigFor<CMonoDetect>(MonoDetectSettings{}, WithBlocksOf(frames));
        rig.Run(Panned(0, 2.24));
        EXPECT_EQ(Reading(rig).vucount, 0) << frames;
        rig.Run(Panned(0, 0.56));
        EXPECT_FALSE(Reading(rig).active) << frames;
        rig.Run(Panned(0, 0.08));
        EXPECT_TRUE(Reading(rig).active) << frames;
        EXPECT_EQ(Reading(rig).vucount, 100);

        rig.Run(Noise(0.5f, 1.04));  // 52 of the 55 votes that it takes
        EXPECT_TRUE(Reading(rig).active) << frames;
        // A vote falls every 20 ms. From a full count of 27, 52 votes against leave -25, shown as
        // a percentage cut to a whole number: -92.
        EXPECT_EQ(Reading(rig).vucount, -25 * 100 / 27) << frames;
        rig.Run(Noise(0.5f, 0.08));
        EXPECT_FALSE(Reading(rig).active) << frames;
    }
}

TEST(MonoDetect, IgnoresQuietFramesAndSurvivesHugeOnes) {
    auto rig = RigFor<CMonoDetect>(MonoDetectSettings{});
    rig.Run(Noise(0.004f, 0.2));
    EXPECT_EQ(Reading(rig).dev, 0);

    rig.Run(Noise(1e6f, 0.08));
    // Two seconds are less than the usual warm-up, so the burst must have built up the level,
    // without spoiling the measurement of what follows.
    rig.Run(Panned(0, 2));
    EXPECT_TRUE(Reading(rig).active);
}

TEST(MonoDetect, FoldsAVoiceToMonoOnlyWhenAsked) {
    const auto voice = Panned(3, kWarmUpSeconds + 1);
    EXPECT_EQ(LargestDifference(RigFor<CMonoDetect>(MonoDetectSettings{}).Run(voice), voice), 0);

    auto rig = RigFor<CMonoDetect>(MonoDetectSettings{.forcemono = true});
    EXPECT_TRUE((rig.Run(voice).back() == voice.back().mean()).all());
    const auto music = Noise(0.5f, 1.6);
    // The 55 votes against take 1.1 s, so the start of the music may still be folded; from 1.35 s
    // on it must pass unchanged.
    EXPECT_EQ(LargestDifference(rig.Run(music), music, 0, FrameAt(1.35)), 0);
}

}  // namespace
}  // namespace vantik::dsp
