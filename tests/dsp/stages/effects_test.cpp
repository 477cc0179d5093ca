#include <gtest/gtest.h>

#include "dsp/stages/bass_clipper.h"
#include "dsp/stages/stage_rig.h"
#include "dsp/stages/stereo_width.h"
#include "dsp/stages/tone_fx.h"

namespace vantik::dsp {
namespace {

/// The analogue bell, at the frequency to which the bilinear transform maps `hz`.
double BellDb(double hz, double centreHz, double q, double gainDb) {
    const auto warp = [](double f) { return std::tan(std::numbers::pi * f / kChainRateHz); };
    const std::complex<double> s(0, warp(hz) / warp(centreHz));
    const double root = std::pow(10, gainDb / 40);
    return Db(std::abs((s * s + s * root / q + 1.0) / (s * s + s / (root * q) + 1.0)));
}

TEST(ParamEq, IsTheSumOfTheBellsThatAreOn) {
    const ParamEqPreset preset{.eq_on = {true, false, true, true},
                               .eq_freq = {100, 400, 2000, 12000},
                               .eq_Q = {1, 1, 4, 0.5f},
                               .eq_gain = {6, 12, -12, 3}};
    const auto settings = CParamEq::Prepare(preset, {});
    for (const double hz : {50.0, 100.0, 400.0, 2000.0, 2500.0, 12000.0}) {
        CParamEq equaliser;
        const auto output =
            InBlocks(Sine(hz, 1, 0.4), {}, [&](StereoBlock block) { equaliser.Process(block, settings); });
        const double expected = BellDb(hz, 100, 1, 6) + BellDb(hz, 2000, 4, -12) + BellDb(hz, 12000, 0.5, 3);
        EXPECT_NEAR(Db(AmplitudeAt(output, hz, 1)), expected, 0.001) << hz;
    }
}

/// A new sound's equaliser takes on the old one's state and then has the new sound's settle, 100 ms, before it is
/// heard. By then it must stand where it would had it run on its own settings all along: a bell made wide rings at a
/// pole near 0 Hz for hundreds of milliseconds, a slow bump into the limiters that they turn into a burst.
TEST(ParamEq, ANewSoundStandsOnItsOwnSettingsOnceSettled) {
    struct Case {
        float hz;
        float fromQ;
        float toQ;
        float fromDb;
        float toDb;
    };
    for (const Case& each : {Case{60, 3.32f, 0.01f, 6, 6}, Case{20, 1, 0.01f, 6, 6}, Case{150, 0.01f, 2, -12, 12},
                             Case{1410, 1.22f, 0.01f, 6, -12}}) {
        const auto preset = [&](float q, float gainDb) {
            return ParamEqPreset{.eq_on = {true, true, true, true},
                                 .eq_freq = {each.hz, 400, 2000, 12000},
                                 .eq_Q = {q, 1, 4, 0.5f},
                                 .eq_gain = {gainDb, 0, 3, 0}};
        };
        const auto from = CParamEq::Prepare(preset(each.fromQ, each.fromDb), {});
        const auto to = CParamEq::Prepare(preset(each.toQ, each.toDb), {});
        auto input = Sine(440, 0.3, 1.5);
        const auto second = Sine(1000, Lanes<2>(0.1f, 0), 1.5);
        for (std::size_t frame = 0; frame < input.size(); ++frame) input[frame] += second[frame];

        const std::size_t changeAt = FrameAt(1);
        CParamEq old;
        const Signal<2> before(input.begin(), input.begin() + changeAt);
        InBlocks(before, {}, [&](StereoBlock block) { old.Process(block, from); });
        CParamEq next = old;
        next.StartOver(from, to);
        const auto after = InBlocks(Signal<2>(input.begin() + changeAt, input.end()), {},
                                    [&](StereoBlock block) { next.Process(block, to); });
        CParamEq alongAll;
        const auto own = InBlocks(input, {}, [&](StereoBlock block) { alongAll.Process(block, to); });

        const Signal<2> ownAfter(own.begin() + changeAt, own.end());
        const std::size_t settled = FrameAt(0.1);
        EXPECT_LT(LargestDifference(after, ownAfter, 0, settled), 0.001)
            << each.hz << " Hz, Q " << each.fromQ << " to " << each.toQ;
    }
}

/// The level of each 5 ms window, in dB, the louder lane.
std::vector<double> WindowLevels(const Signal<2>& signal, std::size_t from) {
    constexpr std::size_t kWindow = 480;
    std::vector<double> levels;
    for (std::size_t start = from; start + kWindow <= signal.size(); start += kWindow) {
        Lanes<2> sum = Lanes<2>::Zero();
        for (std::size_t frame = start; frame < start + kWindow; ++frame) sum += signal[frame].square();
        levels.push_back(10 * std::log10(sum.maxCoeff() / kWindow));
    }
    return levels;
}

/// The largest step of level from one 5 ms window to the next, either way, from 10 ms before `changeAt` on, in dB.
double FastestStepDb(const Signal<2>& signal, std::size_t changeAt) {
    const auto levels = WindowLevels(signal, changeAt - FrameAt(0.01));
    double fastest = 0;
    for (std::size_t window = 1; window < levels.size(); ++window) {
        fastest = std::max(fastest, std::abs(levels[window] - levels[window - 1]));
    }
    return fastest;
}

/// The largest magnitude above 6 kHz from `from` on, either lane.
double TrebleResidue(const Signal<2>& signal, std::size_t from) {
    using Treble = CIirCascade<2, kButterworth12Damping.size(), double>;
    Treble treble;
    Treble::Coefficients coefficients;
    for (int section = 0; section < Treble::kSections; ++section) {
        coefficients.Set(section, DesignHighpass(6000, kButterworth12Damping[section]));
    }
    const auto output = InBlocks(signal, {}, [&](StereoBlock block) { treble.Process(block, coefficients); });
    double peak = 0;
    for (std::size_t frame = from; frame < output.size(); ++frame)
        peak = std::max<double>(peak, output[frame].abs().maxCoeff());
    return peak;
}

// A bell's frequency moved within the step that goes straight to the stage, at every Q and gain the controls allow,
// onto a tone and off it, by the largest step and by a small one. Swapped under the running filter, a narrow bell rang
// on at its new frequency and beat with the tone, a dip of 3 to 6 dB here that the stages after it deepened to 7 to
// 15 dB; and even a wide bell left a step in its output, a treble residue of -91 dBFS here that the limiters made a
// click of -49 dBFS. No 5 ms window may fall more than 3 dB under the quieter of the two settings' own steady sound,
// the residue above 6 kHz stays under -100 dBFS, and once the bell has got there it is the filter of its new settings.
TEST(ParamEq, MovesABellWithoutADipAtEveryWidth) {
    auto input = Sine(440, 0.3, 9);
    const auto second = Sine(1000, Lanes<2>(0.1f, 0), 9);
    for (std::size_t frame = 0; frame < input.size(); ++frame) input[frame] += second[frame];
    const std::size_t changeAt = FrameAt(1);
#ifdef VANTIK_SANITIZED
    // The sanitizers look for faults of memory and threads, not of the sound, and run the filter many times slower:
    // there every fifth case runs, which still takes every width, gain and step.
    constexpr std::size_t kEveryNth = 5;
#else
    constexpr std::size_t kEveryNth = 1;
#endif
    std::size_t row = 0;
    for (const float q : {0.01f, 1.0f, 10.0f, 60.0f}) {
        for (const float gainDb : {12.0f, -12.0f, 6.0f}) {
            for (const auto& [fromHz, toHz] : {std::pair{440.0f, 483.9f}, std::pair{440.0f, 400.1f},
                                               std::pair{400.1f, 440.0f}, std::pair{440.0f, 444.4f}}) {
                if (row++ % kEveryNth != 0) continue;
                const auto settings = [&](float hz) {
                    return CParamEq::Prepare({.eq_on = {true, true, true, true},
                                              .eq_freq = {hz, 400, 2000, 12000},
                                              .eq_Q = {q, 1, 1, 1},
                                              .eq_gain = {gainDb, 0, 0, 0}},
                                             {});
                };
                const auto from = settings(fromHz);
                const auto to = settings(toHz);
                const auto run = [&](const CParamEq::Settings& before, const CParamEq::Settings& after) {
                    CParamEq equaliser;
                    std::size_t done = 0;
                    return InBlocks(input, {}, [&](StereoBlock block) {
                        equaliser.Process(block, done < changeAt ? before : after);
                        done += block.size();
                    });
                };
                const auto changed = run(from, to);
                const auto steadyFrom = run(from, from);
                const auto steadyTo = run(to, to);
                const auto levels = WindowLevels(changed, changeAt);
                const auto fromLevels = WindowLevels(steadyFrom, changeAt);
                const auto toLevels = WindowLevels(steadyTo, changeAt);
                double dip = 0;
                for (std::size_t window = 0; window < levels.size(); ++window) {
                    dip = std::min(dip, levels[window] - std::min(fromLevels[window], toLevels[window]));
                }
                const std::string where = "Q " + std::to_string(q) + ", " + std::to_string(gainDb) + " dB, " +
                                          std::to_string(fromHz) + " to " + std::to_string(toHz) + " Hz";
                EXPECT_GT(dip, -3) << where;
                EXPECT_LT(Db(TrebleResidue(changed, changeAt)), -100) << where;
                EXPECT_LT(LargestDifference(changed, steadyTo, 0, FrameAt(8.5)), 1e-4) << where;
            }
        }
    }
}

// A bell's gain stepped within what goes straight to the stage, once or as a run of steps a block apart, at every Q
// the controls allow. Taken at once, it was a step of level at the bell's frequency just before the final limiter,
// faster than its look-ahead may lower its gain: a click of -40 dBFS on air. The level in each 5 ms window moves no
// faster than that look-ahead's 50 dB/s (the glide's 40, and a narrow bell's lag), and once the bell has got there it
// is the filter of its last settings.
TEST(ParamEq, GlidesABellToANewGainAtEveryWidth) {
    const auto input = Sine(400, 0.3, 2);  // two whole periods a window
    const std::size_t changeAt = FrameAt(0.5);
    struct Steps {
        float fromDb;
        std::vector<float> toDb;  ///< one a block
    };
    for (const float q : {0.01f, 1.0f, 10.0f, 60.0f}) {
        for (const Steps& steps : {Steps{0, {6}}, Steps{6, {0}}, Steps{-6, {0}}, Steps{3, {5.9f, 8.8f, 11.7f, 12}},
                                   Steps{12, {9, 6, 3, 0, -3}}}) {
            const auto settings = [&](float gainDb) {
                return CParamEq::Prepare({.eq_on = {true, true, true, true},
                                          .eq_freq = {400, 100, 2000, 12000},
                                          .eq_Q = {q, 1, 1, 1},
                                          .eq_gain = {gainDb, 0, 0, 0}},
                                         {});
            };
            std::vector<CParamEq::Settings> sequence{settings(steps.fromDb)};
            for (const float db : steps.toDb) sequence.push_back(settings(db));
            const auto run = [&](bool stepped) {
                CParamEq equaliser;
                std::size_t done = 0;
                std::size_t step = 0;
                return InBlocks(input, {}, [&](StereoBlock block) {
                    if (stepped && done >= changeAt && step + 1 < sequence.size()) ++step;
                    equaliser.Process(block, stepped ? sequence[step] : sequence.back());
                    done += block.size();
                });
            };
            const auto changed = run(true);
            const double fastest = FastestStepDb(changed, changeAt);
            const std::string where = "Q " + std::to_string(q) + ", from " + std::to_string(steps.fromDb) + " dB in " +
                                      std::to_string(steps.toDb.size()) + " steps";
            // A step to or from 0 dB also starts or rests the filter, through its 20 ms switch fade, which under a
            // narrow bell cuts what it still rings with: more per window there, yet a third of the step taken at once.
            const bool rests = steps.fromDb == 0 || steps.toDb.back() == 0;
            EXPECT_LT(fastest, rests ? 0.65 : 50 * 0.005) << where;
            EXPECT_LT(LargestDifference(changed, run(false), 0, FrameAt(1.5)), 1e-4) << where;
        }
    }
}

// A bell dragged faster than it glides, a step of 0.9 of what goes straight to the stage every block: the centre up a
// quarter of its range and back, or the width of a narrow bell beside the tone opened from Q 60 to 3.1. The centre
// glided as fast as it rang and the width was taken at once, so the level at the tone moved as fast as the steps came,
// 150 dB/s and more, past what the final limiter's look-ahead may follow: a click of -37 to -54 dBFS on air, where
// one command made -64 to -70. The level in each 5 ms window moves no faster than the look-ahead's 50 dB/s, the
// residue above 6 kHz stays where one step leaves it, and once there the bell is the filter of its last settings.
TEST(ParamEq, FollowsADragNoFasterThanAGainGlides) {
    const auto input = Sine(400, 0.3, 8);  // two whole periods a window
    const std::size_t changeAt = FrameAt(0.5);
    struct Drag {
        std::string what;
        float gainDb;
        std::vector<float> freqs;  ///< one a block, the bell's centre
        std::vector<float> qs;     ///< one a block, its width
    };
    const auto steps = [](std::vector<float> values, float to) {
        const float from = values.back();
        for (float value = from; to > from ? value * 1.09f < to : value / 1.09f > to;) {
            value = to > from ? value * 1.09f : value / 1.09f;
            values.push_back(value);
        }
        values.push_back(to);
        return values;
    };
    std::vector<Drag> drags;
    for (const float gainDb : {12.0f, -12.0f, 6.0f}) {
        drags.push_back({"the centre at Q 1", gainDb, steps(steps({400}, 5895), 400), {1}});
        drags.push_back({"the centre at Q 10", gainDb, steps({400}, 1000), {10}});
        drags.push_back({"the width beside the tone", gainDb, {406}, steps({60}, 3.1f)});
        // Steps of exactly the bound, which go straight to the stage as a step a little shorter does.
        drags.push_back({"the centre by the bound", gainDb, {1000, 1100, 1210, 1331, 1210, 1100, 1000}, {1}});
    }
    for (const Drag& drag : drags) {
        for (const int blockFrames : {32, 256}) {
            const auto settings = [&](std::size_t step) {
                const float hz = drag.freqs[std::min(step, drag.freqs.size() - 1)];
                const float q = drag.qs[std::min(step, drag.qs.size() - 1)];
                return CParamEq::Prepare({.eq_on = {true, true, true, true},
                                          .eq_freq = {hz, 100, 2000, 12000},
                                          .eq_Q = {q, 1, 1, 1},
                                          .eq_gain = {drag.gainDb, 0, 0, 0}},
                                         {});
            };
            const std::size_t last = std::max(drag.freqs.size(), drag.qs.size()) - 1;
            const auto run = [&](bool dragged) {
                CParamEq equaliser;
                std::size_t done = 0;
                std::size_t step = dragged ? 0 : last;
                return InBlocks(input, {.frames = blockFrames}, [&](StereoBlock block) {
                    if (dragged && done >= changeAt && step < last) ++step;
                    equaliser.Process(block, settings(step));
                    done += block.size();
                });
            };
            const auto changed = run(true);
            const double fastest = FastestStepDb(changed, changeAt);
            const std::string where =
                drag.what + ", " + std::to_string(drag.gainDb) + " dB, block " + std::to_string(blockFrames);
            EXPECT_LT(fastest, 50 * 0.005) << where;
            EXPECT_LT(Db(TrebleResidue(changed, changeAt)), -100) << where;
            EXPECT_LT(LargestDifference(changed, run(false), 0, FrameAt(7.9)), 1e-4) << where;
        }
    }
}

// A step of a bell's centre or width of exactly the bound, either way, goes straight to the stage. The stage judged
// it on a rule of its own, which left the bound out, and swapped the bell at once under the running filter: against
// a step a hair shorter, which glides, the output parted by -65 dBFS within 1 ms and by -45 dBFS at 5 to 10 ms. Both
// glide from the same place at the same pace, so until the shorter step gets there they are the same sound.
TEST(ParamEq, GlidesAStepOfExactlyTheBound) {
    constexpr SmoothStep kFreqStep = SmoothStepOf<ParamEqPreset>("eq_freq");
    constexpr SmoothStep kQStep = SmoothStepOf<ParamEqPreset>("eq_Q");
    auto input = Sine(440, 0.3, 1);
    const auto second = Sine(1000, Lanes<2>(0.1f, 0), 1);
    for (std::size_t frame = 0; frame < input.size(); ++frame) input[frame] += second[frame];
    const std::size_t changeAt = FrameAt(0.5);
    struct Case {
        float fromHz, toHz, fromQ, toQ;
    };
    for (const Case& c : {Case{470, 470, 5, 5.5f}, Case{470, 470, 5.5f, 5}, Case{452, 452, 10, 11},
                          Case{452, 452, 11, 10}, Case{1000, 1100, 1, 1}, Case{1100, 1000, 1, 1}}) {
        const std::string where = std::to_string(c.fromHz) + " to " + std::to_string(c.toHz) + " Hz, Q " +
                                  std::to_string(c.fromQ) + " to " + std::to_string(c.toQ);
        // At the bound: the chain sends this step straight, and would not send one a float further.
        const float pastHz = c.toHz == c.fromHz ? c.toHz : std::nextafter(c.toHz, c.toHz > c.fromHz ? 1e9f : 0.0f);
        const float pastQ = c.toQ == c.fromQ ? c.toQ : std::nextafter(c.toQ, c.toQ > c.fromQ ? 1e9f : 0.0f);
        ASSERT_TRUE(kFreqStep.Follows(c.fromHz, c.toHz) && kQStep.Follows(c.fromQ, c.toQ)) << where;
        ASSERT_FALSE(kFreqStep.Follows(c.fromHz, pastHz) && kQStep.Follows(c.fromQ, pastQ)) << where;
        const auto settings = [&](float hz, float q) {
            return CParamEq::Prepare({.eq_on = {true, true, true, true},
                                      .eq_freq = {hz, 100, 2000, 12000},
                                      .eq_Q = {q, 1, 1, 1},
                                      .eq_gain = {12, 0, 0, 0}},
                                     {});
        };
        const auto run = [&](float share) {
            const auto from = settings(c.fromHz, c.fromQ);
            // The whole step plays the values themselves, not their product through the power, which only
            // the floats' rounding would make exact.
            const auto to = share == 1 ? settings(c.toHz, c.toQ)
                                       : settings(c.fromHz * std::pow(c.toHz / c.fromHz, share),
                                                  c.fromQ * std::pow(c.toQ / c.fromQ, share));
            CParamEq equaliser;
            std::size_t done = 0;
            return InBlocks(input, {}, [&](StereoBlock block) {
                equaliser.Process(block, done < changeAt ? from : to);
                done += block.size();
            });
        };
        const auto atTheBound = run(1);
        const auto shorter = run(0.99f);
        const Signal<2> first5ms(atTheBound.begin(), atTheBound.begin() + changeAt + FrameAt(0.005));
        EXPECT_LT(LargestDifference(first5ms, shorter, 0, changeAt), 1e-6) << where;
        EXPECT_LT(Db(TrebleResidue(atTheBound, changeAt)), -100) << where;
    }
}

// Behind the bells, the final limiter's look-ahead lowers its gain no faster than its attack, which an expert preset
// may set under the glide's 40 dB/s: a bell that rose faster sent the overs to the clipper, a click of -35 to -43 dBFS
// on air at attacks of 1 to 20 dB/s. A raised gain rises at that attack, and falls at the glide's own rate.
TEST(ParamEq, RaisesABellNoFasterThanTheStagesAfterItFollow) {
    const auto input = Sine(400, 0.3, 2.5);
    const std::size_t changeAt = FrameAt(0.5);
    struct Case {
        float followedDbPerSecond;
        float fromDb;
        float toDb;
        float q;
    };
    for (const Case& c : {Case{1, 3, 4, 1}, Case{5, 3, 8.9f, 1}, Case{5, 8.9f, 3, 1}, Case{20, 6, 11.9f, 10},
                          Case{20, 0, 5.9f, 1}, Case{100, 3, 8.9f, 1}}) {
        const auto settings = [&](float gainDb) {
            return CParamEq::Prepare({.eq_on = {true, true, true, true},
                                      .eq_freq = {400, 100, 2000, 12000},
                                      .eq_Q = {c.q, 1, 1, 1},
                                      .eq_gain = {gainDb, 0, 0, 0}},
                                     {}, c.followedDbPerSecond);
        };
        const auto from = settings(c.fromDb);
        const auto to = settings(c.toDb);
        CParamEq equaliser;
        std::size_t done = 0;
        const auto changed = InBlocks(input, {}, [&](StereoBlock block) {
            equaliser.Process(block, done >= changeAt ? to : from);
            done += block.size();
        });
        const auto levels = WindowLevels(changed, changeAt - FrameAt(0.01));
        double fastestRise = 0;
        for (std::size_t window = 1; window < levels.size(); ++window) {
            fastestRise = std::max(fastestRise, levels[window] - levels[window - 1]);
        }
        const std::string where = std::to_string(c.fromDb) + " to " + std::to_string(c.toDb) + " dB at " +
                                  std::to_string(c.followedDbPerSecond) + " dB/s";
        const float rise = std::min(c.followedDbPerSecond, 40.0f);
        // A rise from 0 dB starts the filter through its switch fade, as fast as a switch.
        if (c.fromDb != 0) {
            EXPECT_LT(fastestRise, rise * 0.005 * 1.1) << where;
        }
        // Still it gets there: in the time the rise takes at that rate, or the glide's fall.
        CParamEq settled;
        const auto steady = InBlocks(input, {}, [&](StereoBlock block) { settled.Process(block, to); });
        const double seconds = std::abs(c.toDb - c.fromDb) / (c.toDb > c.fromDb ? rise : 40.0f);
        const std::size_t there = FrameAt(0.5 + seconds + 0.1);
        EXPECT_NEAR(WindowLevels(changed, there).front(), WindowLevels(steady, there).front(), 0.05) << where;
    }
}

ToneFxPreset NoEnhancers() {
    ToneFxPreset preset;
    preset.bass_on = preset.treble_on = false;
    return preset;
}

// The tone effects' bells start over in a new sound as the parametric equaliser's do.
TEST(ToneFx, ANewSoundsEqualiserStandsOnItsOwnSettingsOnceSettled) {
    const auto settings = [](float q) {
        auto preset = NoEnhancers();
        preset.eq_freq = {60, 400, 2000, 12000};
        preset.eq_Q = {q, 1, 4, 0.5f};
        preset.eq_gain = {6, 0, 3, 0};
        return CToneFx::Prepare(preset, {});
    };
    const auto from = settings(3.32f);
    const auto to = settings(0.01f);
    const auto input = Sine(440, 0.3, 1.5);
    const std::size_t changeAt = FrameAt(1);
    CToneFx::Meters meters;
    const auto run = [&](CToneFx& stage, const Signal<2>& signal, const CToneFx::Settings& with) {
        return InBlocks(signal, {}, [&](StereoBlock block) { stage.Process(block, with, meters); });
    };
    CToneFx old;
    run(old, Signal<2>(input.begin(), input.begin() + changeAt), from);
    CToneFx next = old;
    next.StartOver(from, to);
    const auto after = run(next, Signal<2>(input.begin() + changeAt, input.end()), to);
    CToneFx alongAll;
    const auto own = run(alongAll, input, to);
    EXPECT_LT(LargestDifference(after, Signal<2>(own.begin() + changeAt, own.end()), 0, FrameAt(0.1)), 0.001);
}

TEST(ToneFx, ExcitesTheTrebleThroughASine) {
    const auto input = Noise(1, 0.05);
    for (const float range : {14.0f, 50.0f, 90.0f}) {
        auto preset = NoEnhancers();
        preset.treble_on = true;
        preset.treble_value = 10;
        preset.treble_range = range;
        const auto output = RigFor<CToneFx>(preset, WithBlocksOf(96)).Run(input);

        const double amount = 1.50004578 * (1 - std::log10(5.5));
        const double b = 1 - range / 50.0;
        const double c = 4.71231707 / 2 / (1 + std::abs(b));
        const auto x = [&](std::size_t frame) { return input[frame][1]; };
        for (std::size_t n = 3; n < input.size(); ++n) {
            const double treble = c * (-b * x(n) + x(n - 1) + b * x(n - 2) - x(n - 3));
            ASSERT_NEAR(output[n][1], x(n - (b > 0 ? 1 : 2)) + amount * std::sin(treble), 1e-5) << range << " " << n;
        }
    }
}

TEST(ToneFx, AddsBassAlongAnEighthOrderSlope) {
    auto preset = NoEnhancers();
    preset.bass_on = true;
    preset.bass_gain = 12;
    preset.bass_freq = 100;
    for (const double hz : {25.0, 100.0, 150.0, 2000.0}) {
        auto rig = RigFor<CToneFx>(preset);
        const double expected = 1 + (FromDb(12) - 1) / (1 + std::pow(hz / 100, 8));
        EXPECT_NEAR(Db(AmplitudeAt(rig.Run(Sine(hz, 1, 0.6)), hz)), Db(expected), 0.01) << hz;
        EXPECT_NEAR(Db(rig.meters.gain), 12, 1e-4);
    }
}

ToneFxPreset DynamicBass() {
    auto preset = NoEnhancers();
    preset.bass_on = true;
    preset.bass_fix_mode = false;
    preset.bass_freq = 1000;
    preset.bass_gain = 10;
    preset.bass_threshold = -24;
    preset.bass_efficiency = 0.05f;  // half a dB for each dB
    preset.bass_attack = 50;
    preset.bass_release = 20;
    return preset;
}

TEST(ToneFx, RaisesOnlyWeakBassAtItsOwnRates) {
    for (const int frames : kBlockLengths) {
        auto rig = RigFor<CToneFx>(DynamicBass(), WithBlocksOf(frames));
        const auto gainAfter = [&](double levelDb, double seconds) {
            rig.Run(Sine<2>(200, StereoFrame(0, FromDb(levelDb)), seconds));
            return Db(rig.meters.gain);
        };
        EXPECT_NEAR(gainAfter(-60, 0.16), 0.16 * 20, 0.03) << frames;
        EXPECT_NEAR(gainAfter(-60, 0.48), 10, 0.001) << frames;
        EXPECT_NEAR(gainAfter(-10, 0.08), 10 - 0.08 * 50, 0.1) << frames;
        EXPECT_NEAR(gainAfter(-30, 0.48), 3, 0.01) << frames;
        EXPECT_NEAR(gainAfter(-10, 0.16), 0, 0.001) << frames;
    }
}

TEST(ToneFx, FeedsTheEnhancersFromTheEqualiserOnlyInTheVexmorMode) {
    auto preset = DynamicBass();
    preset.eq_freq[0] = 200;
    preset.eq_gain[0] = 4;
    for (const auto& [mode, gainDb] : {std::pair{PresetMode::Vexmor, 1.0}, std::pair{PresetMode::Tz1, 3.0}}) {
        StageContext context;
        context.setup.preset_mode = mode;
        const auto output = RigFor<CToneFx>(preset, context).Run(Sine(200, FromDb(-30), 0.6));
        EXPECT_NEAR(Db(AmplitudeAt(output, 200)), -30 + 4 + gainDb, 0.02);
    }
}

TEST(StereoWidth, RaisesTheSideByHowMuchTheChannelsDiffer) {
    StereoFxPreset preset;
    preset.enh_width = 100;
    struct Case {
        float left, right, sideGain;
    };
    for (const Case& c : {Case{0.5f, 0.25f, 2.5f}, Case{0.05f, 0.5f, 3.7f}, Case{0.5f, -0.5f, 1}, Case{0.5f, 0.004f, 1},
                          Case{0.0008f, 0.0004f, 1}}) {
        auto rig = RigFor<CStereoWidth>(preset);
        const StereoFrame last = rig.Run(Signal<2>(2 * kPeriodFrames, StereoFrame(c.left, c.right))).back();
        EXPECT_NEAR(last[0] + last[1], c.left + c.right, 1e-6);
        EXPECT_NEAR((last[0] - last[1]) / (c.left - c.right), c.sideGain, 1e-4) << c.left << " " << c.right;

        StereoFxVu vu;
        CStereoWidth::Report(rig.meters, vu);
        EXPECT_NEAR(vu.enh_vu.pk, 100 * std::abs(c.left - c.right) * (c.sideGain - 1), 0.01);
    }
}

TEST(StereoWidth, MovesAtItsRiseAndFallRates) {
    StereoFxPreset preset;
    preset.enh_width = 100;
    preset.enh_release = 0.5f;
    auto rig = RigFor<CStereoWidth>(preset);
    const auto sideDbAfter50Ms = [&] {
        const StereoFrame frame = rig.Run(Signal<2>(2 * kPeriodFrames, StereoFrame(0.5f, 0.25f)))[FrameAt(0.05)];
        return Db((frame[0] - frame[1]) / 0.25);
    };
    EXPECT_NEAR(sideDbAfter50Ms(), 5, 0.01);
    preset.enh_width = 0;
    rig.settings = CStereoWidth::Prepare(preset, rig.context);
    EXPECT_NEAR(sideDbAfter50Ms(), Db(2.5) - 2.5, 0.01);
}

TEST(BassClipper, IsFlatForQuietBassAndForAnyTreble) {
    for (const auto& [hz, amplitude] : {std::pair{50.0, 0.5}, std::pair{187.5, 0.5}, std::pair{5000.0, 4.0}}) {
        auto rig = RigFor<CBassClipper>(BassClipPreset{});
        EXPECT_NEAR(Db(AmplitudeAt(rig.Run(Sine(hz, amplitude, 0.4)), hz)), Db(amplitude), 0.01) << hz;
        EXPECT_EQ(rig.meters.gain.Hold(), 1);
    }
}

TEST(BassClipper, CutsDrivenBassAtItsThreshold) {
    const BassClipPreset preset{
        .freq = 2000, .drive = 4, .base_drive = 2, .threshold = -4, .base_thres = -2, .postgain = -3};
    auto rig = RigFor<CBassClipper>(preset);
    const auto output = rig.Run(Sine(50, 1, 0.4));

    // The fundamental of a sine that is clipped 12 dB below its crest.
    const double cut = FromDb(-12);
    const double fundamental = 2 / std::numbers::pi * (std::asin(cut) + cut * std::sqrt(1 - cut * cut));
    EXPECT_NEAR(Db(AmplitudeAt(output, 50)), Db(fundamental) + 6 - 3, 0.01);
    BassClipVu vu;
    CBassClipper::Report(rig.meters, vu);
    EXPECT_NEAR(vu.gain.hold, -12, 0.01);

    rig.Run(Silence(0.4));
    CBassClipper::Report(rig.meters, vu);
    EXPECT_NEAR(vu.gain.pk, -12 + 0.4 * 20, 0.15);
}

}  // namespace
}  // namespace vantik::dsp
