#pragma once

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// Switches between a processed and an unprocessed signal in a straight fade of 0.2 s. A fade always runs to its end.
/// The first block takes its side at once.
class CBypassCrossfade {
public:
    /// `output` may be either input.
    void Process(bool wantProcessed, ConstStereoBlock processed, ConstStereoBlock unprocessed,
                 StereoBlock output) noexcept;

    /// True at rest on the unprocessed signal: `Process` does not read the other one until it is wanted.
    bool IsBypassed() const noexcept { return state_ == State::Bypassed; }

private:
    enum class State { NotStarted, FadingIn, Processed, FadingOut, Bypassed };

    void Steer(bool wantProcessed) noexcept;
    void Fade(ConstStereoBlock processed, ConstStereoBlock unprocessed, StereoBlock output) noexcept;

    State state_ = State::NotStarted;
    float weight_ = 1;  ///< of the processed signal
};

}  // namespace vantik::dsp
