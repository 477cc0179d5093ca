#include "dsp/frame/processing_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dsp/signals.h"

namespace vantik::dsp {
namespace {

/// The level of `signal` over [from, to) seconds.
double LevelDb(const Signal<2>& signal, double from, double to) {
    const auto first = static_cast<std::size_t>(from * kChainRateHz);
    const auto last = static_cast<std::size_t>(to * kChainRateHz);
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
    const SettingsRecord station;
    const StageContext context{.setup = preset.setup, .timing = {}};
    constexpr double kOffAt = 3;
    const double backAt = kOffAt + c.restSeconds;
    const Signal<2> input = Noise(0.03f, backAt + 3);

    const auto on = CProcessingPath::Prepare(preset, station, context);
    PresetRecord resting = preset;
    (c.wide ? resting.agcwide.on : resting.agc.on) = false;
    const auto off = CProcessingPath::Prepare(resting, station, context);

    const auto run = [&](bool switched) {
        auto path = std::make_unique<CProcessingPath>();
        CProcessingPath::Meters meters;
        std::size_t frames = 0;
        return InBlocks(input, context.timing, [&](StereoBlock block) {
            const double seconds = static_cast<double>(frames) / kChainRateHz;
            frames += block.size();
            const bool rests = switched && seconds >= kOffAt && seconds < backAt;
            const auto& settings = rests ? off : on;
            const CProcessingPath::Cues cues{.standby = false, .processing = true, .loudnessGain = 1};
            path->ProcessHead(block, cues, settings, meters);
            path->ProcessTail(block, cues, settings, meters);
        });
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

}  // namespace
}  // namespace vantik::dsp
