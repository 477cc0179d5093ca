#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "change_probe.h"
#include "programme_probe.h"

// The bypass switch on air, through the whole instance: a tone switched from processed to unprocessed and back, each
// fade against the runs that stay in either state.

namespace vantik {
namespace {

using bench::SetCommand;

constexpr double kSeconds = 5;
constexpr int kSwitchFrame = 3 * bench::kProbeRateHz;

std::vector<float> Tone(double hz) {
    std::vector<float> tone(static_cast<std::size_t>(2 * kSeconds * bench::kProbeRateHz));
    for (std::size_t frame = 0; 2 * frame < tone.size(); ++frame) {
        tone[2 * frame] = tone[2 * frame + 1] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * hz * frame / bench::kProbeRateHz));
    }
    return tone;
}

std::string Operate(bool on) {
    return SetCommand("settings.general.operate", on ? "true" : "false");
}

class BypassOnAir : public testing::TestWithParam<double> {};

// Held back as far as the path holds the processed tone, and aligned with it, the unprocessed one does not comb it
// away in the fade; and the latency is the same in both states.
TEST_P(BypassOnAir, FadesBetweenTwoSignalsThatMeet) {
    constexpr int kChunk = 64;
    const auto tone = Tone(GetParam());
    const auto on = bench::PlayProgramme(tone, {{Operate(true)}}, kChunk);
    const auto off = bench::PlayProgramme(tone, {{Operate(false)}}, kChunk);
    EXPECT_EQ(on.latencyFrames, off.latencyFrames);
    for (const bool to : {false, true}) {
        const auto flip = bench::PlayProgramme(tone, {{Operate(!to)}, {{kSwitchFrame, Operate(to)}}}, kChunk);
        EXPECT_TRUE(flip.answered);
        EXPECT_LT(bench::DeepestDip(flip, on, off, 1), 6) << (to ? "on" : "off");
        EXPECT_EQ(flip.latencyFrames, on.latencyFrames);
    }
}

// From 220 Hz to 3 kHz, twelve to the octave and a half
INSTANTIATE_TEST_SUITE_P(Tones, BypassOnAir,
                         testing::Values(220, 236, 272, 300, 350, 416, 480, 560, 700, 900, 1200, 1600, 2200, 3000),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "Hz"; });

}  // namespace
}  // namespace vantik
