#pragma once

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

/// Fast enough to cover 40 dB in the 5 ms that a stage runs unheard when it comes back from rest: it finds its gains
/// where they stood when it stopped, or where they start, and the signal may want them far higher or lower by now.
inline constexpr float kSettlingDbPerSecond = 8000;

/// Lets the gains rise and fall at `kSettlingDbPerSecond` at least. Returns `gains`, or where `settling` holds, the
/// fast copy that it leaves in `fast`. Between switches it costs a test.
///
/// A new preset's sound speeds up only the releases of its levelling gains and keeps their attacks: it takes on the
/// live gains, which followed the programme up to the change, so only the settings moved and their own attacks reach
/// the new working point, where a fast one would dive on what the settle happens to hold. A stage back from rest has
/// followed nothing since it stopped, and the input may have risen by any amount meanwhile, so its gains fall fast
/// as well; since they rise as fast during those 5 ms, they end them where the signal at that moment puts them.
template <class Gains>
const Gains& MovingFastIf(bool settling, const Gains& gains, std::optional<Gains>& fast) noexcept {
    if (!settling) return gains;
    fast = gains;
    ReleaseFast(*fast, kSettlingDbPerSecond);
    AttackFast(*fast, kSettlingDbPerSecond);
    return *fast;
}

}  // namespace vantik::dsp
