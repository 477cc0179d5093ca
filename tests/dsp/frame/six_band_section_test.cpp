#include "dsp/frame/six_band_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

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

/// White noise through a resonance at `hz`, as a voice's formant: nearly all of it lies in one band or two.
Signal<2> ShapedNoise(double hz, double seconds) {
    Signal<2> signal = Noise(0.05f, seconds);
    constexpr double kPoleRadius = 0.995;
    const double feedback = 2 * kPoleRadius * std::cos(2 * std::numbers::pi * hz / kChainRateHz);
    Lanes<2> last = Lanes<2>::Zero();
    Lanes<2> before = Lanes<2>::Zero();
    for (auto& frame : signal) {
        const Lanes<2> next =
            frame + static_cast<float>(feedback) * last - static_cast<float>(kPoleRadius * kPoleRadius) * before;
        before = last;
        last = next;
        frame = next;
    }
    return signal;
}

/// The two runs that a test of the compressor's switch compares.
enum class Compressor { LeftOn, SwitchedOffAndOn };

/// The section over `programme` with the compressor left on all along, or switched off over the frames from
/// `offFrom` to `backAt`; the input stage says standby from `standbyFrom` on. Its 50 ms levels from `seconds` on.
std::vector<double> LevelsWithTheCompressor(Compressor run, const PresetRecord& preset, const Signal<2>& programme,
                                            std::size_t offFrom, std::size_t backAt, std::size_t standbyFrom,
                                            double seconds) {
    const StageContext context;
    CSixBandSection section;
    CSixBandSection::Meters meters;
    const auto on = CSixBandSection::Prepare(preset, context);
    PresetRecord resting = preset;
    resting.bandprocess.on = run == Compressor::LeftOn;
    const auto off = CSixBandSection::Prepare(resting, context);
    std::size_t frame = 0;
    const Signal<2> output = InBlocks(programme, context.timing, [&](StereoBlock block) {
        section.Process(block, frame >= standbyFrom, false, frame >= offFrom && frame < backAt ? off : on, meters);
        frame += block.size();
    });
    return WindowsDb(output, FrameAt(seconds), FrameAt(0.05));
}

/// Switched off and back on, the compressor sounds as it does left on, from `seconds` on.
void ExpectAsLeftOn(const PresetRecord& preset, const Signal<2>& programme, std::size_t offFrom, std::size_t backAt,
                    std::size_t standbyFrom, double seconds) {
    const auto switched =
        LevelsWithTheCompressor(Compressor::SwitchedOffAndOn, preset, programme, offFrom, backAt, standbyFrom, seconds);
    const auto allAlong =
        LevelsWithTheCompressor(Compressor::LeftOn, preset, programme, offFrom, backAt, standbyFrom, seconds);
    ASSERT_EQ(switched.size(), allAlong.size());
    for (std::size_t window = 0; window < switched.size(); ++window) {
        EXPECT_NEAR(switched[window], allAlong[window], 0.5) << window * 50 << " ms from " << seconds << " s";
    }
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

// The compressor alone on the six bands is switched off, so that the whole section rests, while the programme drops
// 20 dB; it is switched back on in a pause before a word. It must come in where it would stand had it run all along,
// since it follows the bands unheard while off, not where that moment of the pause sends gains that stood still
// through the rest, which its slow attack takes a quarter of a second to undo.
TEST(SixBandSection, CompressorAloneBackFromALongRestWhereItWouldStandHadItRunAllAlong) {
    PresetRecord preset;
    preset.bandexp.on = false;
    preset.bandlook.on = false;
    preset.bandprocess.attack = Each(20);
    preset.bandprocess.release = Each(10);
    const auto scaled = [](Signal<2> signal, double db) {
        for (auto& frame : signal) frame *= FromDb(db);
        return signal;
    };
    const Signal<2> loud = ShapedNoise(1000, 0.5);
    const Signal<2> rest = scaled(ShapedNoise(1000, 2), -20);
    const Signal<2> pause = Silence(0.02);
    const Signal<2> word = scaled(ShapedNoise(1000, 0.3), -20);
    const Signal<2> programme = Join(Join(Join(loud, rest), pause), word);
    const double wordStarts = static_cast<double>(loud.size() + rest.size() + pause.size()) / kChainRateHz;
    ExpectAsLeftOn(preset, programme, loud.size(), loud.size() + rest.size(), programme.size(), wordStarts);
}

// The compressor alone on the six bands rests through a word and the pause after it, with its thresholds following
// the bands' balance in full. The word is all bass; in the pause, where the balance the bands read stands still, only
// a hiss is left, still loud enough to compress. Switched back on in the pause, it must come in where it would stand
// had it run all along: on the word's balance, not on the hiss's, which would have held the hiss a further 20 dB
// down.
TEST(SixBandSection, CompressorAloneBackInAPauseReadsTheBalanceAsItWouldHadItRun) {
    PresetRecord preset;
    preset.bandexp.on = false;
    preset.bandlook.on = false;
    preset.bandprocess.fidelity = Each(100);
    preset.bandprocess.fidelity_speed = 0.5f;
    preset.bandprocess.attack = Each(20);
    const Signal<2> word = ShapedNoise(150, 2);
    const Signal<2> hiss = ShapedNoise(9000, 1.5);
    const Signal<2> programme = Join(word, hiss);
    const std::size_t backAt = word.size() + FrameAt(0.5);
    ExpectAsLeftOn(preset, programme, FrameAt(0.5), backAt, word.size(),
                   static_cast<double>(backAt) / kChainRateHz + 0.05);
}

// At rest the crossover's meters read nothing, the bands' balance among them, as those of a crossover switched off;
// the compressor that listens meanwhile keeps the balance it reads to itself, in words and in pauses alike.
TEST(SixBandSection, AtRestItsCrossoverMetersReadNothing) {
    PresetRecord preset;
    preset.bandexp.on = false;
    preset.bandlook.on = false;
    preset.bandprocess.fidelity_speed = 0.5f;
    const StageContext context;
    const auto on = CSixBandSection::Prepare(preset, context);
    preset.bandprocess.on = false;
    const auto off = CSixBandSection::Prepare(preset, context);
    ASSERT_FALSE(off.split);
    ASSERT_TRUE(off.process.listening);
    CSixBandSection section;
    CSixBandSection::Meters meters;
    const auto run = [&](const CSixBandSection::Settings& settings, bool standby) {
        InBlocks(ShapedNoise(150, 1), context.timing,
                 [&](StereoBlock block) { section.Process(block, standby, false, settings, meters); });
    };
    run(on, false);
    ASSERT_GT(meters.crossover.deviations.abs().maxCoeff(), 6) << "the bass alone leaves the balance far off even";
    for (const bool standby : {false, true}) {
        run(off, standby);
        EXPECT_EQ(meters.crossover.deviations.abs().maxCoeff(), 0) << (standby ? "in a pause" : "in a word");
    }
}

// A look-ahead that stops with the whole section, as the last stage on the bands is switched off, keeps no watched
// peak: a new sound's settle would read it as a limiter that runs. Kept split by the expander, it stops by its own
// switch, and keeps none either.
TEST(SixBandSection, ALookaheadStoppedWithTheSectionKeepsNoWatchedPeak) {
    for (const bool expander : {false, true}) {
        SCOPED_TRACE(expander ? "bands kept split" : "the section at rest");
        PresetRecord preset;
        preset.setup.preset_mode = PresetMode::Tz3;
        preset.bandexp.on = expander;
        preset.bandprocess.on = false;
        preset.bandlook.on = true;
        preset.bandlook.drive = Each(12);
        const StageContext context{preset.setup, {}, true};
        auto on = CSixBandSection::Prepare(preset, context);
        PresetRecord stopped = preset;
        stopped.bandlook.on = false;
        auto off = CSixBandSection::Prepare(stopped, context);
        on.lookahead.core.watch = off.lookahead.core.watch = 5;
        ASSERT_EQ(off.split, expander);
        CSixBandSection section;
        CSixBandSection::Meters meters;
        const auto run = [&](const Signal<2>& input, const CSixBandSection::Settings& settings) {
            InBlocks(input, context.timing,
                     [&](StereoBlock block) { section.Process(block, false, false, settings, meters); });
        };
        run(Sine(1000, 0.5, 0.5), on);
        ASSERT_TRUE(section.GetLookahead().GetCore().Watched(5));
        run(Sine(1000, 0.01, 2), off);
        EXPECT_FALSE(section.GetLookahead().GetCore().Watched(5));
    }
}

// A voice-like noise, nearly all of it between the third and fourth edges, is compressed there while the first band
// holds next to nothing. Then every edge moves above it, so that the first band takes it all in. Its level after the
// move may go no more than 3 dB over the louder of the runs on either set of edges all along, as the bound of a
// change on programme: a first band that kept its own gain held the noise at the gain of the bass, which the slow
// attack here takes seconds to bring down. It is heard at every block length a host may give.
TEST(SixBandSection, ALargeCrossoverMoveKeepsTheProgrammesLevelWithinTheBound) {
    constexpr double kMoveSeconds = 3;
    constexpr double kSeconds = 5;
    const Signal<2> noise = ShapedNoise(1700, kSeconds);
    PresetRecord preset;
    preset.bandexp.on = false;
    preset.bandlook.on = false;
    preset.bandprocess.attack = Each(5);  // dB/s
    const Crossovers<kProcessBands> oldEdges = preset.bandprocess.freq;
    const Crossovers<kProcessBands> newEdges = {5000, 6000, 8000, 10000, 15000};
    for (const int frames : {32, 128, static_cast<int>(kMaxBlockFrames)}) {
        SCOPED_TRACE(frames);
        StageContext context;
        context.timing = {frames};
        const auto run = [&](std::optional<double> moveAt, const Crossovers<kProcessBands>& first) {
            CSixBandSection section;
            CSixBandSection::Meters meters;
            Signal<2> output = noise;
            for (std::size_t start = 0; start + frames <= output.size(); start += frames) {
                preset.bandprocess.freq = moveAt && start >= FrameAt(*moveAt) ? newEdges : first;
                const auto settings = CSixBandSection::Prepare(preset, context);
                section.Process(StereoBlock(output).subspan(start, frames), false, false, settings, meters);
            }
            return WindowsDb(output, FrameAt(kMoveSeconds), FrameAt(0.05));
        };
        const auto moved = run(kMoveSeconds, oldEdges);
        const auto before = run(std::nullopt, oldEdges);
        const auto after = run(std::nullopt, newEdges);
        double overDb = -100;
        for (std::size_t window = 0; window < moved.size(); ++window) {
            overDb = std::max(overDb, moved[window] - std::max(before[window], after[window]));
        }
        EXPECT_LT(overDb, 3);
    }
}

}  // namespace
}  // namespace vantik::dsp
