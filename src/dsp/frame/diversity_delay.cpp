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
    const std::size_t readPosition = (writePosition_ + ring_.size() - settings.frames) % ring_.size();
    Write(block);
    if (settings.frames > 0) {
        Read(readPosition, block);
    }
}

void CDiversityDelay::Write(ConstStereoBlock block) noexcept {
    Samples(std::span(ring_).subspan(writePosition_, block.size())) = Samples(block);
    writePosition_ = (writePosition_ + block.size()) % ring_.size();
}

void CDiversityDelay::Read(std::size_t position, StereoBlock block) const noexcept {
    const std::size_t untilEnd = std::min(block.size(), ring_.size() - position);
    const auto rest = std::copy_n(&ring_[position], untilEnd, block.begin());
    std::copy_n(ring_.data(), block.size() - untilEnd, rest);
}

}  // namespace vantik::dsp
