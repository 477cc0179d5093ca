#include <gtest/gtest.h>

#include "dsp/filters/units.h"
#include "dsp/signals.h"
#include "dsp/stages/band_limiter.h"
#include "dsp/stages/band_lookahead.h"

namespace vantik::dsp {
namespace {

/// The threshold is -21 dB by default, and the delay 96 frames.
class BandLookahead : public testing::Test {
protected:
    Signal<kBandLanes> Run(const Signal<kBandLanes>& input, BlockTiming timing = {}) {
        const auto settings = CBandLookahead::Prepare(preset_, true, {setup_, timing});
        CBandLookahead stage;
        CBandLookahead::Meters meters;
        const auto output = InBlocks(
            input, timing, [&](BandBlock block) { stage.Process(block, deviations_, false, settings, meters); });
        CBandLookahead::Report(meters, preset_, vu_);
        latency_ = CBandLookahead::GetLatency(settings);
        return output;
    }

    /// How the compressor before it comes in as the look-ahead is switched back on, in all three runs alike.
    enum class Bands {
        Steady,   ///< it stays as it is
        Ramped,   ///< its make-up comes in 18 dB over 20 ms from the switch
        OneEdit,  ///< switched on in the same edit: unheard for 5 ms, then faded in over 20 ms
    };

    /// Switches the look-ahead back on over bursts 24 dB over a quiet floor after a rest of `rest` s, at blocks of
    /// `frames`, and returns how far the worst window of `windowFrames` over the 0.3 s after comes over both the run
    /// with it off and the run with it on all along, in dB.
    double WorstOver(Bands bands, int frames, double rest, std::size_t windowFrames, std::size_t* worstAt = nullptr) {
        const BlockTiming timing{frames};
        const auto settings = CBandLookahead::Prepare(preset_, true, {setup_, timing});
        constexpr double kMakeUpDb = 18;
        constexpr std::size_t kPrimeFrames = 480;
        constexpr std::size_t kRampFrames = 1920;
        // Quiet stretches with bursts 24 dB louder, their onsets at many places in a block.
        auto input = Noise<kBandLanes>(FromDb(-30), 0.6 + rest + 0.4);
        for (std::size_t frame = 0; frame < input.size(); ++frame) {
            if (frame % 2390 < 950) input[frame] *= FromDb(24);
        }
        const std::size_t offAt = FrameAt(0.3) / frames * frames;
        const std::size_t onAt = FrameAt(0.3 + rest) / frames * frames;
        // The look-ahead off over [from, to).
        const auto run = [&](std::size_t from, std::size_t to) {
            CBandLookahead stage;
            CBandLookahead::Meters meters;
            std::size_t at = 0;
            auto switched = settings;
            return InBlocks(input, timing, [&](BandBlock block) {
                switched.on = at < from || at >= to;
                bool comingIn = false;
                if (bands == Bands::Ramped && at >= onAt) {
                    comingIn = at < onAt + FrameAt(0.025);
                    const double share = std::min(1.0, static_cast<double>(at - onAt) / FrameAt(0.02));
                    Scale(block, BandLanes::Constant(FromDb(kMakeUpDb * share)));
                } else if (bands == Bands::OneEdit && at >= onAt) {
                    comingIn = at < onAt + kPrimeFrames + kRampFrames;
                    for (std::size_t frame = 0; frame < block.size(); ++frame) {
                        const std::size_t into = at + frame - onAt;
                        const double share =
                            into < kPrimeFrames ? 0 : std::min(1.0, double(into - kPrimeFrames) / kRampFrames);
                        block[frame] *= static_cast<float>(1 + share * (FromDb(kMakeUpDb) - 1));
                    }
                }
                stage.Process(block, deviations_, comingIn, switched, meters);
                at += block.size();
            });
        };
        const auto peaksDb = [&](const Signal<kBandLanes>& signal) {
            std::vector<double> peaks;
            for (std::size_t at = onAt; at + windowFrames <= onAt + FrameAt(0.3); at += windowFrames) {
                double peak = 0;
                for (std::size_t frame = at; frame < at + windowFrames; ++frame) {
                    peak = std::max<double>(peak, signal[frame].abs().maxCoeff());
                }
                peaks.push_back(Db(peak));
            }
            return peaks;
        };
        const auto back = peaksDb(run(offAt, onAt));
        const auto off = peaksDb(run(offAt, input.size()));
        const auto own = peaksDb(run(0, 0));
        double worst = -100;
        for (std::size_t window = 0; window < back.size(); ++window) {
            const double over = back[window] - std::max(off[window], own[window]);
            if (over > worst) {
                worst = over;
                if (worstAt) *worstAt = window;
            }
        }
        return worst;
    }

    SetupPreset setup_;
    BandLookPreset preset_;
    BandLanes deviations_ = BandLanes::Zero();
    BandLookVu vu_;
    int latency_ = 0;
};

TEST_F(BandLookahead, UnderTheThresholdItOnlyDelays) {
    const auto noise = Noise<kBandLanes>(FromDb(-22), 0.16);
    preset_.release = Each(0);  // a gain that slipped would stay down
    for (const auto& [ms, frames] : {std::pair{0.5f, 48}, {1.01f, 97}, {10.0f, 960}}) {
        preset_.latency = ms;
        EXPECT_LT(LargestDifference(Run(noise, {480}), noise, frames), 1e-7) << ms;
        EXPECT_EQ(latency_, frames);
    }
}

TEST_F(BandLookahead, EachBandSettlesOnItsCeilingAtTheAttackRate) {
    preset_.threshold = {0, 6, 0, 0, 0, 20};
    preset_.mix = {0, 0, 3, 0, 0, 0};
    preset_.drive = {0, 0, 0, 4, 0, 4};
    deviations_ = PerBand(PerProcessBand{0, 0, 0, 0, 20, 0});  // of which fidelity takes 10 %
    const PerProcessBand outputDb{-21, -15, -18, -21, -19, -6};

    const auto output = Run(Square<kBandLanes>(FromDb(-10), 0.48));
    EXPECT_NEAR(DbAt(output, 0.1), -10 - 50 * 0.1, 0.02);
    for (int band = 0; band < 6; ++band) {
        EXPECT_NEAR(DbAt(output, 0.47, 2 * band), outputDb[band], 0.01) << band;
    }
    EXPECT_NEAR(vu_.gain.pk[3], -15, 0.01);
}

TEST_F(BandLookahead, AnUnlimitedAttackMeetsASuddenPeakInOneOrInBothChannels) {
    preset_.attack = Each(32000);
    auto input = Square<kBandLanes>(FromDb(-30), 0.16);
    input[FrameAt(0.1)][0] = FromDb(-9);
    for (const bool linked : {false, true}) {
        setup_.stereo_link = linked;
        for (const int frames : kBlockLengths) {
            const auto output = Run(input, {frames});
            EXPECT_NEAR(DbAt(output, 0.101, 0), -21, 0.1) << frames;
            EXPECT_NEAR(DbAt(output, 0.101, 1), linked ? -42 : -30, 0.1) << frames;
            EXPECT_NEAR(DbAt(output, 0.101, 2), -30, 0.01) << frames;
            EXPECT_NEAR(DbAt(output, 0.15, 0) - DbAt(output, 0.13, 0), 50 * 0.02, 0.01) << frames;
        }
    }
}

// A new share of fidelity moves the ceiling of a band off the mean over some 300 ms, and the signal that the stage
// holds back meets the ceiling that the block around it has. In long blocks as in short ones, that move may not
// step: the sharpest bend in a low tone under the threshold stays near the tone's own.
TEST_F(BandLookahead, ANewShareOfFidelityMovesTheCeilingWithoutAStep) {
    deviations_ = BandLanes::Constant(10);
    preset_.fidelity = Each(0);
    const auto input = Sine<kBandLanes>(100, FromDb(-30), 0.3);
    const auto bend = [](const Signal<kBandLanes>& signal, std::size_t from, std::size_t to) {
        double largest = 0;
        for (std::size_t frame = from + 2; frame < to; ++frame) {
            const auto second = signal[frame] - 2 * signal[frame - 1] + signal[frame - 2];
            largest = std::max(largest, static_cast<double>(second.abs().maxCoeff()));
        }
        return largest;
    };
    for (const int frames : {128, 512}) {
        const BlockTiming timing{frames};
        const auto before = CBandLookahead::Prepare(preset_, true, {setup_, timing});
        BandLookPreset wider = preset_;
        wider.fidelity = Each(100);
        const auto after = CBandLookahead::Prepare(wider, true, {setup_, timing});
        CBandLookahead stage;
        CBandLookahead::Meters meters;
        const std::size_t changeAt = FrameAt(0.1) / frames * frames;
        std::size_t at = 0;
        const auto output = InBlocks(input, timing, [&](BandBlock block) {
            stage.Process(block, deviations_, false, at < changeAt ? before : after, meters);
            at += block.size();
        });
        EXPECT_LT(bend(output, changeAt, output.size()), 3 * bend(output, FrameAt(0.02), changeAt))
            << "blocks of " << frames;
    }
}

// What a watched look-ahead keeps tells a change how loud the peaks come in now; once the stage has stopped, it no
// longer tells anything, and the change must not read the last peak and gain as live.
TEST_F(BandLookahead, StoppedItKeepsNoWatchedPeak) {
    const BlockTiming timing{64};
    auto settings = CBandLookahead::Prepare(preset_, true, {setup_, timing});
    settings.core.watch = 5;
    CBandLookahead stage;
    CBandLookahead::Meters meters;
    const auto run = [&](const Signal<kBandLanes>& input) {
        InBlocks(input, timing, [&](BandBlock block) { stage.Process(block, deviations_, false, settings, meters); });
    };
    run(Sine<kBandLanes>(100, FromDb(-6), 0.2));
    const auto loud = stage.GetCore().Watched(5);
    ASSERT_TRUE(loud);
    EXPECT_GT(loud->minCoeff(), FromDb(10));
    settings.on = false;
    run(Sine<kBandLanes>(100, FromDb(-6), 0.5));
    EXPECT_FALSE(stage.GetCore().Watched(5));
    settings.on = true;
    run(Silence<kBandLanes>(0.2));
    EXPECT_TRUE(stage.GetCore().Watched(5));
}

// Two look-aheads that met different peaks before the watch read alike once the same programme comes into both: the
// first watched block, whose peaks reach back before the watch, does not tell how much quieter one reads for the
// rest of a change's settle.
TEST_F(BandLookahead, TwoCoresWatchedOnTheSameProgrammeReadAlike) {
    const BlockTiming timing{256};
    auto settings = CBandLookahead::Prepare(preset_, true, {setup_, timing});
    CBandLookahead old;
    CBandLookahead now;
    CBandLookahead::Meters meters;
    const auto run = [&](CBandLookahead& stage, const Signal<kBandLanes>& input) {
        InBlocks(input, timing, [&](BandBlock block) { stage.Process(block, deviations_, false, settings, meters); });
    };
    run(old, Sine<kBandLanes>(100, FromDb(-3), 0.05));
    run(now, Sine<kBandLanes>(100, FromDb(-15), 0.05));
    settings.core.watch = 5;
    settings.core.watchTypical = true;
    const auto same = Sine<kBandLanes>(100, FromDb(-15), 0.2);
    run(old, same);
    run(now, same);
    const BandLanes quieter = *old.GetCore().Watched(5) / *now.GetCore().Watched(5);
    EXPECT_LT(LinearToDb(quieter.maxCoeff()), 1.5);
}

// Switched back on over loud bursts as the compressor before it brings its peaks in, it is heard no louder than the
// bands pass with it off, nor than its own run would have them. The core meets those peaks fast, and its gain may fall
// to meet a burst late in a block: the depth it caught up on unheard is handed back frame by frame with that gain, so
// that no frame before the burst is lifted by as much as the gain fell. Judged in 1 ms windows over the way in.
TEST_F(BandLookahead, BackOnItLetsNoFrameOverBothTheOffAndTheOwnRun) {
    preset_.drive = Each(10);
    setup_.stereo_link = false;  // each frame's gain answers to its own peak, not to the block's
    for (const int frames : {64, 256}) {
        for (const double rest : {0.2, 1.0, 3.0}) {
            std::size_t at = 0;
            const double worst = WorstOver(Bands::Ramped, frames, rest, 96, &at);
            EXPECT_LT(worst, 0.5) << "blocks of " << frames << ", back after " << rest << " s: " << worst
                                  << " dB over at " << at << " ms";
        }
    }
}

// Its catch-up unheard may not leave it where a quiet moment in that time put it: back on over a burst, the quiet
// after it would lift its gain near unity, and the next burst would come through as neither run lets it. Nor may a
// compressor switched on in the same edit, whose peaks come in as its fade begins, bring bursts through over both.
TEST_F(BandLookahead, BackOnNoBurstAfterTheSwitchComesOverBothTheOffAndTheOwnRun) {
    preset_.drive = Each(10);
    setup_.stereo_link = false;
    const struct {
        Bands bands;
        float attack;
    } cases[] = {{Bands::Steady, 50}, {Bands::Steady, 2000}, {Bands::OneEdit, 50}, {Bands::OneEdit, 2000}};
    for (const auto& [bands, attack] : cases) {
        preset_.attack = Each(attack);
        for (const int frames : {64, 256}) {
            for (const double rest : {0.2, 1.0, 3.0}) {
                for (const std::size_t window : {std::size_t{96}, std::size_t{4800}}) {
                    std::size_t at = 0;
                    const double worst = WorstOver(bands, frames, rest, window, &at);
                    EXPECT_LT(worst, 0.5)
                        << (bands == Bands::Steady ? "bands steady" : "compressor in the same edit") << ", attack "
                        << attack << ", blocks of " << frames << ", back after " << rest << " s, windows of " << window
                        << ": " << worst << " dB over at " << at;
                }
            }
        }
    }
}

/// With a threshold of -20 dB, and neither drive nor fidelity.
class BandLimiter : public testing::Test {
protected:
    BandLimiter() {
        preset_.base_thres = Each(-20);
        preset_.drive_on = preset_.fidelity_on = false;
    }

    Signal<2> Run(const Signal<2>& input, BlockTiming timing = {}) {
        const auto settings = CBandLimiter::Prepare(preset_, {setup_, timing});
        CBandLimiter stage;
        CBandLimiter::Meters meters;
        const auto output = InBlocks(input, timing, [&](StereoBlock block) { stage.Process(block, settings, meters); });
        CBandLimiter::Report(meters, vu_);
        latency_ = CBandLimiter::GetLatency(settings);
        return output;
    }

    SetupPreset setup_;
    BandLimPreset preset_;
    BandLimVu vu_;
    int latency_ = 0;
};

TEST_F(BandLimiter, QuietBandsComeOutAsTheCrossoverMadeThemEachWithItsDelay) {
    const struct {
        double hz;
        std::size_t delay;
    } bands[] = {{100, 1057}, {1000, 1069}, {10000, 1072}};
    for (int band = 0; band < 3; ++band) {
        const auto input = Sine<2>(bands[band].hz, {0.01f, -0.02f}, 0.16);
        auto split = Silence<8>(0.16);
        CCrossover<3> crossover;
        for (std::size_t start = 0; start < input.size(); start += 128) {
            crossover.Split(std::span(input).subspan(start, 128), std::span(split).subspan(start, 128),
                            CCrossover<3>::Design(preset_.freq));
        }
        auto expected = input;
        ExtractBand(std::span(split), band, expected);

        preset_.listen = band + 1;
        for (const int frames : kBlockLengths) {
            EXPECT_LT(LargestDifference(Run(input, {frames}), expected, bands[band].delay, FrameAt(0.08)), 1e-5)
                << "band " << band << ", blocks of " << frames;
        }
    }
    EXPECT_EQ(latency_, 1076);
}

TEST_F(BandLimiter, LoudTonesAreScaledToTheThresholdWithLittleDistortion) {
    preset_.freq = {1000, 6000};
    preset_.mix = {0, 3, -3};
    const double tones[] = {300, 2500, 15000};
    for (int band = 0; band < 3; ++band) {
        preset_.listen = band + 1;
        const auto output = Run(Sine(tones[band], 0.4, 0.4));
        EXPECT_NEAR(Db(AmplitudeAt(output, tones[band])), -20 + preset_.mix[band], 0.3) << band;
        EXPECT_LT(Db(AmplitudeAt(output, 3 * tones[band]) / AmplitudeAt(output, tones[band])), -35) << band;
        EXPECT_NEAR(vu_.gain.pk[band], -12, 0.7) << band;
    }
}

TEST_F(BandLimiter, FidelityRaisesTheCeilingOfABandAboveTheMean) {
    preset_.listen = 3;
    const auto tone = Sine(24000, 1, 0.4);
    const double plain = AmplitudeAt(Run(tone), 24000);
    preset_.fidelity_on = true;
    preset_.fidelity = Each(50);
    preset_.fidelity_speed = 0.1f;
    EXPECT_NEAR(Db(AmplitudeAt(Run(tone), 24000) / plain), Db(3) / 2, 0.05);
}

TEST_F(BandLimiter, SwitchedOffItPassesTheSignalWithoutDelay) {
    preset_.on = false;
    const auto noise = Noise(1, 0.08);
    EXPECT_EQ(LargestDifference(Run(noise), noise), 0);
    EXPECT_EQ(latency_, 0);
}

}  // namespace
}  // namespace vantik::dsp
