#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantik::dsp {
namespace {

/// The frames by which the path actually delays the sound. A six-band look-ahead that does not run, because it is
/// switched off or the preset's mode leaves it out, counts in the latency that is reported, but holds nothing back.
int DelayOf(const CProcessingPath::Settings& settings) {
    const auto& lookahead = settings.sixBands.lookahead;
    const int idle = lookahead.on ? 0 : CBandLookahead::GetLatency(lookahead);
    return CProcessingPath::GetLatency(settings) - idle;
}

}  // namespace

CChangingPath::CChangingPath(CInsertHost& inserts) : first_(inserts), second_(inserts), inserts_(inserts) {}

void CChangingPath::Begin(const CProcessingPath::Settings& outgoing,
                          const CProcessingPath::Settings& incoming) noexcept {
    if (IsChanging()) return;
    if (inserts_.HasInsertPoint(InsertPoint::BeforeClip) || inserts_.HasInsertPoint(InsertPoint::BeforeOutput)) return;

    outgoing_ = outgoing;
    copying_ = 0;

    const auto longest = static_cast<std::int64_t>(CHold::kLongestFrames);
    shift_ = std::clamp<std::int64_t>(DelayOf(incoming) - DelayOf(outgoing), -longest, longest);
    // A later sound waits while the old one glides back to meet it; an earlier one is held back from the start, and
    // glides forward once it is alone.
    fadeFrom_ = shift_ > 0 ? std::max(kSettleFrames, shift_ * kGlideFrames) : std::max(kSettleFrames, 2 * -shift_);
    fadeTo_ = fadeFrom_ + kFadeFrames;
    end_ = fadeTo_ + std::max<std::int64_t>(0, -shift_) * kGlideFrames;
}

void CChangingPath::Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                            CProcessingPath::Meters& meters) noexcept {
    if (!IsChanging()) {
        live_->Process(block, cues, settings, meters);
        return;
    }
    if (copying_ == 0) {
        // A whole copy costs as much as several chunks through the path, so this chunk runs only the old one, and
        // the copy is spread over the chunks that follow.
        live_->Process(block, cues, outgoing_, meters);
        CopyNextPart(meters);
        frame_ = 0;
        return;
    }

    if (frame_ < fadeTo_) {
        CBlockBuffer<2> freshBuffer;
        const auto fresh = freshBuffer.CopyOf(block);
        live_->Process(block, cues, outgoing_, meters);
        spare_->Process(fresh, cues, settings, spareMeters_);
        for (std::size_t index = 0; index < block.size(); ++index) {
            const std::int64_t frame = frame_ + static_cast<std::int64_t>(index);
            const StereoFrame old = liveHold_->Step(block[index], OldHold(frame));
            const StereoFrame next = spareHold_->Step(fresh[index], NewHold(frame));
            block[index] = old + NewWeight(frame) * (next - old);
        }
        frame_ += static_cast<std::int64_t>(block.size());
        if (copying_ < CProcessingPath::kParts) CopyNextPart(meters);
        if (frame_ >= fadeTo_) {
            std::swap(live_, spare_);
            std::swap(liveHold_, spareHold_);
            meters = spareMeters_;
        }
    } else {
        live_->Process(block, cues, settings, meters);
        for (std::size_t index = 0; index < block.size(); ++index) {
            block[index] = liveHold_->Step(block[index], NewHold(frame_ + static_cast<std::int64_t>(index)));
        }
        frame_ += static_cast<std::int64_t>(block.size());
    }
    if (frame_ >= end_) frame_ = -1;
}

void CChangingPath::CopyNextPart(const CProcessingPath::Meters& meters) noexcept {
    // A part that is not copied yet runs on whatever state the spare had, and what comes out is not heard: the
    // settling lasts far longer than the copy. A part copied later starts from the old sound's state a chunk or two
    // later, and then meets the new sound of the parts before it, as it would have at once.
    spare_->CopyPart(*live_, copying_++);
    if (copying_ == CProcessingPath::kParts) spareMeters_ = meters;
}

float CChangingPath::OldHold(std::int64_t frame) const noexcept {
    if (shift_ <= 0) return 0;
    return std::min(static_cast<float>(shift_), static_cast<float>(frame) / kGlideFrames);
}

float CChangingPath::NewHold(std::int64_t frame) const noexcept {
    if (shift_ >= 0) return 0;
    const auto held = static_cast<float>(-shift_);
    if (frame < fadeTo_) return held;
    return std::max(0.0f, held - static_cast<float>(frame - fadeTo_) / kGlideFrames);
}

float CChangingPath::NewWeight(std::int64_t frame) const noexcept {
    if (frame < fadeFrom_) return 0;
    if (frame >= fadeTo_) return 1;
    const double part = static_cast<double>(frame - fadeFrom_) / kFadeFrames;
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * part));
}

CChangingPath::CHold::CHold() : ring_(kRingFrames, StereoFrame::Zero()) {}

StereoFrame CChangingPath::CHold::Step(const StereoFrame& frame, float frames) noexcept {
    constexpr std::size_t kMask = kRingFrames - 1;
    ring_[++newest_ & kMask] = frame;
    const auto whole = static_cast<std::size_t>(frames);
    const float part = frames - static_cast<float>(whole);
    const StereoFrame& later = ring_[(newest_ - whole) & kMask];
    const StereoFrame& earlier = ring_[(newest_ - whole - 1) & kMask];
    return later + part * (earlier - later);
}

}  // namespace vantik::dsp
