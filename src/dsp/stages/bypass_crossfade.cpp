#include "dsp/stages/bypass_crossfade.h"

#include <algorithm>
#include <cmath>

namespace vantik::dsp {

void CBypassCrossfade::Process(bool wantProcessed, ConstStereoBlock processed, ConstStereoBlock unprocessed,
                               StereoBlock output) noexcept {
    Steer(wantProcessed, false);
    Mix(processed, unprocessed, output);
}

void CBypassCrossfade::ProcessHeld(bool wantProcessed, StereoBlock block, HeldFrames held, bool changing,
                                   std::size_t seekFrames) noexcept {
    // A delay found stands while the range it was sought in does: with another, the plug-ins changed.
    if (const std::size_t seek = std::min(seekFrames, LongestSeek()); seek != seek_) {
        seek_ = seek;
        found_ = 0;
    }
    const auto longest = static_cast<std::int64_t>(longestHold_);
    const auto base = static_cast<std::int64_t>(std::min(held.meet, longestHold_));
    const std::int64_t hold = std::clamp<std::int64_t>(base + found_, 0, longest);
    // At rest it stands where the owner holds it, or later, where a delay that no one reported puts the processed
    // signal further back.
    const std::int64_t rest = std::max(std::min(static_cast<std::int64_t>(held.rest), longest), hold);
    rest_ = rest;
    const bool starting = state_ == State::NotStarted;
    // While the processed signal changes from one sound to another, its delay is neither the old one nor the one
    // given: a fade waits for the change to end, and a lag measured over part of it is measured again.
    if (changing && state_ == State::AligningOut) state_ = State::Processed;
    if (changing && state_ == State::AligningIn) RestartAlignment();
    if (!changing || state_ != State::Processed) Steer(wantProcessed, true);
    if (state_ == State::AligningIn || state_ == State::AligningOut) {
        if (seek_ && !sought_) {
            const StereoFrame before = lastProcessed_;
            lastProcessed_ = block[block.size() - 1];
            // Its sums are lent to a change while it lasts, and the change restarts the measure in any case.
            if (!changing) Seek(block, base, before);
        } else {
            Align(block, hold);
        }
    }
    // The lag is sought afresh before each fade and holds through it; once the unprocessed signal is heard alone, its
    // hold glides back to where the owner holds it.
    const bool shifted = state_ == State::AligningIn || state_ == State::AligningOut;
    const bool fading = state_ == State::FadingIn || state_ == State::FadingOut;
    const auto target =
        fading ? hold_ : static_cast<float>(shifted ? std::clamp<std::int64_t>(hold + offset_, 0, longest) : rest);
    // Unheard, the hold takes the new length at once.
    if (starting || state_ == State::Processed || state_ == State::AligningOut) hold_ = target;
    if (state_ == State::Processed || state_ == State::AligningOut) {
        if (state_ == State::AligningOut && aligned_) state_ = State::FadingOut;
        return;
    }
    CBlockBuffer<2> heldBuffer;
    const auto unprocessed = heldBuffer.First(block.size());
    ReadHeld(unprocessed, target);
    if (state_ == State::AligningIn && aligned_ && hold_ == target) state_ = State::FadingIn;
    Mix(block, unprocessed, block);
}

void CBypassCrossfade::RestartAlignment() noexcept {
    sought_ = false;
    aligningFrames_ = 0;
    aligned_ = false;
    std::ranges::fill(correlation_, 0);
    std::ranges::fill(energy_, 0);
}

void CBypassCrossfade::Seek(ConstStereoBlock processed, std::int64_t base, const StereoFrame& before) noexcept {
    const std::int64_t from = state_ == State::AligningIn ? kComeInFrames : 0;
    const auto frames = static_cast<std::int64_t>(processed.size());
    const std::int64_t first = aligningFrames_;
    aligningFrames_ += frames;
    if (aligningFrames_ <= from) return;
    // The sums are lent, and a change may have used them since the last search: they are cleared as the measure
    // begins, which no change then interrupts without beginning it again. A delay's sums lie `kSearchFrames` on from
    // it, so that the earliest one sought, that far before the owner's hold, lies first.
    const std::size_t sums = seek_ + kSearchFrames + 1;
    if (first <= from) {
        std::fill_n(seekCorrelation_.begin(), sums, 0.0);
        std::fill_n(seekEnergy_.begin(), sums, 0.0);
    }

    const auto recent = unprocessed_.Newest(longestHold_ + processed.size());
    const auto longest = static_cast<std::int64_t>(longestHold_);
    const auto seek = static_cast<std::int64_t>(seek_);
    // Frames a whole stride apart from where the measure begins, and none the measure has no step into.
    const std::int64_t later = std::max<std::int64_t>(0, from - first);
    std::int64_t start = later + (kSeekEvery - (first + later - from) % kSeekEvery) % kSeekEvery;
    if (first + start == 0) start += kSeekEvery;
    const std::int64_t end = std::min(frames, from + kMeasureFrames - first);
    for (std::int64_t i = start; i < end; i += kSeekEvery) {
        const auto at = static_cast<std::size_t>(i);
        const StereoFrame step = processed[at] - (i > 0 ? processed[at - 1] : before);
        for (std::int64_t delay = std::max(-kSearchFrames, -base); delay <= seek && base + delay < longest; ++delay) {
            const auto back = static_cast<std::size_t>(longest + i - base - delay);
            const StereoFrame dry = recent[back] - recent[back - 1];
            seekCorrelation_[static_cast<std::size_t>(delay + kSearchFrames)] += (step * dry).sum();
            seekEnergy_[static_cast<std::size_t>(delay + kSearchFrames)] += dry.square().sum();
        }
    }
    if (aligningFrames_ < from + kMeasureFrames) return;

    // Silence, or nothing alike, keeps the delay found before; otherwise the best match is taken, and the search
    // about the hold, which begins at once, finds the lag near it to the frame.
    double best = 0;
    for (std::int64_t delay = -kSearchFrames; delay <= seek; ++delay) {
        const auto at = static_cast<std::size_t>(delay + kSearchFrames);
        const double match = seekEnergy_[at] > 0 ? seekCorrelation_[at] / std::sqrt(seekEnergy_[at]) : 0;
        if (match > best) best = match, found_ = delay;
    }
    sought_ = true;
    aligningFrames_ = from;
}

void CBypassCrossfade::Steer(bool wantProcessed, bool align) noexcept {
    if (state_ == State::NotStarted) {
        // The first block takes its side at once, and a start on the unprocessed signal rests there wholly, so that
        // the first change to the processed one fades in like every later one.
        state_ = wantProcessed ? State::Processed : State::Bypassed;
        weight_ = wantProcessed ? 1 : 0;
        return;
    }
    if ((state_ == State::Bypassed && wantProcessed) || (state_ == State::Processed && !wantProcessed)) {
        const bool in = state_ == State::Bypassed;
        if (align) {
            offset_ = 0;  // at rest, or not heard: where the owner holds it
            RestartAlignment();
            state_ = in ? State::AligningIn : State::AligningOut;
        } else {
            state_ = in ? State::FadingIn : State::FadingOut;
        }
    }
}

void CBypassCrossfade::Align(ConstStereoBlock processed, std::int64_t hold) noexcept {
    if (aligned_) return;
    // The processed frame before this block's first, for the step into it.
    const StereoFrame before = lastProcessed_;
    lastProcessed_ = processed[processed.size() - 1];
    const std::int64_t from = state_ == State::AligningIn ? kComeInFrames : 0;
    const auto frames = static_cast<std::int64_t>(processed.size());
    const std::int64_t first = aligningFrames_;
    aligningFrames_ += frames;
    if (aligningFrames_ <= from) return;

    // Frame i of this block lies at longestHold_ + i of what the hold keeps.
    const auto recent = unprocessed_.Newest(longestHold_ + processed.size());
    const auto longest = static_cast<std::int64_t>(longestHold_);
    // Every fourth frame is enough to weigh a lag, and costs a quarter.
    constexpr std::int64_t kEvery = 4;
    const std::int64_t later = std::max<std::int64_t>(0, from - first);
    // The very first frame measured has no step into it that this alignment has seen.
    const std::int64_t aligned = later + (kEvery - (first + later) % kEvery) % kEvery;
    const std::int64_t start = first + aligned == 0 ? kEvery : aligned;
    const std::int64_t end = std::min(frames, from + kMeasureFrames - first);
    // The signals are compared by their steps from frame to frame, which weigh the highs as the lows: the crossovers
    // turn the phase of the lows, and where the lows carry the power, as in most music and speech, a match of the
    // samples themselves lies where the lows of the two meet, tens of frames from where the rest of the sound does,
    // and the fade combs everything above them. On a tone the steps match where the tone does.
    const auto step = [&](std::int64_t i) {
        const auto at = static_cast<std::size_t>(i);
        return StereoFrame(processed[at] - (i > 0 ? processed[at - 1] : before));
    };
    for (std::size_t lag = 0; lag < kLags; ++lag) {
        const std::int64_t back = hold - kSearchFrames + static_cast<std::int64_t>(lag);
        if (back < 0 || back >= longest) continue;
        double match = 0, energy = 0;
        for (std::int64_t i = start; i < end; i += kEvery) {
            const auto at = static_cast<std::size_t>(longest + i - back);
            const StereoFrame dry = recent[at] - recent[at - 1];
            match += (step(i) * dry).sum();
            energy += dry.square().sum();
        }
        correlation_[lag] += match;
        energy_[lag] += energy;
    }
    if (aligningFrames_ < from + kMeasureFrames) return;

    // Silence, or nothing alike, keeps the hold as it stands. A voice or a tone matches itself a period later as
    // well, and the filters may make such a match a shade the best, so of the peaks that come near the best one the
    // nearest to the owner's hold is taken.
    std::vector<double>& match = correlation_;
    double best = 0;
    for (std::size_t lag = 0; lag < kLags; ++lag) {
        match[lag] = energy_[lag] > 0 ? correlation_[lag] / std::sqrt(energy_[lag]) : 0;
        best = std::max(best, match[lag]);
    }
    const auto isPeak = [&](std::size_t lag) {
        return match[lag] >= kNearBest * best && (lag == 0 || match[lag] >= match[lag - 1]) &&
               (lag + 1 == kLags || match[lag] >= match[lag + 1]);
    };
    for (std::int64_t distance = 0; best > 0 && distance <= kSearchFrames; ++distance) {
        const auto below = static_cast<std::size_t>(kSearchFrames - distance);
        const auto above = static_cast<std::size_t>(kSearchFrames + distance);
        if (isPeak(below) || isPeak(above)) {
            offset_ = isPeak(below) ? -distance : distance;
            break;
        }
    }
    aligned_ = true;
}

void CBypassCrossfade::Mix(ConstStereoBlock processed, ConstStereoBlock unprocessed, StereoBlock output) noexcept {
    if (state_ != State::FadingIn && state_ != State::FadingOut) {
        const bool heard = state_ == State::Processed || state_ == State::AligningOut;
        if (const auto chosen = heard ? processed : unprocessed; chosen.data() != output.data()) {
            Samples(output) = Samples(chosen);
        }
        return;
    }
    constexpr float kStepPerFrame = 1 / (0.2 * kChainRateHz);
    const float step = state_ == State::FadingIn ? kStepPerFrame : -kStepPerFrame;
    const float start = weight_;
    for (std::size_t frame = 0; frame < output.size(); ++frame) {
        weight_ = std::clamp(start + static_cast<float>(frame + 1) * step, 0.0f, 1.0f);
        output[frame] = processed[frame] * weight_ + unprocessed[frame] * (1 - weight_);
    }
    if (weight_ == 1) {
        state_ = State::Processed;
    } else if (weight_ == 0) {
        state_ = State::Bypassed;
    }
}

void CBypassCrossfade::ReadHeld(StereoBlock held, float target) noexcept {
    // The block taken last and the longest hold behind it; frame i of the block lies at longestHold_ + i.
    const auto recent = unprocessed_.Newest(longestHold_ + held.size());
    if (hold_ == target) {
        const std::size_t first = longestHold_ - static_cast<std::size_t>(hold_);
        for (std::size_t frame = 0; frame < held.size(); ++frame) held[frame] = recent[first + frame];
        return;
    }
    constexpr float kGlidePerFrame = 1.0f / 20;
    for (std::size_t frame = 0; frame < held.size(); ++frame) {
        hold_ += std::clamp(target - hold_, -kGlidePerFrame, kGlidePerFrame);
        const float at = static_cast<float>(longestHold_ + frame) - hold_;
        const auto whole = static_cast<std::size_t>(at);
        const float part = at - static_cast<float>(whole);
        const StereoFrame& earlier = recent[whole];
        const StereoFrame& later = recent[std::min(whole + 1, longestHold_ + held.size() - 1)];
        held[frame] = earlier + part * (later - earlier);
    }
}

void CBypassCrossfade::CRecent::Append(ConstStereoBlock block) noexcept {
    if (ring_.empty()) return;
    // In at most two pieces, the second from the ring's start.
    const std::size_t first = std::min(block.size(), ring_.size() - end_);
    std::copy_n(block.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(end_));
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(first), block.end(), ring_.begin());
    end_ = block.size() > first ? block.size() - first : end_ + first;
    if (end_ == ring_.size()) end_ = 0;
}

}  // namespace vantik::dsp
