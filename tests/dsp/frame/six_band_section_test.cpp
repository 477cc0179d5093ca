#include "dsp/frame/six_band_section.h"

#include <gtest/gtest.h>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

/// A tone on the left channel alone: its side is as loud as its mid.
double SideOverMidDb(const Signal<2>& output, double hz) {
    Signal<2> sums(output.size());
    for (std::size_t frame = 0; frame < output.size(); ++frame) {
        sums[frame] = SumAndDifference(output[frame]);
    }
    return Db(AmplitudeAt(sums, hz, 1) / AmplitudeAt(sums, hz, 0));
}

// The bands' side limiter removes the side, then the section rests while the side is let through, and comes back:
// the side must stand where it would had the section run through the rest, as long as the rest lasted, not where the
// limiter held it before the rest.
TEST(SixBandSection, BandSideEffectsComeBackWhereTheyWouldStandHadTheSectionRunAllAlong) {
    constexpr double kHz = 1000;
    const Signal<2> leftOnly = Sine(kHz, Lanes<2>(0.02f, 0), 0.24);
    PresetRecord preset;
    preset.bandexp.on = false;
    preset.bandlook.on = false;
    preset.stereofx.lim_threshold = Each(100);
    const StageContext context;
    CSixBandSection section;
    CSixBandSection allAlong;
    CSixBandSection::Meters meters;
    const auto run = [&](CSixBandSection& which) {
        const auto settings = CSixBandSection::Prepare(preset, context);
        return InBlocks(leftOnly, context.timing,
                        [&](StereoBlock block) { which.Process(block, false, false, settings, meters); });
    };

    EXPECT_LT(SideOverMidDb(run(section), kHz), -40);
    run(allAlong);
    preset.stereofx.lim_threshold = Each(0);
    for (int rest = 0; rest < 3; ++rest) run(allAlong);
    preset.bandprocess.on = false;
    for (int rest = 0; rest < 3; ++rest) EXPECT_NEAR(SideOverMidDb(run(section), kHz), 0, 0.5);
    preset.bandprocess.on = true;
    // Where it stopped, the side stood 40 dB down.
    const double back = SideOverMidDb(run(section), kHz);
    EXPECT_NEAR(back, SideOverMidDb(run(allAlong), kHz), 3);
}

}  // namespace
}  // namespace vantik::dsp
