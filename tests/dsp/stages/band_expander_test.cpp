#include "dsp/stages/band_expander.h"

#include <gtest/gtest.h>

#include "dsp/filters/switch_fade.h"
#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

class BandExpander : public testing::Test {
protected:
    Signal<kBandLanes> Run(const Signal<kBandLanes>& input) {
        const auto settings = CBandExpander::Prepare(preset_, {setup_, {}});
        const auto output = InBlocks(input, {}, [&](BandBlock block) { stage_.Process(block, settings, meters_); });
        CBandExpander::Report(meters_, vu_);
        return output;
    }

    Signal<kBandLanes> RunAt(double db, double seconds) { return Run(Square<kBandLanes>(FromDb(db), seconds)); }

    SetupPreset setup_;
    BandExpPreset preset_;
    CBandExpander stage_;
    CBandExpander::Meters meters_;
    BandExpVu vu_;
};

TEST_F(BandExpander, StaticCurveHasAFloorASlopeAPlateauASlopeAndACeiling) {
    const PerProcessBand inputDb{-80, -50, -35, -30, -20, -6};
    const PerProcessBand gainDb{-30, -10, 0, 0, 5, 6};
    preset_.drive = Each(3);
    preset_.postgain = Each(-1);
    const auto output = Run(Square<kBandLanes>(DbToLinear(PerBand(inputDb) - 3), 0.8));
    for (int band = 0; band < 6; ++band) {
        EXPECT_NEAR(DbAt(output, 0.79, 2 * band), inputDb[band] + gainDb[band] - 1, 0.01) << band;
        EXPECT_NEAR(vu_.down.pk[band] + vu_.up.pk[band], gainDb[band], 0.01) << band;
    }
}

TEST_F(BandExpander, GainsRiseAtTheAttackAndFallAtTheReleaseAfterTheSustain) {
    EXPECT_NEAR(DbAt(RunAt(-6, 0.08), 0.01), -6 + 300 * 0.01, 0.01);

    // The de-clipper's gain last rose at 20 ms, so its 80 ms of sustain end 20 ms into this run.
    EXPECT_NEAR(DbAt(RunAt(-35, 1.28), 0.42), -35 + 6 - 5 * 0.4, 0.02);
    EXPECT_NEAR(DbAt(RunAt(-80, 0.8), 0.2), -80 - 50 * 0.2, 0.02);

    const auto burst = Run(Join(Square<kBandLanes>(FromDb(-35), 0.08), Square<kBandLanes>(FromDb(-80), 0.16)));
    const double riseSeconds = 30.0 / 7000;
    EXPECT_NEAR(DbAt(burst, 0.002), -35 - 30 + 7000 * 0.002, 0.1);
    EXPECT_NEAR(DbAt(burst, 0.088), -80, 0.01);
    EXPECT_NEAR(DbAt(burst, riseSeconds + 0.085 + 0.1), -80 - 50 * 0.1, 0.02);
}

// A ceiling raised on loud peaks lets the gain up at the release rate, not the attack's 300 dB/s: at once, it jumped
// the peaks by the whole step into the limiters, and the step clicked.
TEST_F(BandExpander, ARaisedCeilingOpensAtTheReleaseRate) {
    preset_.up_max = Each(2);
    RunAt(-6, 0.16);
    preset_.up_max = Each(7);
    const auto raised = RunAt(-6, 1.28);
    EXPECT_NEAR(DbAt(raised, 0.1), -6 + 2 + 5 * 0.1, 0.02);
    EXPECT_NEAR(DbAt(raised, 1.2), -6 + 7, 0.01);
}

TEST_F(BandExpander, StereoDenoisingNarrowsAFaintDifferenceUnlessTheChannelsAreLinked) {
    setup_.band_matricing = false;
    const float mid = FromDb(-35);
    const float side = FromDb(-50);
    const auto input = Square<kBandLanes>(PerChannel<kBandLanes>(mid + side, mid - side), 0.4);
    const BandLanes narrowed = Run(input).back().abs();
    EXPECT_NEAR(Db((narrowed[0] + narrowed[1]) / 2), -35, 0.01);
    EXPECT_NEAR(Db((narrowed[0] - narrowed[1]) / 2), -60, 0.01);

    preset_.stereo_link = true;
    EXPECT_LT(LargestDifference(Run(input), input, 0, FrameAt(0.1)), 1e-7);
}

TEST_F(BandExpander, EachHalfAndTheWholeCanBeSwitchedOff) {
    preset_.down_on = preset_.up_on = false;
    EXPECT_NEAR(DbAt(RunAt(-80, 0.16), 0.15), -80, 1e-3);
    EXPECT_NEAR(DbAt(RunAt(-6, 0.16), 0.15), -6, 1e-3);

    preset_ = {};
    preset_.on = false;
    const auto noise = Noise<kBandLanes>(1, 0.08);
    EXPECT_EQ(LargestDifference(Run(noise), noise, 0, CSwitchFade<kBandLanes>::kRampFrames + kMaxBlockFrames), 0);
    EXPECT_FLOAT_EQ(vu_.up.hold[0], -140);
}

// Back from rest, the de-clipper finds its gain where it stopped, 6 dB up on loud peaks. It must come in where it
// would stand had it run through the rest, falling at its release since the signal went down, neither still where
// it stopped nor where a moment of the quieter signal puts it.
TEST_F(BandExpander, ComesBackFromRestWhereItWouldStandHadItRunAllAlong) {
    CBandExpander allAlong;
    CBandExpander::Meters meters;
    const auto runAllAlong = [&](double db, double seconds) {
        const auto settings = CBandExpander::Prepare(preset_, {setup_, {}});
        return InBlocks(Square<kBandLanes>(FromDb(db), seconds), {},
                        [&](BandBlock block) { allAlong.Process(block, settings, meters); });
    };
    RunAt(-6, 0.16);
    runAllAlong(-6, 0.16);
    preset_.on = false;
    RunAt(-35, 0.16);
    preset_.on = true;
    runAllAlong(-35, 0.16);
    const double back = DbAt(RunAt(-35, 0.16), 0.15);
    EXPECT_NEAR(back, DbAt(runAllAlong(-35, 0.16), 0.15), 0.1);
    EXPECT_GT(back, -35 + 3);  // still falling at 5 dB/s
}

}  // namespace
}  // namespace vantik::dsp
