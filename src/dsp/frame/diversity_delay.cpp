#include "dsp/frame/diversity_delay.h"

#include <algorithm>

namespace vantik::dsp {
namespace {

constexpr int kMaxDelayFrames = 20 * kChainRateHz;

/// The longest delay and the block being written, rounded up to whole blocks.
std::size_t RingFrames(BlockTiming timing) {
    return ((kMaxDelayFrames + timing.frames - 1) / timing.frames + 1) * timing.frames;
}

}  // namespace

CDiversityDelay::CDiversityDelay(BlockTiming timing, bool available)
    : ring_(available ? RingFrames(timing) : 0, StereoFrame::Zero()) {}

CDiversityDelay::Settings CDiversityDelay::Prepare(const DelaySettings& delay, bool available) {
    const int frames = available && delay.on ? static_cast<int>(delay.delay * kChainRateHz) : 0;
    return {.available = available, .frames = std::clamp(frames, 0, kMaxDelayFrames)};
}

void CDiversityDelay::Process(StereoBlock block, const Settings& settings) noexcept {
    if (!settings.available) return;
    if (!started_) {
        started_ = true;
        frames_ = settings.frames;
    }
    // A change that comes during a fade waits for it to end, and then fades on from the delay reached: a new reading
    // swapped in under a fade in progress would jump.
    if (settings.frames != frames_ && fadeLeft_ == 0) {
        fadingFrom_ = frames_;
        frames_ = settings.frames;
        fadeLeft_ = kFadeFrames;
    }
    Write(block);
    if (fadeLeft_ > 0) {
        CBlockBuffer<2> oldBuffer;
        const StereoBlock old = oldBuffer.First(block.size());
        Read(fadingFrom_, old);
        Read(frames_, block);
        FadeFrom(old, block);
    } else if (frames_ > 0) {
        Read(frames_, block);
    }
}

void CDiversityDelay::FadeFrom(ConstStereoBlock old, StereoBlock block) noexcept {
    constexpr float kStep = 1.0f / kFadeFrames;
    for (std::size_t frame = 0; frame < block.size(); ++frame) {
        const float weight = fadeLeft_ > 0 ? static_cast<float>(fadeLeft_--) * kStep : 0;
        block[frame] = block[frame] + weight * (old[frame] - block[frame]);
    }
}

void CDiversityDelay::Write(ConstStereoBlock block) noexcept {
    Samples(std::span(ring_).subspan(writePosition_, block.size())) = Samples(block);
    writePosition_ = (writePosition_ + block.size()) % ring_.size();
}

void CDiversityDelay::Read(int frames, StereoBlock block) const noexcept {
    const std::size_t position = (writePosition_ + ring_.size() - block.size() - frames) % ring_.size();
    const std::size_t untilEnd = std::min(block.size(), ring_.size() - position);
    const auto rest = std::copy_n(&ring_[position], untilEnd, block.begin());
    std::copy_n(ring_.data(), block.size() - untilEnd, rest);
}

}  // namespace vantik::dsp
