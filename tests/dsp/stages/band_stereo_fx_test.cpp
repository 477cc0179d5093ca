/*
 * Feeds square waves, whose magnitude is constant, through the limiter and cleaner roles and
 * checks how far and how fast the side is lowered. Even lanes carry mid or left, odd lanes side or
 * right. The stage and meters persist between runs of one test, so their order matters.
 */
#include "dsp/stages/band_stereo_fx.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

using Role = CBandStereoFx::Role;

/// Both thresholds are -25 dB by default.
class BandStereoFx : public testing::Test {
protected:
    Signal<kBandLanes> Run(Role role, bool midSide, float first, float second, double seconds) {
        const auto settings = CBandStereoFx::Prepare(preset_, role, {setup_, {}});
        const auto output = InBlocks(Square<kBandLanes>(PerChannel<kBandLanes>(first, second), seconds), {},
                                     [&](BandBlock block) { stage_.Process(block, midSide, settings, meters_); });
        CBandStereoFx::Report(meters_, role, vu_);
        return output;
    }

    SetupPreset setup_;
    StereoFxPreset preset_;
    CBandStereoFx stage_;
    CBandStereoFx::Meters meters_;
    StereoFxVu vu_;
};

TEST_F(BandStereoFx, LimiterHoldsTheSideToItsThresholdAtItsRatesAndLeavesTheMid) {
    // The first band's side ends at -25 dB, the zeros leave theirs alone, and 100 removes the last
    // band's side, lane 11.
    preset_.lim_threshold = {50, 0, 0, 0, 0, 100};
    const auto loud = Run(Role::Limiter, true, 2, FromDb(-5), 0.08);
    EXPECT_NEAR(DbAt(loud, 0.004, 1), -5 - 3000 * 0.004, 0.05);
    EXPECT_NEAR(DbAt(loud, 0.07, 1), -25, 0.01);
    EXPECT_NEAR(DbAt(loud, 0.07, 3), -5, 0.01);
    EXPECT_EQ(PeakFrom(loud, 0, 11), 0);
    EXPECT_EQ(std::abs(loud.back()[10]), 2);

    EXPECT_NEAR(vu_.lim_bdvu.pk[0], 40, 0.01);
    EXPECT_NEAR(vu_.lim_vu.hold, 100, 0.01);
    EXPECT_NEAR(vu_.lim_vu.pk, (40 + 100) / 6.0, 0.01);

    // This run starts with the 20 dB cut the loud one left and recovers at 50 dB/s: after 0.2 s,
    // -40 - 20 + 10 = -50 dB.
    EXPECT_NEAR(DbAt(Run(Role::Limiter, true, 2, FromDb(-40), 0.24), 0.2, 1), -40 - 20 + 50 * 0.2, 0.02);
}

TEST_F(BandStereoFx, LimiterTakesTheWholeDifferenceOfLeftAndRightAsTheSide) {
    const BandLanes output = Run(Role::Limiter, false, 0.8f, 0.2f, 0.08).back().abs();
    EXPECT_NEAR(output[0] + output[1], 1, 1e-6);
    // -25 dB is about 0.056, so 0.8 and 0.2 end near 0.528 and 0.472.
    EXPECT_NEAR(Db(output[0] - output[1]), -25, 0.01);
}

TEST_F(BandStereoFx, CleanerNarrowsAtOnceByTheLouderChannel) {
    const auto output = Run(Role::Cleaner, true, FromDb(-5), FromDb(-40), 0.08);
    EXPECT_NEAR(DbAt(output, 0, 0), -5, 0.01);
    // The mid is 20 dB over the threshold, so the side drops 20 dB from the first frame, though
    // itself below it. That gain of 0.1 reads as 90 on the meter.
    EXPECT_NEAR(DbAt(output, 0, 1), -60, 0.01);
    EXPECT_NEAR(vu_.clean_bdvu.hold[2], 90, 0.01);

    preset_.clean_on = false;
    EXPECT_NEAR(DbAt(Run(Role::Cleaner, true, FromDb(-5), FromDb(-40), 0.08), 0, 1), -40, 0.01);
    EXPECT_EQ(vu_.clean_vu.hold, 0);
}

TEST_F(BandStereoFx, CleanersMeterComesBackAfterASideWasCut) {
    preset_.clean_threshold = Each(100);
    Run(Role::Cleaner, true, 0.1f, 0.1f, 0.08);
    EXPECT_EQ(vu_.clean_vu.pk, 100);

    preset_.clean_threshold = Each(0);
    // Long enough for the held peak to fall from 100 to exactly 0 as well.
    Run(Role::Cleaner, true, 0.1f, 0.1f, 2.5);
    EXPECT_EQ(vu_.clean_vu.pk, 0);
    EXPECT_EQ(vu_.clean_vu.hold, 0);
}

}  // namespace
}  // namespace vantik::dsp
