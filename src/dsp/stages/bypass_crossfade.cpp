#include "dsp/stages/bypass_crossfade.h"

#include <algorithm>

namespace vantik::dsp {

void CBypassCrossfade::Process(bool wantProcessed, ConstStereoBlock processed, ConstStereoBlock unprocessed,
                               StereoBlock output) noexcept {
    Steer(wantProcessed);
    if (state_ == State::FadingIn || state_ == State::FadingOut) {
        Fade(processed, unprocessed, output);
    } else if (const auto chosen = IsBypassed() ? unprocessed : processed; chosen.data() != output.data()) {
        Samples(output) = Samples(chosen);
    }
}

void CBypassCrossfade::Steer(bool wantProcessed) noexcept {
    if (state_ == State::NotStarted) {
        // The first block takes its side at once, and a start on the unprocessed signal rests there wholly, so that
        // the first change to the processed one fades in like every later one.
        state_ = wantProcessed ? State::Processed : State::Bypassed;
        weight_ = wantProcessed ? 1 : 0;
    } else if (state_ == State::Bypassed && wantProcessed) {
        state_ = State::FadingIn;
    } else if (state_ == State::Processed && !wantProcessed) {
        state_ = State::FadingOut;
    }
}

void CBypassCrossfade::Fade(ConstStereoBlock processed, ConstStereoBlock unprocessed, StereoBlock output) noexcept {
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

}  // namespace vantik::dsp
