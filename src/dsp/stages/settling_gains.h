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
/// drive: the level, as log2 of the linear one, at which it gives `gain`. Where the gain is 1 or the ratio 0, the
/// gain tells nothing of the level, and there is none.
inline std::optional<float> LevelOfGain(float gain, float scale, float ratio) noexcept {
    constexpr float kFlatRatio = 1e-3f;
    constexpr float kIdleGain = 0.9999f;
    if (!(gain < kIdleGain) || !(ratio > kFlatRatio) || !(gain > 0)) return std::nullopt;
    return std::log2(scale) - std::log2(gain) / ratio;
}

/// What the same law gives at the level `level`, as log2 of the linear one.
inline float GainAtLevel(float level, float scale, float ratio) noexcept {
    return std::min(1.0f, std::exp2(ratio * (std::log2(scale) - level)));
}

/// The gain that the settings `to` give at the level at which `from` give `gain`, in each lane. That is where the
/// leveller would stand on the same programme had it run with `to` all along, as far as its gain says; where it says
/// nothing, or the two laws are the same, the gain stays as it is, to the bit. A few logarithms a lane.
template <class Values>
Values CarriedGain(const Values& gain, const Values& fromScale, const Values& fromRatio, const Values& toScale,
                   const Values& toRatio) noexcept {
    Values carried = gain;
    for (int lane = 0; lane < static_cast<int>(gain.size()); ++lane) {
        if (fromScale[lane] == toScale[lane] && fromRatio[lane] == toRatio[lane]) continue;
        if (const auto level = LevelOfGain(gain[lane], fromScale[lane], fromRatio[lane])) {
            carried[lane] = GainAtLevel(*level, toScale[lane], toRatio[lane]);
        }
    }
    return carried;
}

}  // namespace vantik::dsp
