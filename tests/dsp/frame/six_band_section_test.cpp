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

// A tone compressed in its band, then every crossover moved above it, so that the lowest band, which held silence,
// takes it in. The bands' gains follow their frequencies as the edges glide: the tone goes on near the gain that held
// it, and comes to where a section on the new edges all along holds it, not at the lowest band's own gain, which the
// slow attack here would take seconds to bring down.
TEST(SixBandSection, BandsGainsFollowTheirFrequenciesAsTheCrossoversMove) {
    constexpr double kHz = 2000;
    const Signal<2> tone = Sine(kHz, Lanes<2>(0.3f, 0.3f), 0.1);
    PresetRecord preset;
    preset.bandexp.on = false;
    preset.bandlook.on = false;
    preset.bandprocess.attack = Each(5);
    preset.bandprocess.release = Each(5);
    const StageContext context;
    CSixBandSection moved;
    CSixBandSection allAlong;
    CSixBandSection::Meters meters;
    const auto run = [&](CSixBandSection& section) {
        const auto settings = CSixBandSection::Prepare(preset, context);
        return Db(
            AmplitudeAt(InBlocks(tone, context.timing,
                                 [&](StereoBlock block) { section.Process(block, false, false, settings, meters); }),
                        kHz, 0));
    };
    for (int settle = 0; settle < 30; ++settle) run(moved);
    const double before = run(moved);
    preset.bandprocess.freq = {5000, 6000, 8000, 10000, 15000};
    for (int settle = 0; settle < 30; ++settle) run(allAlong);
    const double after = run(allAlong);
    for (int tenth = 0; tenth < 5; ++tenth) {
        const double level = run(moved);
        EXPECT_LT(level, std::max(before, after) + 1.5) << tenth;
        EXPECT_GT(level, std::min(before, after) - (tenth == 0 ? 12 : 1.5)) << tenth;
    }
}

}  // namespace
}  // namespace vantik::dsp
