#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "dsp/filters/lanes.h"

namespace vantik::dsp {

/// The rate at which the stages run: twice the host's.
inline constexpr int kChainRateHz = 96000;

/// The longest block. Every block is a multiple of 32 frames.
inline constexpr std::size_t kMaxBlockFrames = 512;

/// The length of the chain's blocks, from which everything that acts once per block is derived.
struct BlockTiming {
    int frames = 128;

    constexpr double Seconds() const noexcept { return static_cast<double>(frames) / kChainRateHz; }
};

/// A run of frames of N lanes each, which a stage changes in place. It does not own them.
template <int N>
using Block = std::span<Lanes<N>>;

template <int N>
using ConstBlock = std::span<const Lanes<N>>;

using StereoFrame = Lanes<2>;
using StereoBlock = Block<2>;
using ConstStereoBlock = ConstBlock<2>;

/// Room for one block, on the stack or in a stage. Its frames start undefined.
template <int N, std::size_t Capacity = kMaxBlockFrames>
class CBlockBuffer {
public:
    Block<N> First(std::size_t frames) noexcept { return {frames_.data(), frames}; }

    Block<N> CopyOf(ConstBlock<N> source) noexcept {
        std::memcpy(static_cast<void*>(frames_.data()), source.data(), source.size_bytes());
        return First(source.size());
    }

private:
    alignas(64) std::array<Lanes<N>, Capacity> frames_;
};

/// All samples of a block as one Eigen array, for work that treats every lane alike.
template <class Frame>
auto Samples(std::span<Frame> block) noexcept {
    using Array = std::conditional_t<std::is_const_v<Frame>, const Eigen::ArrayXf, Eigen::ArrayXf>;
    return Eigen::Map<Array>(block.data()->data(), block.size() * Frame::RowsAtCompileTime);
}

/// Copies `count` stereo frames. Where they are read, they lie `fromStep` frames apart; where written, `toStep`.
inline void CopyFrames(const float* from, std::size_t fromStep, float* to, std::size_t toStep,
                       std::size_t count) noexcept {
#pragma GCC unroll 8
    for (std::size_t frame = 0; frame < count; ++frame) {
        std::memcpy(to + 2 * frame * toStep, from + 2 * frame * fromStep, sizeof(StereoFrame));
    }
}

/// Folds `term(frame)` over a block, lane by lane. `combine` may be applied in any order; narrow frames are taken
/// several to a register.
template <class Frame, int N = Frame::RowsAtCompileTime>
[[gnu::flatten]] Lanes<N> Fold(std::span<Frame> block, float start, auto term, auto combine) noexcept {
    constexpr int kFramesPerStep = std::max(2, 2 * kRegisterFloats / N);
    using Step = Lanes<N * kFramesPerStep>;

    Step partial = Step::Constant(start);
    std::size_t frame = 0;
    for (; frame + kFramesPerStep <= block.size(); frame += kFramesPerStep) {
        partial = combine(partial, term(Eigen::Map<const Step>(block[frame].data())));
    }
    Lanes<N> result = partial.template head<N>();
    for (int part = 1; part < kFramesPerStep; ++part) {
        result = combine(result, partial.template segment<N>(part * N));
    }
    for (; frame < block.size(); ++frame) {
        result = combine(result, term(block[frame]));
    }
    return result;
}

/// The largest magnitude in each lane.
template <class Frame>
auto PeakOf(std::span<Frame> block) noexcept {
    return Fold(
        block, 0, [](const auto& x) { return x.abs(); }, [](const auto& a, const auto& b) { return a.max(b); });
}

/// The smallest value in each lane of a block of gains that are at most 1.
template <class Frame>
auto LowestGainOf(std::span<Frame> gains) noexcept {
    return Fold(
        gains, 1, [](const auto& x) { return x; }, [](const auto& a, const auto& b) { return a.min(b); });
}

/// The sum of the squared samples in each lane.
template <class Frame>
auto EnergyOf(std::span<Frame> block) noexcept {
    return Fold(
        block, 0, [](const auto& x) { return x.square(); }, [](const auto& a, const auto& b) { return a + b; });
}

/// The mean of each lane.
template <class Frame>
auto MeanOf(std::span<Frame> block) noexcept {
    const auto sum = Fold(
        block, 0, [](const auto& x) { return x; }, [](const auto& a, const auto& b) { return a + b; });
    return (sum / static_cast<float>(block.size())).eval();
}

/// False when any sample is infinite or not a number.
template <class Frame>
bool IsFinite(std::span<Frame> block) noexcept {
    const auto zeros = Fold(
        block, 0, [](const auto& x) { return x * 0; }, [](const auto& a, const auto& b) { return a + b; });
    return zeros.sum() == 0;
}

/// Replaces every frame by `change(frame, operand)`. Narrow frames are taken several to a register, with the operand
/// repeated to match, so `change` must accept any number of whole bands.
template <int N>
[[gnu::flatten]] void Transform(Block<N> block, const Lanes<N> operand, auto change) noexcept {
    constexpr int kFramesPerStep = std::max(1, kRegisterFloats / N);
    using Step = Lanes<N * kFramesPerStep>;

    const Step repeated = operand.template replicate<kFramesPerStep, 1>();
    std::size_t frame = 0;
    for (; frame + kFramesPerStep <= block.size(); frame += kFramesPerStep) {
        Eigen::Map<Step> step(block[frame].data());
        step = change(Step(step), repeated);
    }
    for (; frame < block.size(); ++frame) {
        block[frame] = change(block[frame], operand);
    }
}

/// Multiplies every frame by a gain for each lane.
template <int N>
void Scale(Block<N> block, const std::type_identity_t<Lanes<N>>& gain) noexcept {
    Transform(block, gain, [](const auto& frames, const auto& gains) { return frames * gains; });
}

/// Limits every sample to the range from -ceiling to ceiling.
template <int N>
void Clip(Block<N> block, float ceiling) noexcept {
    Samples(block) = Samples(block).min(ceiling).max(-ceiling);
}

/// `SumAndDifference` of every frame, times `scale`.
template <int N>
void SumAndDifference(Block<N> block, float scale) noexcept {
    Transform(block, Lanes<N>::Constant(scale).eval(),
              [](const auto& frames, const auto& scales) { return (SumAndDifference(frames) * scales).eval(); });
}

/// Left and right to mid and side, which are half the sum and half the difference.
template <int N>
void ToMidSide(Block<N> block) noexcept {
    SumAndDifference(block, 0.5f);
}

/// Undoes `ToMidSide`.
template <int N>
void ToLeftRight(Block<N> block) noexcept {
    SumAndDifference(block, 1.0f);
}

}  // namespace vantik::dsp
