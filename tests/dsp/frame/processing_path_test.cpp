#include "dsp/frame/processing_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "chain_rig.h"
#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

/// The level of `signal` at `rateHz` over [from, to) seconds.
double LevelDb(const Signal<2>& signal, double from, double to, int rateHz = kHostRateHz) {
    const auto first = static_cast<std::size_t>(from * rateHz);
    const auto last = static_cast<std::size_t>(to * rateHz);
    double sum = 0;
    for (std::size_t frame = first; frame < last; ++frame) sum += signal[frame].square().sum();
    return 10 * std::log10(sum / static_cast<double>(2 * (last - first)));
}

struct AgcSwitch {
    bool wide;
    double restSeconds;
};

class AgcSwitchedBackOn : public testing::TestWithParam<AgcSwitch> {};

// Either AGC passes quiet steady noise 12 dB down, and the slow six bands behind it compress what it passes. While
// it rests they take the louder programme down instead. Switched back on, they stand where they would had it run all
// along, or where they stopped: they came back pressing on the programme as hard as it had come to them without the
// AGC, and the sound stood 3 to 6 dB under its run without the switch for 3 s while they let go at their release.
// The switch takes the chain's own road: the wide AGC's goes straight to the path, which follows the AGC's fade; the
// two-band AGC's comes in as a new sound, through the crossfade.
TEST_P(AgcSwitchedBackOn, SixBandsStandWhereTheyWouldHadItRunAllAlong) {
    const AgcSwitch& c = GetParam();
    PresetRecord preset;
    preset.setup.agc_usewide = c.wide;
    preset.agc.postgain = Each(-12);
    preset.agcwide.postgain = -12;
    preset.tonefx.on = false;
    preset.bandprocess.ratio = Each(80);
    preset.bandprocess.release = Each(2);
    preset.bandlim.on = false;
    preset.parameq.on = false;
    preset.bassclip.on = false;
    preset.limiter.drive = 0;
    constexpr double kOffAt = 3;
    const double backAt = kOffAt + c.restSeconds;
    const Signal<2> input = HostNoise(0.03f, backAt + 3);
    const auto frameAt = [](double seconds) { return static_cast<std::ptrdiff_t>(seconds * kHostRateHz) / 64 * 64; };

    const auto run = [&](bool switched) {
        ChainRig rig;
        rig.model.preset = preset;
        bool& on = c.wide ? rig.model.preset.agcwide.on : rig.model.preset.agc.on;
        Signal<2> output = rig.Run({input.begin(), input.begin() + frameAt(kOffAt)});
        on = !switched;
        const Signal<2> rest = rig.Run({input.begin() + frameAt(kOffAt), input.begin() + frameAt(backAt)});
        on = true;
        const Signal<2> back = rig.Run({input.begin() + frameAt(backAt), input.end()});
        output.insert(output.end(), rest.begin(), rest.end());
        output.insert(output.end(), back.begin(), back.end());
        return output;
    };
    const Signal<2> switched = run(true);
    const Signal<2> allAlong = run(false);
    for (double from = backAt + 0.3; from < backAt + 3; from += 0.5) {
        EXPECT_NEAR(LevelDb(switched, from, from + 0.1), LevelDb(allAlong, from, from + 0.1), 1.5)
            << "at " << from - backAt << " s after the switch back on";
    }
}

INSTANTIATE_TEST_SUITE_P(EachAgc, AgcSwitchedBackOn,
                         testing::Values(AgcSwitch{false, 0.2}, AgcSwitch{false, 3}, AgcSwitch{true, 0.2},
                                         AgcSwitch{true, 3}),
                         [](const auto& info) {
                             return std::string(info.param.wide ? "wide" : "twoBand") + "_rest" +
                                    std::to_string(static_cast<int>(info.param.restSeconds * 1000)) + "ms";
                         });

// A change reads how loud the tone effects pass the programme into each band through a copy of the path's front
// stages. Switched back on, the path's own tone effects come in over 25 ms; the copy reads them as they will stand,
// in full from its first frame, as one taken from a path that ran them all along does. Read as they came in, a fifth
// of the stretch lacked their lift, and the bands were carried short of it.
TEST(ProcessingPathFront, ReadsToneEffectsSwitchedBackOnInFull) {
    PresetRecord preset;
    preset.setup.preset_mode = PresetMode::Tz3;
    preset.tonefx.on = true;
    preset.tonefx.bass_on = false;
    preset.tonefx.treble_value = 12;
    const SettingsRecord station;
    const StageContext context{.setup = preset.setup, .timing = {}};
    const auto on = CProcessingPath::Prepare(preset, station, context);
    preset.tonefx.on = false;
    const auto off = CProcessingPath::Prepare(preset, station, context);
    const Signal<2> before = Noise(0.1f, 1);
    const Signal<2> read = Noise(0.1f, 0.125);

    const auto readAfter = [&](const CProcessingPath::Settings& ran) {
        auto path = std::make_unique<CProcessingPath>();
        CProcessingPath::Meters meters;
        InBlocks(before, context.timing, [&](StereoBlock block) {
            const CProcessingPath::Cues cues{.standby = false, .processing = true, .loudnessGain = 1};
            path->ProcessPart(block, cues, ran, meters, 0);
        });
        auto reader = std::make_unique<CProcessingPath::FrontReader>();
        path->TakeFront(*reader);
        InBlocks(read, context.timing, [&](StereoBlock block) {
            CProcessingPath::ReadFront(*reader, block, on, on.highpass, CProcessingPath::FrontPass::Count);
        });
        return reader->power;
    };
    const BandLanes allAlong = readAfter(on);
    const BandLanes backOn = readAfter(off);
    for (int lane = 0; lane < kBandLanes; ++lane) {
        if (!(allAlong[lane] > 0)) continue;
        EXPECT_NEAR(10 * std::log10(backOn[lane] / allAlong[lane]), 0, 0.1) << "lane " << lane;
    }
}

// A change reads a stretch of the past through copies of the front stages as they stand now, after a present that
// may be far louder. Run in over the programme before the stretch, a copy reads it into each band as one taken from
// a path that stood at the stretch's start does; counted from its first frame, the lowest bands read what the
// filters still rang of the loud present.
TEST(ProcessingPathFront, ReaderRunInOverThePastReadsItAsThePathThenWould) {
    PresetRecord preset;
    preset.setup.preset_mode = PresetMode::Tz3;
    preset.tonefx.on = true;
    preset.tonefx.treble_value = 12;
    const SettingsRecord station;
    const StageContext context{.setup = preset.setup, .timing = {}};
    const auto settings = CProcessingPath::Prepare(preset, station, context);
    const Signal<2> lead = Noise(0.01f, 1);
    const Signal<2> stretch = Noise(0.01f, 0.125);
    const Signal<2> present = Noise(0.5f, 0.5);
    const auto runIn = static_cast<std::size_t>(CProcessingPath::kFrontRunInFrames);
    const auto stagesRunIn = static_cast<std::ptrdiff_t>(CProcessingPath::kFrontStagesRunInFrames);
    const Signal<2> highpassBefore(lead.end() - static_cast<std::ptrdiff_t>(runIn), lead.end() - stagesRunIn);
    const Signal<2> before(lead.end() - stagesRunIn, lead.end());

    const auto readAfter = [&](const Signal<2>& ran, const std::optional<Signal<2>>& first) {
        auto path = std::make_unique<CProcessingPath>();
        CProcessingPath::Meters meters;
        InBlocks(ran, context.timing, [&](StereoBlock block) {
            const CProcessingPath::Cues cues{.standby = false, .processing = true, .loudnessGain = 1};
            path->ProcessPart(block, cues, settings, meters, 0);
        });
        auto reader = std::make_unique<CProcessingPath::FrontReader>();
        path->TakeFront(*reader);
        if (first) {
            InBlocks(highpassBefore, context.timing, [&](StereoBlock block) {
                CProcessingPath::ReadFront(*reader, block, settings, settings.highpass,
                                           CProcessingPath::FrontPass::Highpass);
            });
            InBlocks(*first, context.timing, [&](StereoBlock block) {
                CProcessingPath::ReadFront(*reader, block, settings, settings.highpass,
                                           CProcessingPath::FrontPass::RunIn);
            });
        }
        InBlocks(stretch, context.timing, [&](StereoBlock block) {
            CProcessingPath::ReadFront(*reader, block, settings, settings.highpass, CProcessingPath::FrontPass::Count);
        });
        return reader->power;
    };
    const BandLanes then = readAfter(lead, std::nullopt);
    const BandLanes runInNow = readAfter(Join(Join(lead, stretch), present), before);
    const BandLanes countedAtOnce = readAfter(Join(Join(lead, stretch), present), std::nullopt);
    double worstAtOnce = 0;
    for (int lane = 0; lane < kBandLanes; ++lane) {
        if (!(then[lane] > 0)) continue;
        EXPECT_NEAR(10 * std::log10(runInNow[lane] / then[lane]), 0, 1) << "lane " << lane;
        worstAtOnce = std::max(worstAtOnce, std::abs(10 * std::log10(double{countedAtOnce[lane]} / then[lane])));
    }
    // The fixture shows the fault: counted at once, the reading is off.
    EXPECT_GT(worstAtOnce, 6);
}

// A block read again comes with the voice verdict it had on air. The AGC and the six bands hear that verdict, each
// on that block alone, and the mono detector reads the block from its own state: on wide stereo noise it stays on
// stereo, its votes as they would be with no verdict handed in.
TEST(ProcessingPathVerdict, BlockReadAgainHearsTheVerdictItComesWith) {
    PresetRecord preset;
    preset.setup.smoothagc_on = preset.setup.smoothband_on = true;
    preset.agc.ratio = Each(50);
    preset.agc.attack = preset.agc.release = Each(30);
    preset.agc.voicethres = Each(-20);
    preset.bandprocess.voicethres = Each(-10);
    const SettingsRecord station;
    const StageContext context{.setup = preset.setup, .timing = {}};
    const auto settings = CProcessingPath::Prepare(preset, station, context);
    const Signal<2> input = Noise(0.1f, 2);

    struct Heard {
        Signal<2> agc;    ///< after the stages before the six bands
        Signal<2> bands;  ///< after the six bands
        CMonoDetect::Meters detector;
    };
    const auto run = [&](std::optional<bool> voice) {
        auto path = std::make_unique<CProcessingPath>();
        CProcessingPath::Meters meters;
        Heard heard;
        heard.bands = InBlocks(input, context.timing, [&](StereoBlock block) {
            const CProcessingPath::Cues cues{.standby = false, .processing = true, .loudnessGain = 1, .voice = voice};
            path->ProcessPart(block, cues, settings, meters, 0);
            heard.agc.insert(heard.agc.end(), block.begin(), block.end());
            path->ProcessPart(block, cues, settings, meters, CProcessingPath::kBandsPart);
        });
        heard.detector = meters.monoDetect;
        return heard;
    };
    const Heard own = run(std::nullopt);
    const Heard voiced = run(true);
    const Heard unvoiced = run(false);
    ASSERT_FALSE(own.detector.mono);
    for (const Heard* heard : {&voiced, &unvoiced}) {
        EXPECT_EQ(heard->detector.mono, own.detector.mono);
        EXPECT_EQ(heard->detector.votes, own.detector.votes);
        EXPECT_EQ(heard->detector.image.spread, own.detector.image.spread);
    }
    // Told it is no voice, the stages hear what the detector says; told it is one, the AGC and then the six bands
    // lower their thresholds for a voice.
    EXPECT_EQ(LargestDifference(unvoiced.bands, own.bands), 0);
    const double lastSecond = 1;
    EXPECT_GT(
        std::abs(LevelDb(voiced.agc, lastSecond, 2, kChainRateHz) - LevelDb(own.agc, lastSecond, 2, kChainRateHz)), 1);
    EXPECT_GT(LargestDifference(voiced.bands, own.bands), 0);
}

}  // namespace
}  // namespace vantik::dsp
