#pragma once

#include <array>
#include <cstddef>

#include "dsp/filters/biquad.h"
#include "dsp/filters/block.h"

namespace vantik::dsp {

/// What a cascade found when its output was not finite.
enum class IirFault { BadInput, Overflow, PassingOverflow };

/// Counts a fault, without a lock or a log: the filters run on the audio thread. Each copy of the chain counts its
/// own.
void NoteIirFault(IirFault fault) noexcept;

/// Writes a warning for each kind of fault counted since the last call, once. Update thread.
void LogIirFaults();

/// The chain's one recursive filter: `Sections` biquads in series, with its own coefficients in each of N lanes,
/// computed in T. Its output is always finite, whatever the input and the coefficients.
template <int N, int Sections, class T>
class CIirCascade {
    /// Two floats fill no register, and Eigen would take them one by one: they get two idle lanes for company.
    static constexpr bool kPadded = N * sizeof(T) < sizeof(Lanes<4>);

    /// Wide frames of floats are filtered in columns of one register each, so that the history stays in registers.
    static constexpr int kColumnLanes = std::is_same_v<T, float> ? std::min(N, kRegisterFloats) : N;
    static constexpr int kColumns = N / kColumnLanes;
    using Values = Eigen::Array<T, kPadded ? 4 : kColumnLanes, 1>;

public:
    static constexpr int kSections = Sections;

    /// Lanes that are never set are silent.
    class Coefficients {
    public:
        /// Gives one section the same response in every lane.
        void Set(int section, const Biquad& biquad) noexcept {
            for (int band = 0; band < N / 2; ++band) {
                Set(section, band, biquad);
            }
        }

        /// Sets one section for both channels of one band.
        void Set(int section, int band, const Biquad& biquad) noexcept {
            Section& target = columns_[2 * band / kColumnLanes][section];
            for (const int lane : {2 * band % kColumnLanes, 2 * band % kColumnLanes + 1}) {
                target.b0[lane] = static_cast<T>(biquad.b0);
                target.b1[lane] = static_cast<T>(biquad.b1);
                target.b2[lane] = static_cast<T>(biquad.b2);
                target.minusA1[lane] = static_cast<T>(-biquad.a1);
                target.minusA2[lane] = static_cast<T>(-biquad.a2);
            }
        }

        bool operator==(const Coefficients& other) const noexcept {
            for (int column = 0; column < kColumns; ++column) {
                for (int index = 0; index < Sections; ++index) {
                    const Section& a = columns_[column][index];
                    const Section& b = other.columns_[column][index];
                    if ((a.b0 != b.b0).any() || (a.b1 != b.b1).any() || (a.b2 != b.b2).any() ||
                        (a.minusA1 != b.minusA1).any() || (a.minusA2 != b.minusA2).any()) {
                        return false;
                    }
                }
            }
            return true;
        }

    private:
        friend CIirCascade;

        struct Section {
            Values b0 = Values::Zero();
            Values b1 = Values::Zero();
            Values b2 = Values::Zero();
            Values minusA1 = Values::Zero();
            Values minusA2 = Values::Zero();
        };
        std::array<std::array<Section, Sections>, kColumns> columns_;
    };

    /// Filters `input` into `output`, which has the same length and does not overlap it.
    void Process(ConstBlock<N> input, Block<N> output, const Coefficients& coefficients) noexcept {
        Filter(input, output, coefficients);
        // A value that is not finite stays in the history, unless it only overflows on the way from double to float.
        if (IsFinite(std::is_same_v<T, float> ? output.last(1) : output)) [[likely]] {
            resetReported_ = false;
        } else {
            Recover(input, output, coefficients);
        }
    }

    /// Forgets the past, as if the input had been silent.
    void Clear() noexcept { nodes_ = {}; }

    /// Filters in place, at the cost of a copy.
    void Process(Block<N> block, const Coefficients& coefficients) noexcept {
        CBlockBuffer<N> input;
        Process(input.CopyOf(block), block, coefficients);
    }

private:
    /// The last two values at one point of the cascade: the output of one section and the input of the next.
    struct Node {
        Values last = Values::Zero();
        Values beforeLast = Values::Zero();

        void Push(const Values& value) noexcept {
            beforeLast = last;
            last = value;
        }
    };
    using Nodes = std::array<Node, Sections + 1>;

    static Values ToValues(const Lanes<N>& frame, int column) noexcept {
        if constexpr (kPadded) {
            return Repeat<4>(frame);
        } else {
            return frame.template segment<kColumnLanes>(column * kColumnLanes).template cast<T>();
        }
    }

    void Filter(ConstBlock<N> input, Block<N> output, const Coefficients& coefficients) noexcept {
        for (int column = 0; column < kColumns; ++column) {
            FilterColumn(column, input, output, coefficients.columns_[column]);
        }
    }

    /// Runs all sections in one loop, so that the processor overlaps their feedback paths.
    [[gnu::flatten]] void FilterColumn(int column, ConstBlock<N> input, Block<N> output,
                                       const auto& sections) noexcept {
        Nodes nodes = nodes_[column];
        const std::size_t frames = input.size();
#pragma GCC unroll 2  // the two values of a node swap roles, and need not be moved
        for (std::size_t frame = 0; frame < frames; ++frame) {
            Values x = ToValues(input[frame], column);
#pragma GCC unroll 16
            for (int index = 0; index < Sections; ++index) {
                const auto& section = sections[index];
                Node& in = nodes[index];
                const Node& out = nodes[index + 1];
                // The terms come in the order in which their values become known.
                const Values forward = section.b2 * in.beforeLast + section.b1 * in.last + section.b0 * x;
                const Values y = forward + section.minusA2 * out.beforeLast + section.minusA1 * out.last;
                in.Push(x);
                x = y;
            }
            nodes.back().Push(x);
            output[frame].template segment<kColumnLanes>(column * kColumnLanes) =
                x.template head<kColumnLanes>().template cast<float>();
        }
        nodes_[column] = nodes;
    }

    [[gnu::cold]] void Recover(ConstBlock<N> input, Block<N> output, const Coefficients& coefficients) noexcept {
        if (output.back().allFinite()) {
            // A value that was only too large for a float has left the history sound.
            NoteIirFault(IirFault::PassingOverflow);
            Samples(output).setZero();
            return;
        }
        if (!std::exchange(resetReported_, true)) {
            NoteIirFault(IsFinite(input) ? IirFault::Overflow : IirFault::BadInput);
        }
        nodes_ = {};
        Filter(input, output, coefficients);
        if (!IsFinite(output)) {
            nodes_ = {};
            Samples(output).setZero();
        }
    }

    std::array<Nodes, kColumns> nodes_;
    bool resetReported_ = false;  ///< a run of bad blocks is counted once
};

}  // namespace vantik::dsp
