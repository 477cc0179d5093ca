/*
 * Widens the stereo image in three passes over a block. Each frame gets a target for the side gain
 * from how far its channels differ in level, the targets become a gain that moves at limited
 * speeds, and that gain scales left minus right. One buffer carries the targets, then the gains,
 * then the added side signal, so the passes depend on their order. `sideGain_` takes the gain on
 * to the next block.
 */
#include "dsp/stages/stereo_width.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantik::dsp {
namespace {

float TargetFor(const StereoFrame& frame, const CStereoWidth::Settings& settings) noexcept {
    // The floor keeps the division defined in silence: with both channels below it the ratio is 1
    // and so is the target.
    const float left = std::max(std::abs(frame[0]), settings.channelFloor);
    const float right = std::max(std::abs(frame[1]), settings.channelFloor);
    const float ratio = std::min(left, right) / std::max(left, right);
    // Levels of 0.8 and 0.4 have the ratio 0.5, which at a width of 0.6 gives 1 + 0.6 * 0.5 = 1.3.
    return 1 + settings.width * (ratio < settings.lowestRatio ? 0 : 1 - ratio);
}

/// Returns the peak of what it adds to left minus right.
float RaiseSide(StereoBlock block, std::span<float> gains) noexcept {
    for (std::size_t frame = 0; frame < block.size(); ++frame) {
        // Half goes to each channel with opposite signs, so left plus right stays: at a gain of
        // 1.3, 0.8 and 0.4 become 0.86 and 0.34.
        const float added = (block[frame][0] - block[frame][1]) * (gains[frame] - 1);
        block[frame][0] += 0.5f * added;
        block[frame][1] -= 0.5f * added;
        gains[frame] = added;
    }
    return Eigen::Map<Eigen::ArrayXf>(gains.data(), std::ssize(gains)).abs().maxCoeff();
}

}  // namespace

CStereoWidth::Settings CStereoWidth::Prepare(const StereoFxPreset& preset, const StageContext& context) {
    constexpr float kWidthPerPercent = 0.03f;
    constexpr float kRateUnitDbPerSecond = 100;
    return {.on = preset.on && preset.enh_on && context.processing,
            .width = preset.enh_width * kWidthPerPercent,
            .channelFloor = DbToLinear(preset.enh_threshold),
            .lowestRatio = DbToLinear(preset.enh_thresLR),
            .rise = RiseFactor(preset.enh_attack * kRateUnitDbPerSecond),
            .fall = FallFactor(preset.enh_release * kRateUnitDbPerSecond),
            .ballistics = Ballistics::Falling(context.timing)};
}

void CStereoWidth::Report(const Meters& meters, StereoFxVu& vu) {
    vu.enh_vu = {.hold = 100 * meters.addedSide.Hold(), .pk = 100 * meters.addedSide.Peak()};
}

void CStereoWidth::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    if (!settings.on) {
        meters = {};
        return;
    }
    // At width 0 a gain still above 1 has to glide down first. It lands on 1 exactly, so the
    // comparison is met.
    const bool idle = settings.width == 0 && sideGain_ == 1;
    const float addedSide = idle ? 0 : Widen(block, settings);
    meters.addedSide.Update(StereoFrame::Constant(addedSide), settings.ballistics);
}

float CStereoWidth::Widen(StereoBlock block, const Settings& settings) noexcept {
    std::array<float, kMaxBlockFrames> buffer;
    const std::span gains(buffer.data(), block.size());
    std::ranges::transform(block, gains.begin(), [&](const StereoFrame& frame) { return TargetFor(frame, settings); });
    FollowTargets(gains, settings);
    return RaiseSide(block, gains);
}

/// Replaces each target by the gain on its way there.
void CStereoWidth::FollowTargets(std::span<float> targets, const Settings& settings) noexcept {
    float gain = sideGain_;
    for (float& target : targets) {
        // From a gain of 1, a target of 1.3 and a rise of 1.01 give 1.01; near the target, the
        // target itself is taken.
        gain = std::max(gain * settings.fall, std::min(target, gain * settings.rise));
        target = gain;
    }
    sideGain_ = gain;
}

}  // namespace vantik::dsp
