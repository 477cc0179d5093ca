#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

/// The frames by which the path's stages delay the sound, as their filters' nominal delays give it; the lag between
/// two sounds lies within some tens of frames of the difference. A six-band look-ahead that the preset's mode leaves
/// out counts in the latency that is reported, but holds nothing back.
int DelayOf(const CProcessingPath::Settings& settings) {
    const auto& lookahead = settings.sixBands.lookahead;
    const int idle =
        lookahead.on ? 0 : CBandLookahead::GetLatency(lookahead) - static_cast<int>(lookahead.offDelayFrames);
    return CProcessingPath::GetLatency(settings) - idle;
}

/// The new sound's slow gains start from the old sound's state, and may hold back far more than the new settings
/// want: the AGCs' and the six-band compressors' where the old preset drove them harder, the look-ahead limiters'
/// where the stages before them hand them a hot sound while those reach their own working points. At their own
/// releases, from 1 dB/s to some hundreds, the new sound would come in up to 20 dB down and take seconds to recover.
/// While it is not heard, they rise at once instead. The look-ahead limiters may also hold back far less than the new
/// settings want: a six-band look-ahead that the old preset's mode left out starts at unity gain. At an attack of
/// 50 dB/s it would let the new sound in some 9 dB over its working level, into the clipper, and take 0.4 s to come
/// down; so while unheard they fall at once too. The other attacks keep their rates: those gains follow the
/// programme's level, not its peaks, and must not dive on what the settle happens to hold.
void SettleFast(CProcessingPath::Settings& settling) noexcept {
    ReleaseFast(settling.agc.core);
    ReleaseFast(settling.agcWide);
    ReleaseFast(settling.sixBands.process.motion);
    const auto limitFast = [](auto& core) {
        ReleaseFast(core);
        AttackFast(core);
    };
    limitFast(settling.sixBands.lookahead.core);
    limitFast(settling.finalLimiter.lookahead.core);
}

float Sum(const StereoFrame& frame) noexcept {
    return frame[0] + frame[1];
}

}  // namespace

CChangingPath::CChangingPath(CInsertHost& inserts) : first_(inserts), second_(inserts), inserts_(inserts) {}

void CChangingPath::Begin(const CProcessingPath::Settings& outgoing,
                          const CProcessingPath::Settings& incoming) noexcept {
    if (IsChanging()) {
        // The change goes on with the sound it began with, and edits since.
        if (!waiting_) incoming_ = outgoing;
        waiting_ = true;
        return;
    }
    if (!HasInsidePlugins()) BeginNow(outgoing, incoming);
}

bool CChangingPath::HasInsidePlugins() const noexcept {
    return inserts_.HasInsertPoint(InsertPoint::BeforeClip) || inserts_.HasInsertPoint(InsertPoint::BeforeOutput);
}

void CChangingPath::BeginNow(const CProcessingPath::Settings& outgoing,
                             const CProcessingPath::Settings& incoming) noexcept {
    outgoing_ = outgoing;
    settling_ = incoming;
    SettleFast(settling_);
    waiting_ = false;
    copying_ = 0;

    // Where the delays differ by more than the search reaches, the hold would glide for as long as twenty times the
    // difference: some hundreds of milliseconds off pitch for a look-ahead of a few milliseconds. The fade crosses
    // such a lag instead, a short repeat or skip of the programme smoothed over 30 ms, and the hold is sought near
    // none, to put the two sounds in phase for the fade.
    lag_ = std::clamp<std::int64_t>(DelayOf(incoming) - DelayOf(outgoing), -kSearchFrames, kSearchFrames);
    correlation_.fill(0);
    aligned_ = false;
    // A later sound waits while the old one glides back to meet it; an earlier one is held back from the start, and
    // glides forward once it is alone.
    oldHold_ = 0;
    oldTarget_ = static_cast<float>(std::max<std::int64_t>(0, lag_));
    newHold_ = newTarget_ = static_cast<float>(std::max<std::int64_t>(0, -lag_));
    fadeFrom_ = -1;
}

void CChangingPath::Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                            CProcessingPath::Meters& meters) noexcept {
    const CProcessingPath::Settings& incoming = waiting_ ? incoming_ : settings;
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

    if (fadeFrom_ < 0 || frame_ < fadeFrom_ + kFadeFrames) {
        // The lag is sought over the settle's end, once the new stages have settled; by then the rings hold the
        // frames of every lag sought.
        static_assert(kLongestHoldFrames + kMeasureFrames <= kSettleFrames);
        constexpr std::int64_t measureTo = kSettleFrames;
        CBlockBuffer<2> freshBuffer;
        const auto fresh = freshBuffer.CopyOf(block);
        live_->Process(block, cues, outgoing_, meters);
        spare_->Process(fresh, cues, fadeFrom_ < 0 || frame_ < fadeFrom_ ? settling_ : incoming, spareMeters_);
        for (std::size_t index = 0; index < block.size(); ++index) {
            const std::int64_t frame = frame_ + static_cast<std::int64_t>(index);
            const StereoFrame old = liveHold_->Step(block[index], oldHold_);
            const StereoFrame next = spareHold_->Step(fresh[index], newHold_);
            if (!aligned_ && frame >= measureTo - kMeasureFrames) Correlate(block[index], fresh[index]);
            if (!aligned_ && frame + 1 >= measureTo) Align();
            block[index] = old + NewWeight(frame) * (next - old);
            Glide(frame);
        }
        frame_ += static_cast<std::int64_t>(block.size());
        if (copying_ < CProcessingPath::kParts) CopyNextPart(meters);
        if (fadeFrom_ >= 0 && frame_ >= fadeFrom_ + kFadeFrames) {
            std::swap(live_, spare_);
            std::swap(liveHold_, spareHold_);
            std::swap(oldHold_, newHold_);
            oldTarget_ = newTarget_ = 0;
            meters = spareMeters_;
        }
    } else {
        live_->Process(block, cues, incoming, meters);
        for (std::size_t index = 0; index < block.size(); ++index) {
            block[index] = liveHold_->Step(block[index], oldHold_);
            Glide(frame_ + static_cast<std::int64_t>(index));
        }
        frame_ += static_cast<std::int64_t>(block.size());
    }
    if (fadeFrom_ >= 0 && frame_ >= fadeFrom_ + kFadeFrames && oldHold_ == 0) {
        frame_ = -1;
        if (waiting_ && !HasInsidePlugins()) BeginNow(incoming_, settings);
        waiting_ = false;
    }
}

void CChangingPath::CopyNextPart(const CProcessingPath::Meters& meters) noexcept {
    // A part that is not copied yet runs on whatever state the spare had, and what comes out is not heard: the
    // settling lasts far longer than the copy. A part copied later starts from the old sound's state a chunk or two
    // later, and then meets the new sound of the parts before it, as it would have at once.
    spare_->CopyPart(*live_, copying_++);
    if (copying_ == CProcessingPath::kParts) spareMeters_ = meters;
}

void CChangingPath::Correlate(const StereoFrame& old, const StereoFrame& next) noexcept {
    // At a lag of L frames the new sound now meets the old one of L frames ago, or, for a negative L, the old sound
    // now meets the new one of -L frames ago. Both channels count as one.
    const double oldNow = Sum(old);
    const double nextNow = Sum(next);
    for (std::size_t at = 0; at < correlation_.size(); ++at) {
        const std::int64_t lag = lag_ - kSearchFrames + static_cast<std::int64_t>(at);
        correlation_[at] += lag >= 0 ? nextNow * Sum(liveHold_->Past(lag)) : oldNow * Sum(spareHold_->Past(-lag));
    }
}

void CChangingPath::Align() noexcept {
    const auto best = std::max_element(correlation_.begin(), correlation_.end()) - correlation_.begin();
    const std::int64_t lag = lag_ - kSearchFrames + best;  // within kLongestHoldFrames, as lag_ is within the search
    oldTarget_ = static_cast<float>(std::max<std::int64_t>(0, lag));
    newTarget_ = static_cast<float>(std::max<std::int64_t>(0, -lag));
    aligned_ = true;
}

void CChangingPath::Glide(std::int64_t frame) noexcept {
    constexpr float kStep = 1.0f / kGlideFrames;
    oldHold_ += std::clamp(oldTarget_ - oldHold_, -kStep, kStep);
    newHold_ += std::clamp(newTarget_ - newHold_, -kStep, kStep);
    if (fadeFrom_ < 0 && aligned_ && oldHold_ == oldTarget_ && newHold_ == newTarget_) fadeFrom_ = frame + 1;
}

float CChangingPath::NewWeight(std::int64_t frame) const noexcept {
    if (fadeFrom_ < 0 || frame < fadeFrom_) return 0;
    if (frame >= fadeFrom_ + kFadeFrames) return 1;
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

const StereoFrame& CChangingPath::CHold::Past(std::int64_t frames) const noexcept {
    constexpr std::size_t kMask = kRingFrames - 1;
    return ring_[(newest_ - static_cast<std::size_t>(frames)) & kMask];
}

}  // namespace vantik::dsp
