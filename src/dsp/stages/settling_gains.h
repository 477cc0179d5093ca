#pragma once

#include <cmath>
#include <optional>

#include "dsp/filters/units.h"

namespace vantik::dsp {

/// Lets the gains of `gains` (a stage's settings with `release` factors, and perhaps a sustain before them) rise at
/// least at `dbPerSecond`, without a hold first. By default 0.02 dB a frame: 12 dB within 6 ms.
template <class Gains>
void ReleaseFast(Gains& gains, float dbPerSecond = 2000) noexcept {
    const float fast = RiseFactor(dbPerSecond);
    gains.release = gains.release.max(fast);
    if constexpr (requires { gains.sustainFrames; }) gains.sustainFrames.setZero();
    if constexpr (requires { gains.sustainRelease; }) gains.sustainRelease = gains.sustainRelease.max(fast);
}

/// Lets the gains of `gains` (a stage's settings with `attack` factors) fall at least at `dbPerSecond`.
template <class Gains>
void AttackFast(Gains& gains, float dbPerSecond = 2000) noexcept {
    gains.attack = gains.attack.min(FallFactor(dbPerSecond));
}

/// The fastest a stage's gains move while it comes back from rest unheard: 40 dB in the 5 ms that takes.
inline constexpr float kSettlingDbPerSecond = 8000;

/// A factor per frame, above 1 for a gain that rises or below for one that falls, made to move `times` as far, but
/// no faster than `kSettlingDbPerSecond` unless it was already.
template <class Values>
Values Quickened(const Values& factor, float times) noexcept {
    const Values quick = factor.pow(times);
    return quick.min(factor.max(RiseFactor(kSettlingDbPerSecond))).max(factor.min(FallFactor(kSettlingDbPerSecond)));
}

/// Returns `gains`, or while `fade` settles its stage, the copy that it leaves in `fast`, whose attacks and releases
/// move `fade.CatchUp()` times as far, without a hold before the release. Between switches it costs a test.
///
/// A stage back from rest has followed nothing since it stopped, and the input may have risen or fallen by any
/// amount meanwhile, had the rest been long; so its gains move both ways as fast as that, and end the time unheard
/// where the signal at that moment puts them. After a short rest they move little, so that a pause in that moment
/// does not send them to where only a long pause would have.
template <class Gains>
const Gains& MovingFastIf(const auto& fade, const Gains& gains, std::optional<Gains>& fast) noexcept {
    if (!fade.Settling()) return gains;
    fast = gains;
    fast->release = Quickened(gains.release, fade.CatchUp());
    fast->attack = Quickened(gains.attack, fade.CatchUp());
    if constexpr (requires { gains.sustainFrames; }) fast->sustainFrames.setZero();
    if constexpr (requires { gains.sustainRelease; }) {
        fast->sustainRelease = Quickened(gains.sustainRelease, fade.CatchUp());
    }
    return *fast;
}

/// For a leveller whose gain goes to (scale / level) ^ ratio, never above 1, where `scale` is its threshold over its
/// drive: the gain that the settings `to` give at the level at which `from` give `gain`, in each lane. That is where
/// the leveller would stand on the same programme had it run with `to` all along, as far as its gain says. Where the
/// gain is 1 or the ratio 0, the gain tells nothing of the level, and it stays. A few logarithms a lane.
template <class Values>
Values CarriedGain(const Values& gain, const Values& fromScale, const Values& fromRatio, const Values& toScale,
                   const Values& toRatio) noexcept {
    constexpr float kFlatRatio = 1e-3f;
    constexpr float kIdleGain = 0.9999f;
    Values carried = gain;
    for (int lane = 0; lane < static_cast<int>(gain.size()); ++lane) {
        if (!(gain[lane] < kIdleGain) || !(fromRatio[lane] > kFlatRatio) || !(gain[lane] > 0)) continue;
        // In dB: the level over the old scale, then the new gain at that level.
        const float under = std::log2(gain[lane]) / fromRatio[lane];
        const float over = std::log2(toScale[lane] / fromScale[lane]);
        carried[lane] = std::min(1.0f, std::exp2(toRatio[lane] * (under + over)));
    }
    return carried;
}

}  // namespace vantik::dsp
