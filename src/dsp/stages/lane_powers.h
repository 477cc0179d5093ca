#pragma once

#include <cmath>

namespace vantik::dsp {

/// The power that each lane of a pair carries, from the level it read. A channel that hears both lanes, as left and
/// right each hear mid and side, takes their gains weighed by it: a lane that carries little of the programme lends
/// the channel little of its gain.
struct LanePowers {
    /// Under this across the pair, a level of 1e-6, neither lane says how the programme lies between them.
    static constexpr float kNothingRead = 1e-12f;

    float first = 0;
    float second = 0;

    /// From the two lanes' levels, linear.
    static LanePowers OfLevels(float first, float second) noexcept { return {first * first, second * second}; }

    float Total() const noexcept { return first + second; }
    bool NothingRead() const noexcept { return Total() <= kNothingRead; }

    /// The gain of a channel that hears the lane at `firstGain` and the one at `secondGain`: the root of the mean of
    /// their squares, each weighed by its lane's power. Only where something was read.
    float Blend(float firstGain, float secondGain) const noexcept {
        return std::sqrt((firstGain * firstGain * first + secondGain * secondGain * second) / Total());
    }
};

}  // namespace vantik::dsp
