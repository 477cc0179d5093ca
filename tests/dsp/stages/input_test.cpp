#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dsp/stages/input_highpass.h"
#include "dsp/stages/input_stage.h"
#include "dsp/stages/stage_rig.h"

namespace vantik::dsp {
namespace {

/// What libebur128 reads, in LUFS.
struct Reference {
    double momentary;
    double shortTerm;
    double gated;
};

Reference MeasureWithLibrary(const Signal<2>& signal) {
    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
        ebur128_init(2, kChainRateHz, EBUR128_MODE_S | EBUR128_MODE_I), [](ebur128_state* s) { ebur128_destroy(&s); });
    ebur128_add_frames_float(state.get(), signal[0].data(), signal.size());
    Reference reference{};
    ebur128_loudness_momentary(state.get(), &reference.momentary);
    ebur128_loudness_shortterm(state.get(), &reference.shortTerm);
    ebur128_loudness_global(state.get(), &reference.gated);
    return reference;
}

InputVu Measure(const Signal<2>& signal, const SettingsRecord& station = {}, int blockFrames = 128) {
    auto rig = RigFor<CInputStage>(station, WithBlocksOf(blockFrames));
    rig.Run(signal);
    InputVu vu;
    CInputStage::Report(rig.meters, station, vu);
    return vu;
}

TEST(LoudnessMeter, AgreesWithTheReferenceOnSteadyTones) {
    const std::array tonesHz{40.0, 100.0, 997.0, 3000.0, 10000.0, 18000.0};
    SettingsRecord station;
    station.r128.longterm_time = 4;
    for (std::size_t index = 0; index < tonesHz.size(); ++index) {
        const auto tone = Sine<2>(tonesHz[index], StereoFrame(0.2f, 0.05f), 4.8);
        const Reference expected = MeasureWithLibrary(tone);
        const InputVu vu = Measure(tone, station, kBlockLengths[index]);
        EXPECT_NEAR(vu.bs_moment, expected.momentary, 0.1) << tonesHz[index];
        EXPECT_NEAR(vu.bs_short, expected.shortTerm, 0.1) << tonesHz[index];
        EXPECT_NEAR(vu.bs_long, expected.gated, 0.1) << tonesHz[index];
    }
}

TEST(LoudnessMeter, GatesPausesOutOfTheLongTermAndForgetsWhatLeavesItsWindow) {
    const auto programme = Join(Join(Silence(0.4), Sine(1000, 0.1, 4)), Join(Sine(1000, 0.01, 3.2), Silence(0.8)));
    SettingsRecord station;
    const InputVu whole = Measure(programme, station);
    EXPECT_NEAR(whole.bs_long, MeasureWithLibrary(programme).gated, 0.1);
    EXPECT_EQ(whole.bs_user, whole.bs_long);
    EXPECT_FLOAT_EQ(whole.bs_moment, -99.9f);
    EXPECT_NEAR(whole.bs_plr, -20 - whole.bs_long, 0.01);

    station.r128 = {.longterm_time = 4, .vutype = Bs1770VuType::ShortTerm};
    const InputVu recent = Measure(Join(programme, Silence(0.16)), station);
    EXPECT_NEAR(recent.bs_long, -40.2, 0.1);
    EXPECT_EQ(recent.bs_user, recent.bs_short);
}

TEST(LoudnessMeter, FindsThePeakBetweenTheSamples) {
    // Every crest of 8 kHz falls half way between two samples, which lie 0.3 dB below it.
    auto tone = Silence(1);
    for (std::size_t frame = 0; frame < tone.size(); ++frame) {
        const double fadeIn = std::min(1.0, frame / 1000.0);
        tone[frame] = {0, static_cast<float>(0.5 * fadeIn * std::cos(std::numbers::pi * (frame + 0.5) / 6))};
    }
    const InputVu vu = Measure(tone);
    EXPECT_NEAR(vu.vu.pk[1], Db(0.5) - 0.3, 0.01);
    EXPECT_NEAR(vu.bs_psr + vu.bs_short, Db(0.5), 0.01);
}

TEST(InputStage, MetersTheSignalAfterItsGain) {
    SettingsRecord station;
    station.gain.in = -6;
    for (const int frames : kBlockLengths) {
        const auto tone = Sine<2>(3000, StereoFrame(1, 0), 2);
        const InputVu steady = Measure(tone, station, frames);
        EXPECT_NEAR(steady.vu.vu[0], -6 - 3.01, 0.01) << frames;
        EXPECT_EQ(steady.vu.vu[1], -140);
        EXPECT_FALSE(steady.standby);

        const InputVu paused = Measure(Join(tone, Silence(0.8)), station, frames);
        EXPECT_NEAR(paused.vu.hold[0], -6, 0.01) << frames;
        EXPECT_NEAR(paused.vu.pk[0], -6 - 0.8 * 20, 0.01) << frames;
        EXPECT_NEAR(paused.vu.vu[0], -6 - 3.01 - 0.8 * 20, 0.25) << frames;
        EXPECT_TRUE(paused.standby);
    }
    EXPECT_FALSE(Measure(Sine(1000, FromDb(-73), 0.1), station).standby);
    EXPECT_TRUE(Measure(Sine(1000, FromDb(-75), 0.1), station).standby);
}

TEST(InputStage, ReturnsToStandbyAsSoonAfterTheSignalAtEveryBlockLength) {
    // From full scale, the gate's peak falls 18.2 dB in each 2.67 ms, and so passes the threshold of -80 dB 11.7 ms
    // after the signal, at the end of the block in which that falls.
    for (const int frames : kBlockLengths) {
        auto rig = RigFor<CInputStage>(SettingsRecord{}, WithBlocksOf(frames));
        rig.Run(Signal<2>(FrameAt(0.1), StereoFrame::Ones()));
        const double blockMs = 1000.0 * frames / kChainRateHz;
        double quietMs = 0;
        while (!rig.meters.standby && quietMs < 100) {
            rig.Run(Signal<2>(frames, StereoFrame::Zero()));
            quietMs += blockMs;
        }
        EXPECT_GE(quietMs, 11.7) << frames;
        EXPECT_LT(quietMs, 11.7 + blockMs) << frames;
    }
}

TEST(InputHighpass, IsATwelfthOrderButterworth) {
    StageContext context;
    context.setup.hp_freq = 100;
    for (const double hz : {50.0, 87.5, 100.0, 200.0, 5000.0}) {
        StageRig<CInputHighpass> rig{context, CInputHighpass::Prepare(context)};
        const double expectedDb = -10 * std::log10(1 + std::pow(100 / hz, 24));
        EXPECT_NEAR(Db(AmplitudeAt(rig.Run(Sine(hz, 1, 1)), hz)), expectedDb, 0.02) << hz;
    }
}

// Switched off and on again, the filter starts clean, as one that never ran: started from what it held when it was
// switched off, it met the tones of then against those of now, a bump as large as they are.
TEST(InputHighpass, StartsCleanWhenSwitchedBackOn) {
    StageContext context = WithBlocksOf(64);
    context.setup.hp_freq = 30;
    StageRig<CInputHighpass> rig{context, CInputHighpass::Prepare(context)};
    rig.Run(Sine(40, 0.5, 0.5));
    context.setup.hp_on = false;
    rig.settings = CInputHighpass::Prepare(context);
    rig.Run(Sine(1000, 0.1, 0.1));
    context.setup.hp_on = true;
    rig.settings = CInputHighpass::Prepare(context);
    StageRig<CInputHighpass> fresh{context, CInputHighpass::Prepare(context)};
    const auto after = Sine(55, 0.5, 0.5);
    EXPECT_EQ(LargestDifference(rig.Run(after), fresh.Run(after)), 0);
}

// A new frequency within 10 % is not swapped in under the running filter, whenever it comes, either way: the swap
// left a slow bump of the filter's own, as large as the tones that the filter held at that moment made it, which the
// stages after it turned into a click. The output may differ from that of a filter that ran at the new frequency all
// along only by the tones' phase, which the two filters turn by a few hundredths of a radian apart, and then not at
// all.
TEST(InputHighpass, TakesANewFrequencyWithoutABump) {
    auto input = Sine(440, 0.3, 2);
    const auto second = Sine(1000, 0.1, 2);
    for (std::size_t frame = 0; frame < input.size(); ++frame) input[frame] += second[frame];
    for (const float toHz : {12.73f, 15.4f}) {
        StageContext context = WithBlocksOf(128);
        context.setup.hp_freq = toHz;
        StageRig<CInputHighpass> allAlong{context, CInputHighpass::Prepare(context)};
        const auto reference = allAlong.Run(input);
        for (std::size_t block = 0; block < 8; ++block) {
            context.setup.hp_freq = 14;
            StageRig<CInputHighpass> rig{context, CInputHighpass::Prepare(context)};
            const auto changeAt = static_cast<std::ptrdiff_t>(FrameAt(0.5) + 128 * block);
            auto output = rig.Run({input.begin(), input.begin() + changeAt});
            context.setup.hp_freq = toHz;
            rig.settings = CInputHighpass::Prepare(context);
            const auto after = rig.Run({input.begin() + changeAt, input.end()});
            output.insert(output.end(), after.begin(), after.end());

            const std::string where = std::to_string(toHz) + " Hz at block " + std::to_string(block);
            EXPECT_LT(LargestDifference(output, reference, 0, changeAt), 0.012) << where;
            EXPECT_LT(LargestDifference(output, reference, 0, FrameAt(1.5)), 1e-5) << where;
        }
    }
}

// A step within 10 % of the last frequency sent comes while the filter still glides toward that one, more than 10 %
// from where it stands: it glides on from there, and a chain of such steps sounds as one glide. Swapped in, it left
// the slow bump again, on the tones below the filter's new corner most.
TEST(InputHighpass, GlidesOnFromWhereItStandsMidGlide) {
    auto input = Sine(440, 0.3, 1.5);
    for (const double hz : {150.0, 190.0}) {
        const auto tone = Sine(hz, 0.1, 1.5);
        for (std::size_t frame = 0; frame < input.size(); ++frame) input[frame] += tone[frame];
    }
    const auto run = [&](const std::vector<float>& steps, std::size_t apart) {
        StageContext context = WithBlocksOf(64);
        context.setup.hp_freq = 150;
        StageRig<CInputHighpass> rig{context, CInputHighpass::Prepare(context)};
        Signal<2> output = rig.Run({input.begin(), input.begin() + FrameAt(0.5)});
        std::size_t at = FrameAt(0.5);
        for (std::size_t step = 0; step < steps.size(); ++step) {
            context.setup.hp_freq = steps[step];
            rig.settings = CInputHighpass::Prepare(context);
            const std::size_t until = step + 1 < steps.size() ? at + apart : input.size();
            const auto part = rig.Run({input.begin() + at, input.begin() + until});
            output.insert(output.end(), part.begin(), part.end());
            at = until;
        }
        return output;
    };
    // 150 Hz to 181.3 by steps of 10 %, the second 2 ms after the first, against the same way sent in steps of 1 %,
    // one every 64 frames, that the filter takes as they come: it must stand at the same frequency in every frame.
    const auto chained = run({164.9f, 181.3f}, 192);
    std::vector<float> slow;
    for (float hz = 150; hz < 181.3f;) slow.push_back(hz = std::min(hz * 1.01f, 181.3f));
    const auto oneGlide = run(slow, 64);
    EXPECT_LT(LargestDifference(chained, oneGlide), 1e-6);
}

// A step of exactly the bound, either way, goes straight to the stage. The stage judged it on a rule of its own, which
// left the bound out, and swapped the filter at once: the slow bump again. Against a step a hair shorter, which
// glides, it is the same sound until the shorter step gets there.
TEST(InputHighpass, GlidesAStepOfExactlyTheBound) {
    constexpr SmoothStep kStep = SmoothStepOf<SetupPreset>("hp_freq");
    auto input = Sine(440, 0.3, 1);
    for (const double hz : {90.0, 120.0}) {
        const auto tone = Sine(hz, 0.1, 1);
        for (std::size_t frame = 0; frame < input.size(); ++frame) input[frame] += tone[frame];
    }
    const std::size_t changeAt = FrameAt(0.5) / 64 * 64;
    for (const auto& [fromHz, toHz] : {std::pair{100.0f, 110.0f}, std::pair{110.0f, 100.0f}}) {
        const std::string where = std::to_string(fromHz) + " to " + std::to_string(toHz) + " Hz";
        ASSERT_TRUE(kStep.Follows(fromHz, toHz)) << where;
        ASSERT_FALSE(kStep.Follows(fromHz, std::nextafter(toHz, toHz > fromHz ? 1e9f : 0.0f))) << where;
        const auto run = [&](float hz) {
            StageContext context = WithBlocksOf(64);
            context.setup.hp_freq = fromHz;
            StageRig<CInputHighpass> rig{context, CInputHighpass::Prepare(context)};
            Signal<2> output = rig.Run({input.begin(), input.begin() + changeAt});
            context.setup.hp_freq = hz;
            rig.settings = CInputHighpass::Prepare(context);
            const auto after = rig.Run({input.begin() + changeAt, input.end()});
            output.insert(output.end(), after.begin(), after.end());
            return output;
        };
        const auto atTheBound = run(toHz);
        const auto shorter = run(fromHz * std::pow(toHz / fromHz, 0.99f));
        const Signal<2> first5ms(atTheBound.begin(), atTheBound.begin() + changeAt + FrameAt(0.005));
        EXPECT_LT(LargestDifference(first5ms, shorter, 0, changeAt), 1e-6) << where;
    }
}

}  // namespace
}  // namespace vantik::dsp
