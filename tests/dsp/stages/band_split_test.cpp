/*
 * Splits blocks into bands, recombines them in place and checks the sound, the meters and the
 * deviations. The fixture prepares settings from the current preset, runs both halves block by
 * block, then reports the meters. The stage and meters outlive a run, so a second run in the same
 * test continues from the state of the first.
 */
#include <gtest/gtest.h>

#include "dsp/signals.h"
#include "dsp/stages/band_lanes.h"
#include "dsp/stages/crossover6.h"

namespace vantik::dsp {
namespace {

class Crossover6 : public testing::Test {
protected:
    Signal<2> SplitAndRecombine(const Signal<2>& input, bool standby = false) {
        // Prepared anew for each run, so a preset field changed between runs takes effect in the
        // next one.
        const auto settings = CCrossover6::Prepare(preset_, {preset_.setup, {}});
        const auto output = InBlocks(input, {}, [&](StereoBlock block) {
            BandBuffer buffer;
            const auto bands = buffer.First(block.size());
            stage_.Split(block, bands, standby, settings, meters_);
            CCrossover6::Recombine(bands, block, settings, meters_);
        });
        CCrossover6::Report(meters_, preset_.bandprocess, vu_);
        return output;
    }

    PresetRecord preset_;
    CCrossover6 stage_;
    CCrossover6::Meters meters_;
    BandProcessVu vu_;
};

TEST_F(Crossover6, MatrixIsUndoneAndListenPicksOneBand) {
    const auto left = Sine<2>(1000, {1, 0}, 0.4);  // on the edge between the third and the fourth band
    auto output = SplitAndRecombine(left);
    EXPECT_NEAR(AmplitudeAt(output, 1000, 0), 1, 1e-3);
    EXPECT_EQ(PeakFrom(output, 0, 1), 0);
    EXPECT_NEAR(vu_.splitin.pk[2], -12.05, 0.1);  // half from the matrix, half from the edge
    EXPECT_EQ(vu_.splitout.pk, vu_.splitin.pk);

    preset_.bandprocess.listen = 3;
    EXPECT_NEAR(AmplitudeAt(SplitAndRecombine(left), 1000), 0.5, 2e-3);
    preset_.bandprocess.listen = 6;
    EXPECT_LT(AmplitudeAt(SplitAndRecombine(left), 1000), 1e-4);
}

TEST_F(Crossover6, IsNeededUntilAllItsStagesAreOffAndThenPassesTheSignalUntouched) {
    const auto noise = Noise(0.5f, 0.08);
    preset_.bandexp.on = preset_.bandprocess.on = false;
    // `bandlook` is still on, and that alone keeps the crossover, with its change to the waveform,
    // in the path.
    EXPECT_TRUE(CCrossover6::IsNeeded(preset_));
    EXPECT_GT(LargestDifference(SplitAndRecombine(noise), noise), 0.1);

    preset_.bandlook.on = false;
    EXPECT_FALSE(CCrossover6::IsNeeded(preset_));
    // Default settings must pass the samples bit for bit, although `stage_` has just filtered the
    // same noise.
    CCrossover6::Settings resting;
    const auto output = InBlocks(noise, {}, [&](StereoBlock block) {
        BandBuffer buffer;
        const auto bands = buffer.First(block.size());
        stage_.Split(block, bands, false, resting, meters_);
        CCrossover6::Recombine(bands, block, resting, meters_);
    });
    CCrossover6::Report(meters_, preset_.bandprocess, vu_);
    EXPECT_EQ(LargestDifference(output, noise), 0);
    EXPECT_FLOAT_EQ(vu_.splitout.hold[0], -140);
    EXPECT_FALSE(resting.midSide);
}

TEST_F(Crossover6, DeviationsShowTheBalanceAndFreezeInStandby) {
    preset_.bandprocess.fidelity_speed = 0.1f;
    SplitAndRecombine(Sine(30000, 0.5, 0.4));
    // Lane 10 is the mid of the sixth band. With the tone in one band of six, its level is 6 times
    // the mean, about 15.6 dB.
    EXPECT_NEAR(meters_.deviations[10], Db(6), 0.1);
    EXPECT_EQ(meters_.deviations[11], meters_.deviations[10]);  // the silent side is linked to the mid

    // A 25 Hz tone would move the balance to the low end; in standby the earlier reading must
    // stay.
    SplitAndRecombine(Sine(25, 0.5, 0.4), true);
    EXPECT_NEAR(meters_.deviations[10], Db(6), 0.1);
}

}  // namespace
}  // namespace vantik::dsp
