#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "dsp/frame/chain_rig.h"

// A look-ahead that changes its length changes the delay of the whole sound. Measured on noise, window by window,
// the delay moves from the old to the new without a jump, and the latency reported is the delay heard.

namespace vantik::dsp {
namespace {

struct LengthStep {
    std::string name;
    PresetMode mode;
    float LimiterPreset::*limiter = nullptr;  ///< or the six-band look-ahead's
    float from;
    float to;
};

void PrintTo(const LengthStep& step, std::ostream* out) {
    *out << step.name;
}

float& LengthOf(PresetRecord& preset, const LengthStep& step) {
    return step.limiter ? preset.limiter.*step.limiter : preset.bandlook.latency;
}

std::vector<LengthStep> Steps() {
    const auto limiter = &LimiterPreset::latency;
    return {
        {"LimiterLonger", PresetMode::Vexmor, limiter, 1, 10},
        {"LimiterShorter", PresetMode::Vexmor, limiter, 10, 1},
        {"LimiterALittleLonger", PresetMode::Tz3, limiter, 1, 1.5f},
        {"LimiterALittleShorter", PresetMode::Tz1, limiter, 2.5f, 2},
        {"SixBandsLonger", PresetMode::Tz3, nullptr, 0.5f, 10},
        {"SixBandsShorter", PresetMode::Tz2, nullptr, 10, 0.5f},
        {"SixBandsALittleLonger", PresetMode::Tz2, nullptr, 2, 2.5f},
    };
}

constexpr std::size_t kWindowFrames = kHostRateHz / 200;  // 5 ms
constexpr std::size_t kHopFrames = kWindowFrames / 2;

/// Noise whose power lies below some 3 kHz, so that a lag that glides within a window still correlates at one lag.
Signal<2> LowNoise(double seconds) {
    const auto white = HostNoise(0.4f, seconds);
    Signal<2> low(white.size(), StereoFrame::Zero());
    constexpr std::size_t kAveraged = 8;
    for (std::size_t frame = kAveraged; frame < white.size(); ++frame) {
        for (std::size_t back = 0; back < kAveraged; ++back) low[frame] += white[frame - back] / kAveraged;
    }
    return low;
}

/// The lag between `input` and `output` in each window, the best within `lowest` and `highest`.
std::vector<int> DelaysIn(const Signal<2>& input, const Signal<2>& output, int lowest, int highest) {
    std::vector<int> delays;
    for (std::size_t at = static_cast<std::size_t>(highest); at + kWindowFrames <= output.size(); at += kHopFrames) {
        int best = lowest;
        double bestSum = -1;
        for (int lag = lowest; lag <= highest; ++lag) {
            double sum = 0;
            for (std::size_t frame = at; frame < at + kWindowFrames; ++frame) {
                sum += (output[frame] * input[frame - static_cast<std::size_t>(lag)]).sum();
            }
            if (sum > bestSum) {
                bestSum = sum;
                best = lag;
            }
        }
        delays.push_back(best);
    }
    return delays;
}

class LookaheadLength : public testing::TestWithParam<LengthStep> {};

TEST_P(LookaheadLength, MovesTheDelayWithoutAJumpAndReportsItOnceThere) {
    const LengthStep& step = GetParam();
    ChainRig rig;
    // Stages that turn the phase would blur the lag; those that hold the sound back while off still do so.
    rig.MakeTransparent();
    rig.model.preset.limiter.post_on = false;
    rig.model.preset.setup.preset_mode = step.mode;
    LengthOf(rig.model.preset, step) = step.from;
    const auto warm = Programme(0.5);
    rig.Run(warm);
    const int before = rig.chain->GetLatency();

    ChainRig fresh;
    fresh.model.preset = rig.model.preset;
    LengthOf(fresh.model.preset, step) = step.to;
    fresh.chain->UpdateSettings();
    const int after = fresh.chain->GetLatency();
    ASSERT_NE(before, after);

    // The change comes 0.1 s into the noise; the report is read after every chunk.
    const auto noise = LowNoise(1.4);
    const auto changeAt = static_cast<std::size_t>(kHostRateHz / 10);
    std::vector<int> reports(noise.size(), before);
    std::size_t done = 0;
    const auto output = InBlocks(noise, rig.chunk, [&](StereoBlock frames) {
        if (done == changeAt) {
            LengthOf(rig.model.preset, step) = step.to;
            rig.chain->UpdateSettings();
        }
        rig.Process(frames);
        done += frames.size();
        std::fill(reports.begin() + static_cast<std::ptrdiff_t>(done - frames.size()),
                  reports.begin() + static_cast<std::ptrdiff_t>(done), rig.chain->GetLatency());
    });

    const int margin = 150;  // the report is nominal, and a little longer than the delay measured
    const auto delays = DelaysIn(noise, output, std::min(before, after) - margin, std::max(before, after));
    const int excess = before - delays.front();
    ASSERT_GE(excess, 0);
    ASSERT_LE(excess, margin);
    // A hold that glides by a frame in twenty moves by that much from window to window, and a little more where a
    // large difference glides faster; the old and the new sound fade over at one delay.
    const int glide = static_cast<int>(kHopFrames) / 5;
    for (std::size_t window = 1; window < delays.size(); ++window) {
        EXPECT_LE(std::abs(delays[window] - delays[window - 1]), glide)
            << step.name << ": at " << window * kHopFrames << " from " << delays[window - 1] << " to "
            << delays[window];
    }
    EXPECT_NEAR(delays.back() + excess, after, 2) << "the delay ends where it would stand with the new length";

    // The report stays with the delay heard until the change is over, then gives the new one, once.
    const auto changed = std::ranges::find(reports, after);
    ASSERT_NE(changed, reports.end()) << "the report gives the new delay";
    EXPECT_TRUE(std::all_of(changed, reports.end(), [&](int report) { return report == after; }));
    EXPECT_TRUE(std::all_of(reports.begin(), changed, [&](int report) { return report == before; }));
    const auto reportedFrom = static_cast<std::size_t>(changed - reports.begin());
    for (std::size_t window = 0; window < delays.size(); ++window) {
        const std::size_t end = static_cast<std::size_t>(std::max(before, after)) + window * kHopFrames + kWindowFrames;
        const int reported = reports[end - 1];
        if (reportedFrom <= end - kWindowFrames || end <= changeAt) {
            EXPECT_NEAR(delays[window] + excess, reported, 2) << step.name << ": window ending at " << end;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LookaheadLength, testing::ValuesIn(Steps()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantik::dsp
