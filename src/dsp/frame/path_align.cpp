#include "dsp/frame/path_change.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <Eigen/Core>

namespace vantik::dsp {

// The search for the lag at which the two sounds meet, and the holds that glide one of them back to meet the other.

void CChangingPath::Correlate(ConstStereoBlock old, ConstStereoBlock next, std::int64_t from,
                              std::int64_t to) noexcept {
    // At a lag of L frames the new sound at a frame meets the old one of L frames before, or, for a negative L, the
    // old sound meets the new one of -L frames before. Each channel meets its own, so that a sound in anti-phase or
    // on one channel counts as fully as one in the middle. The lags lie side by side in the registers, and each
    // channel's sum at each lag runs over the frames in their order, apart from the other channel's; a product of two
    // floats is exact as a double. So the sums are the same however the frames come in chunks, and so is the lag.
    const auto lags = static_cast<std::int64_t>(kLags);
    const std::int64_t firstLater = std::clamp<std::int64_t>(-searchFrom_, 0, lags);
    const std::int64_t count = to - from;
    const auto at = [](std::int64_t index) { return static_cast<std::size_t>(index); };
    const auto addProducts = [](double factor, const double* terms, double* sums, std::int64_t length) {
        Eigen::Map<Eigen::ArrayXd>(sums, length) += factor * Eigen::Map<const Eigen::ArrayXd>(terms, length);
    };

    // The products are summed at every few frames of the measure alone, counted from the settle's start so that the
    // same frames count however the chunks fall: the lags sought reach far enough that summing every frame at each
    // would cost a chunk several times as much, and the sound is far too slow for the lag to hang on the frames
    // between.
    const std::int64_t firstSampled = from + (kSearchStride - from % kSearchStride) % kSearchStride;
    for (std::int64_t frame = from; frame < to; ++frame) {
        measuredPower_[0] += old[at(frame - frame_)].cast<double>().square().sum();
        measuredPower_[1] += next[at(frame - frame_)].cast<double>().square().sum();
    }
    std::array<double, kMaxBlockFrames + kLags> other;
    for (const int channel : {0, 1}) {
        // A sound's sample, from this chunk or from the sound's ring.
        const auto sampleAt = [&](ConstStereoBlock chunk, const CHold& ring, std::int64_t frame) -> double {
            return (frame >= frame_ ? chunk[at(frame - frame_)] : ring.Past(frame_ - 1 - frame))[channel];
        };
        if (firstLater < lags) {
            // The old sound newest first, from the frame that the smallest of these lags meets at `to - 1`: the lags
            // run forward in it.
            const std::int64_t newest = to - 1 - (searchFrom_ + firstLater);
            for (std::int64_t back = 0; back < count + lags - firstLater - 1; ++back) {
                other[at(back)] = sampleAt(old, current_->ring, newest - back);
            }
            for (std::int64_t frame = firstSampled; frame < to; frame += kSearchStride) {
                addProducts(next[at(frame - frame_)][channel], &other[at(to - 1 - frame)],
                            &correlation_[at(channel)][at(firstLater)], lags - firstLater);
            }
        }
        if (firstLater > 0) {
            // The new sound oldest first, from the frame that the most negative lag meets at `from`.
            const std::int64_t oldest = from + searchFrom_;
            for (std::int64_t ahead = 0; ahead < count + firstLater - 1; ++ahead) {
                other[at(ahead)] = sampleAt(next, next_->ring, oldest + ahead);
            }
            for (std::int64_t frame = firstSampled; frame < to; frame += kSearchStride) {
                addProducts(old[at(frame - frame_)][channel], &other[at(frame - from)],
                            correlation_[at(channel)].data(), firstLater);
            }
        }
    }
}

void CChangingPath::Align() noexcept {
    // Of lags that correlate alike, the one nearest the delays' is taken: the earliest would glide the
    // holds away and back for nothing.
    // The two channels' sums are added only here, once, in the same order for every chunk size.
    const auto both = [&](std::int64_t at) {
        return correlation_[0][static_cast<std::size_t>(at)] + correlation_[1][static_cast<std::size_t>(at)];
    };
    // Where either sound is too quiet to tell, as where a filter dies away in a pause, the delays' lag stands too.
    const bool audible = std::min(measuredPower_[0], measuredPower_[1]) >= 2 * kMeasureFrames * kQuietestSearched;
    // Past lag zero, where the other sound would be the one held back, it reaches no further than it does either side
    // of the delays' lag: that too would set a sound later than both own runs.
    const std::int64_t delays = lag_ - searchFrom_;
    const std::int64_t least = lag_ >= 0 ? std::min(lag_ - kSearchFrames, std::int64_t{0}) : lag_ - kSearchFrames;
    const std::int64_t most = lag_ >= 0 ? lag_ + kSearchFrames : std::max(lag_ + kSearchFrames, std::int64_t{0});
    std::int64_t best = delays;
    for (std::int64_t at = 0; audible && at < static_cast<std::int64_t>(kLags); ++at) {
        if (searchFrom_ + at < least || searchFrom_ + at > most) continue;
        const double here = both(at);
        const double then = both(best);
        if (here > then || (here == then && std::abs(at - delays) < std::abs(best - delays))) best = at;
    }
    // Two sounds that have stayed the same sample for sample, with something to hear, meet as they stand. The sums
    // are not scaled by the power at each lag, so where a sound dies away over the search, its frames a period of its
    // highs before, louder, may match a shade better than the same frames do, and the holds would glide apart to a
    // copy of the sound that is no longer the same. Over silence the delays' lag stands, as above.
    const bool same = !departed_ && both(best) > 0;
    const std::int64_t lag = same ? 0 : searchFrom_ + best;
    current_->hold.Aim(static_cast<float>(std::max<std::int64_t>(0, lag)));
    next_->hold.Aim(static_cast<float>(std::max<std::int64_t>(0, -lag)));
    stage_ = Stage::Aligning;
}

void CChangingPath::GlideHolds() noexcept {
    current_->hold.Glide();
    next_->hold.Glide();
}

bool CChangingPath::HoldsStand() const noexcept {
    return current_->hold.Standing() && next_->hold.Standing() && current_->tailHold.Standing() &&
           next_->tailHold.Standing();
}

void CChangingPath::Glider::Aim(float to) noexcept {
    target = std::clamp(to, 0.0f, static_cast<float>(kLongestHoldFrames));
    step = std::max(1.0f / kGlideFrames, std::abs(target - frames) / kLongestGlideFrames);
}

CChangingPath::CHold::CHold(std::size_t ringFrames) : ring_(ringFrames, StereoFrame::Zero()), mask_(ringFrames - 1) {}

StereoFrame CChangingPath::CHold::Step(const StereoFrame& frame, float frames) noexcept {
    ring_[++newest_ & mask_] = frame;
    const auto whole = static_cast<std::size_t>(frames);
    const float part = frames - static_cast<float>(whole);
    const StereoFrame& later = ring_[(newest_ - whole) & mask_];
    const StereoFrame& earlier = ring_[(newest_ - whole - 1) & mask_];
    return later + part * (earlier - later);
}

const StereoFrame& CChangingPath::CHold::Past(std::int64_t frames) const noexcept {
    static_assert(kRingFrames > kLongestHoldFrames + 1);
    return ring_[(newest_ - static_cast<std::size_t>(frames)) & mask_];
}

}  // namespace vantik::dsp
