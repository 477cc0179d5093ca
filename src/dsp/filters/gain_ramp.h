#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// One value for each frame of a block.
using CurveTable = std::array<float, kMaxBlockFrames>;

/// The curve that is straight in decibels: entry i is `factor` to the power i + 1.
constexpr CurveTable BuildCurveTable(double factor) {
    CurveTable table{};
    double value = 1;
    for (float& entry : table) {
        value *= factor;
        entry = static_cast<float>(value);
    }
    return table;
}

/// Applies a gain to each lane, and follows a change of it at 200 dB/s so that it does not click.
template <int N>
class CGainRamp {
public:
    /// The first block takes its target at once.
    CGainRamp() = default;

    /// The first block ramps from `gain`.
    explicit CGainRamp(float gain) noexcept : current_(Lanes<N>::Constant(gain)) {}

    void Apply(Block<N> block, const Lanes<N>& target) noexcept {
        if (!current_) {
            current_ = target;
        }
        if ((*current_ == target).all()) [[likely]] {
            Scale(block, target);
        } else {
            Ramp(block, target);
        }
    }

    void Apply(Block<N> block, float target) noexcept { Apply(block, Lanes<N>::Constant(target)); }

private:
    static constexpr double kRisePerFrame = 1.0002398813807915;  // 1/480 dB
    static constexpr CurveTable kRise = BuildCurveTable(kRisePerFrame);
    static constexpr CurveTable kFall = BuildCurveTable(1 / kRisePerFrame);

    /// A rise out of silence starts here, at -80 dB.
    static constexpr float kLowestStart = 1e-4f;

    void Ramp(Block<N> block, const Lanes<N>& target) noexcept {
        const Lanes<N> start = (target > kLowestStart).select(current_->max(kLowestStart), *current_);
        const auto rising = Less(start, target);
        Lanes<N> gain = start;
        for (std::size_t frame = 0; frame < block.size(); ++frame) {
            gain = Select(rising, (start * kRise[frame]).min(target), (start * kFall[frame]).max(target));
            block[frame] *= gain;
        }
        current_ = gain;
    }

    std::optional<Lanes<N>> current_;
};

}  // namespace vantik::dsp
