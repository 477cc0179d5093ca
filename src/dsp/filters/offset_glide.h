#pragma once

#include <algorithm>

#include "dsp/filters/units.h"

namespace vantik::dsp {

/// The share of a whole glide that one block covers, when the glide takes `changeSeconds` (at least 0.1).
inline double GlideSharePerBlock(float changeSeconds, BlockTiming timing) noexcept {
    return timing.Seconds() / std::max<double>(changeSeconds, 0.1);
}

/// A gain that glides to an offset while voice is detected, and back to 1 afterwards, by one step per block.
template <int N>
class COffsetGlide {
public:
    struct Settings {
        Lanes<N> target = Lanes<N>::Ones();
        Lanes<N> stepUp = Lanes<N>::Ones();
        Lanes<N> stepDown = Lanes<N>::Ones();
    };

    static Settings Prepare(const Lanes<N>& offsetDb, bool on, float changeSeconds, BlockTiming timing) noexcept {
        constexpr float kShortestWayDb = 0.1f;
        const auto share = static_cast<float>(GlideSharePerBlock(changeSeconds, timing));
        const Lanes<N> stepDb = offsetDb.abs().max(kShortestWayDb) * share;
        return {DbToLinear(offsetDb * (on ? 1.0f : 0.0f)), DbToLinear(stepDb), DbToLinear(-stepDb)};
    }

    /// Once per block; returns the gain for that block.
    const Lanes<N>& Step(bool voice, const Settings& settings) noexcept {
        if ((glide_.target != settings.target).any()) {
            Retarget(settings);
        }
        // A new change time is taken at once where the target stays: it came with no new target to take it.
        if ((glide_.stepUp != settings.stepUp).any()) {
            const auto same = glide_.target == settings.target;
            glide_.stepUp = same.select(settings.stepUp, glide_.stepUp);
            glide_.stepDown = same.select(settings.stepDown, glide_.stepDown);
        }
        const Lanes<N> aim = voice ? glide_.target : Lanes<N>::Ones();
        gain_ = Select(Less(gain_, aim), (gain_ * glide_.stepUp).min(aim), (gain_ * glide_.stepDown).max(aim));
        return gain_;
    }

private:
    /// A lower target is taken at once; a higher one waits until the glide has arrived at the old one.
    void Retarget(const Settings& settings) noexcept {
        for (int lane = 0; lane < N; ++lane) {
            if (gain_[lane] == glide_.target[lane] || settings.target[lane] <= glide_.target[lane]) {
                glide_.target[lane] = settings.target[lane];
                glide_.stepUp[lane] = settings.stepUp[lane];
                glide_.stepDown[lane] = settings.stepDown[lane];
            }
        }
    }

    Settings glide_;
    Lanes<N> gain_ = Lanes<N>::Ones();
};

}  // namespace vantik::dsp
