#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "dsp/frame/chain_rig.h"
#include "support/log_capture.h"

namespace vantik::dsp {
namespace {

TEST(StageChain, RefusesOtherChunkSizes) {
    for (const int frames : {0, 16, 80, 96, 100, 512, -64}) {
        EXPECT_THROW(ChainRig{frames}, std::runtime_error) << frames;
    }
}

class EveryMode : public testing::TestWithParam<PresetMode> {
protected:
    bool LimitsSixBands() const { return GetParam() >= PresetMode::Tz2; }
};

INSTANTIATE_TEST_SUITE_P(StageChain, EveryMode, testing::ValuesIn(kModes));

TEST_P(EveryMode, RunsItsOwnStagesAndShowsThem) {
    ChainRig rig;
    rig.model.preset = BusyPreset(GetParam());
    const auto output = rig.Run(Programme(1.2));
    const VuRecord& vu = rig.model.vu;
    const bool wide = rig.model.preset.setup.agc_usewide;

    EXPECT_LE(PeakFrom(output, 0), FromDb(-0.01));
    EXPECT_NEAR(vu.in.vuout.hold[0], vu.in.vu.hold[0], 1.5);
    EXPECT_EQ(vu.agc.gain.pk[0] < -3, !wide);
    EXPECT_EQ(vu.agcwide.gain.pk < -3, wide);
    EXPECT_NEAR(vu.tonefx.bass_vu, GetParam() == PresetMode::Vexmor ? 0 : 4, 1e-4);
    EXPECT_GT(vu.stereofx.enh_vu.hold, 0);
    EXPECT_LT(vu.bandprocess.gain.hold[0], -1);
    EXPECT_GT(vu.bandprocess.splitout.pk[5], -60);
    EXPECT_EQ(vu.bandlook.gain.hold[0] < 0, LimitsSixBands());
    EXPECT_EQ(vu.bandlim.gain.hold[0] < 0, !LimitsSixBands());
    EXPECT_LT(vu.bassclip.gain.hold, 0);
    EXPECT_LT(vu.limiter.gain.hold, 0);
    EXPECT_GT(vu.out.vu.vu[0], -20);
    EXPECT_GT(vu.r128.bs_moment, vu.in.bs_moment);

    EXPECT_EQ(vu.setup.has_bandexp, LimitsSixBands());
    EXPECT_EQ(vu.setup.has_bandlook, LimitsSixBands());
    EXPECT_EQ(vu.setup.has_bandlim, !LimitsSixBands());
    EXPECT_EQ(vu.setup.show_agcwide, wide);
    EXPECT_EQ(vu.setup.show_2bagc, !wide);

    const SetupPreset& setup = rig.model.preset.setup;
    EXPECT_EQ(setup.display_bandlim, !LimitsSixBands());
    EXPECT_EQ(setup.band_matricing, !LimitsSixBands());
    EXPECT_EQ(setup.display_tonefx, GetParam() != PresetMode::Vexmor);
    EXPECT_EQ(setup.display_bandsustain, GetParam() != PresetMode::Vexmor);
}

/// Gain reductions that the stages of one side of a choice show: of the two-band AGC and the three-band limiter, or of
/// the wide AGC and the six-band expander and look-ahead.
std::vector<float> HoldsOf(const VuRecord& vu, bool sixBandLimits) {
    if (sixBandLimits) return {vu.agcwide.gain.hold, vu.bandexp.down.hold[0], vu.bandlook.gain.hold[0]};
    return {vu.agc.gain.hold[0], vu.bandlim.gain.hold[0]};
}

TEST(StageChain, KeepsTheReadingsOfTheStagesThatAPresetLeavesOut) {
    PresetRecord threeBands = BusyPreset(PresetMode::Vexmor);
    PresetRecord sixBands = BusyPreset(PresetMode::Tz2);
    sixBands.setup.agc_usewide = true;
    for (const auto change : {CStageChainBase::Change::Edit, CStageChainBase::Change::NewSound}) {
        ChainRig rig;
        rig.model.preset = threeBands;
        rig.Run(Programme(0.6));
        const auto threeBandHolds = HoldsOf(rig.model.vu, false);

        rig.model.preset = sixBands;
        rig.chain->UpdateSettings(change);
        rig.Run(Programme(0.6));
        const auto sixBandHolds = HoldsOf(rig.model.vu, true);
        const auto keptThreeBandHolds = HoldsOf(rig.model.vu, false);

        rig.model.preset = threeBands;
        rig.chain->UpdateSettings(change);
        rig.Run(Programme(0.6));
        const auto keptSixBandHolds = HoldsOf(rig.model.vu, true);

        // Not at rest, and where they stood when their stages left, less what a new sound's first chunks move them.
        for (std::size_t at = 0; at < threeBandHolds.size(); ++at) {
            EXPECT_LT(threeBandHolds[at], -1) << at;
            EXPECT_NEAR(keptThreeBandHolds[at], threeBandHolds[at], 0.5) << at;
        }
        for (std::size_t at = 0; at < sixBandHolds.size(); ++at) {
            EXPECT_LT(sixBandHolds[at], -1) << at;
            EXPECT_NEAR(keptSixBandHolds[at], sixBandHolds[at], 0.5) << at;
        }
    }
}

TEST_P(EveryMode, SoundsAlikeAtEveryChunkSize) {
    const auto programme = Programme(0.6);
    std::vector<float> loudness;
    std::vector<int> latencies;
    for (const int chunk : kChunkSizes) {
        ChainRig rig(chunk);
        rig.model.preset = BusyPreset(GetParam());
        rig.Run(programme);
        loudness.push_back(rig.model.vu.r128.bs_moment);
        latencies.push_back(rig.chain->GetLatency());
    }
    EXPECT_NEAR(std::ranges::min(loudness), std::ranges::max(loudness), 0.1);
    EXPECT_EQ(std::ranges::min(latencies), std::ranges::max(latencies));
}

TEST_P(EveryMode, DiffersOnlyByRoundingBetweenCpuLevels) {
    const auto run = [&](int cpuLevel) {
        ChainRig rig(48, cpuLevel);
        rig.model.preset = BusyPreset(GetParam());
        // All edges but the first are single precision. At the usual low ones, their own noise would hide a fault.
        rig.model.preset.bandprocess.freq = {200, 4000, 6000, 9000, 13000};
        rig.model.preset.bandlim.freq = {200, 4000};
        return rig.Run(Programme(0.3));
    };
    const auto baseline = run(1);
    for (int level = 2; level <= platform::GetCpuLevel(); ++level) {
        const auto output = run(level);
        const float meanSquare = (Samples(std::span(output)) - Samples(std::span(baseline))).square().mean();
        EXPECT_LT(Db(std::sqrt(meanSquare)), -100) << level;
    }
}

TEST_P(EveryMode, ReportsItsLatency) {
    ChainRig rig;
    rig.model.preset = BusyPreset(GetParam());
    auto click = HostNoise(0, 0.2);
    click[1000] = StereoFrame::Constant(0.001f);
    const auto output = rig.Run(click);
    const auto arrival = std::ranges::max_element(output, {}, [](const StereoFrame& x) { return std::abs(x[0]); });

    // The figure is nominal. It allows for the recursive filters, and counts stages that do not run.
    const auto measured = arrival - output.begin() - 1000;
    EXPECT_GE(rig.chain->GetLatency(), measured);
    EXPECT_LE(rig.chain->GetLatency(), measured + 120);
}

// A knob turned in small steps is followed at once, as ever; a step that the stages cannot follow is heard only once
// the crossfade has had the new sound settle, 0.1 s on. The rig that is not edited plays what the old sound would.
TEST(StageChain, FollowsASmallStepAtOnceAndFadesToALargeOne) {
    constexpr std::size_t kSettleFrames = kHostRateHz / 10;
    for (const auto& [factor, atOnce] : {std::pair{1.02f, true}, std::pair{4.0f, false}}) {
        ChainRig edited;
        ChainRig unedited;
        const auto programme = Programme(0.2);
        edited.Run(programme);
        unedited.Run(programme);
        edited.model.preset.agc.freq *= factor;
        edited.chain->UpdateSettings();

        const auto next = Programme(0.2);
        const auto heard = InBlocks(next, edited.chunk, [&](StereoBlock frames) { edited.Process(frames); });
        const auto before = InBlocks(next, unedited.chunk, [&](StereoBlock frames) { unedited.Process(frames); });
        std::size_t same = 0;
        while (same < heard.size() && (heard[same] == before[same]).all()) ++same;
        if (atOnce) {
            EXPECT_LT(same, kSettleFrames / 4) << factor;
        } else {
            EXPECT_GT(same, kSettleFrames) << factor;
            EXPECT_LT(same, heard.size()) << factor;
        }
    }
}

// Small steps that reach the audio thread together, as a drag sent in a burst does, are one large step to the stages:
// each is judged against the settings the audio thread last took, so the burst goes through the crossfade, while the
// same steps taken one at a time are followed at once.
TEST(StageChain, JudgesABurstOfSmallStepsAsTheStepTheyMake) {
    constexpr std::size_t kSettleFrames = kHostRateHz / 10;
    constexpr int kSteps = 12;
    constexpr float kFactor = 1.0299f;
    for (const bool burst : {true, false}) {
        ChainRig edited;
        ChainRig unedited;
        edited.model.preset.agc.freq = unedited.model.preset.agc.freq = 400;
        const auto programme = Programme(0.2);
        edited.Run(programme);
        unedited.Run(programme);

        const auto next = Programme(0.3);
        const auto before = InBlocks(next, unedited.chunk, [&](StereoBlock frames) { unedited.Process(frames); });
        int steps = 0;
        const auto heard = InBlocks(next, edited.chunk, [&](StereoBlock frames) {
            // In a burst every step is staged before the first block; else one step before each of the first blocks.
            for (int step = 0; step < (burst ? kSteps : 1) && steps < kSteps; ++step, ++steps) {
                edited.model.preset.agc.freq *= kFactor;
                edited.chain->UpdateSettings();
            }
            edited.Process(frames);
        });
        std::size_t same = 0;
        while (same < heard.size() && (heard[same] == before[same]).all()) ++same;
        if (burst) {
            EXPECT_GT(same, kSettleFrames);
            EXPECT_LT(same, heard.size());
        } else {
            EXPECT_LT(same, kSettleFrames / 4);
        }
    }
}

// The audio thread must not log at any severity. A look-ahead's new length is logged off it, once the sound heard
// runs with it: not for the first length, not for lengths staged but never heard, nor for a look-ahead that the
// preset's mode leaves out.
TEST(StageChain, LogsALookaheadLengthOnceTheSoundHeardRunsWithIt) {
    struct Case {
        const char* name;
        PresetMode mode;
        std::vector<std::pair<float, float>> stagings;  ///< the final limiter's length and the six bands', in ms
        bool runFirst;                                  ///< audio runs before the stagings
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases{
        {"first start", PresetMode::Vexmor, {{5, 1}, {2, 5}}, false, {}},
        {"an edit on air", PresetMode::Vexmor, {{5, 1}}, true, {" Lookahead size change (192->480), reinitialize"}},
        {"stagings within a chunk",
         PresetMode::Vexmor,
         {{5, 1}, {3, 1}, {4, 1}},
         true,
         {" Lookahead size change (192->384), reinitialize"}},
        {"six bands left out", PresetMode::Tz1, {{2, 5}}, true, {}},
        {"six bands",
         PresetMode::Tz2,
         {{3, 5}},
         true,
         {" Lookahead size change (96->480), reinitialize", " Lookahead size change (192->288), reinitialize"}},
    };
    for (const Case& test : cases) {
        ChainRig rig;
        rig.model.preset.setup.preset_mode = test.mode;
        CLogCapture log;
        SetLogSeverity(Severity::Verb4);
        if (test.runFirst) rig.Run(HostNoise(0.1f, 0.1));
        for (const auto& [final, band] : test.stagings) {
            rig.model.preset.limiter.latency = final;
            rig.model.preset.bandlook.latency = band;
            rig.chain->UpdateSettings();
        }
        EXPECT_TRUE(log.Lines().empty()) << test.name << ": nothing is heard yet";
        InBlocks(HostNoise(0.1f, 0.5), rig.chunk, [&](StereoBlock frames) {
            rig.Process(frames);
            rig.chain->GetVU();
        });
        SetLogSeverity(Severity::Info);
        std::vector<std::string> logged;
        for (const auto& line : log.Lines()) logged.push_back(line.text);
        EXPECT_EQ(logged, test.logged) << test.name;
    }
}

// Over digital silence every lag between the two sounds matches alike; the change keeps the one that the delays
// give, and so ends as soon as on programme, where the lag found lies within a few frames of it: taking the earliest
// lag would glide the new sound's hold on and back off, some 27 ms longer, off pitch once the programme comes back.
TEST(StageChain, EndsALookaheadChangeOnSilenceAsSoonAsOnProgramme) {
    const auto framesToEnd = [](bool silent) {
        ChainRig rig;
        const auto input = [&](double seconds) {
            return silent ? Signal<2>(static_cast<std::size_t>(seconds * kHostRateHz), StereoFrame::Zero())
                          : HostNoise(0.1f, seconds);
        };
        rig.Run(input(0.2));
        const int before = rig.chain->GetLatency();
        rig.model.preset.limiter.latency = 1.5f;
        rig.chain->UpdateSettings();
        std::size_t frames = 0;
        InBlocks(input(0.5), rig.chunk, [&](StereoBlock block) {
            rig.Process(block);
            if (rig.chain->GetLatency() == before) frames += block.size();
        });
        EXPECT_NE(rig.chain->GetLatency(), before) << "the change ends";
        return frames;
    };
    const std::size_t onProgramme = framesToEnd(false);
    EXPECT_LE(framesToEnd(true), onProgramme + kHostRateHz / 200);
}

TEST(StageChain, AddsUpTheNominalLatencies) {
    constexpr int kFilters = 12 + 4 + 4 + 4 + 8 + 4;  // high-pass, AGC, two crossovers, equaliser, bass clipper
    constexpr int kLimiters = 96 + 1072 + (192 + 80 + 500);
    EXPECT_EQ(ChainRig().chain->GetLatency(), 80 + (kFilters + kLimiters) / 2);
}

TEST(StageChain, GivesTheSameSamplesPlanarAsInterleaved) {
    const auto programme = Programme(0.1);
    const auto expected = ChainRig().Run(programme);

    ChainRig rig;
    const auto output = InBlocks(programme, rig.chunk, [&](StereoBlock frames) {
        Eigen::Map<Eigen::Array2Xf> interleaved(frames[0].data(), 2, std::ssize(frames));
        Eigen::ArrayX2f in = interleaved.transpose();
        Eigen::ArrayX2f out(in.rows(), 2);
        const float* const inputs[] = {&in(0, 0), &in(0, 1)};
        float* const outputs[] = {&out(0, 0), &out(0, 1)};
        rig.chain->ProcessPlanar(inputs, outputs);
        interleaved = out.transpose();
    });
    EXPECT_GT(PeakFrom(output, 0), 0.01);
    EXPECT_EQ(LargestDifference(output, expected), 0);
}

TEST(StageChain, KeepsATruePeakMarginWhileTheLoudnessIsLimited) {
    struct Case {
        bool protect;
        float outDb, expectedDb;
    };
    for (const Case& c : {Case{true, 0, -1.7f}, Case{false, 0, 0}, Case{true, -3, -3}}) {
        ChainRig rig;
        rig.MakeTransparent();
        rig.model.settings.gain.out = c.outDb;
        rig.model.settings.r128 = {.on = true, .truepeak_protect = c.protect};
        EXPECT_NEAR(Db(HostAmplitudeAt(rig.Run(HostSine(1000, 0.01, 0.3)), 1000)), -40 + c.expectedDb, 0.01);
    }
}

TEST(StageChain, SettlesOnTheLoudnessTargetAndKeepsItsHistory) {
    ChainRig rig(256);
    rig.MakeTransparent();
    rig.model.preset.r128 = {.on = true, .target = -20, .attack = 1};
    const auto tone = HostSine(1000, FromDb(-16), 12);
    const auto output = rig.Run(tone);
    EXPECT_NEAR(Db(HostAmplitudeAt(output, 1000)), -20, 1);
    EXPECT_NEAR(rig.model.vu.r128.bs_short, -20, 0.6);
    EXPECT_NEAR(rig.model.vu.r128.gain, Db(HostAmplitudeAt(output, 1000)) + 16, 0.1);

    const HistoryRecord& history = rig.model.history;
    ASSERT_EQ(history.var1.avg.size(), 12u);
    EXPECT_NEAR(history.var1.avg.Top(), -16, 0.1);
    EXPECT_LT(history.var2.avg.Top(), -18);
    EXPECT_EQ(history.var2.var, HistorySource::OutputLongTerm);

    rig.model.settings.general.history_unit = HistoryUnit::Minute;
    rig.model.preset.r128.on = false;
    EXPECT_NEAR(Db(HostAmplitudeAt(rig.Run(HostSine(1000, FromDb(-16), 0.3)), 1000)), -16, 0.01);
    EXPECT_EQ(history.var2.unit, HistoryUnit::Minute);
    EXPECT_EQ(history.var2.avg.size(), 0u);
}

}  // namespace
}  // namespace vantik::dsp
