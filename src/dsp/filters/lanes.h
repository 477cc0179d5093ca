#pragma once

#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vantik::dsp {

/// One value for each of N signal paths that are computed side by side in vector registers.
/// Lane 2b is the left (or mid) channel of band b, lane 2b + 1 its right (or side) channel.
template <int N>
using Lanes = Eigen::Array<float, N, 1>;

/// The lanes that carry a stereo signal of `Bands` bands. The count is a power of two, so that it fills whole
/// registers on every processor; the spare lanes at the end carry silence.
template <std::size_t Bands>
inline constexpr int kLanesFor = static_cast<int>(std::bit_ceil(2 * Bands));

/// Gives both channels of each band the band's value. Spare lanes repeat the last band, which keeps them finite.
template <std::size_t Bands>
Lanes<kLanesFor<Bands>> PerBand(const std::array<float, Bands>& values) noexcept {
    Lanes<kLanesFor<Bands>> lanes;
    for (int lane = 0; lane < lanes.size(); ++lane) {
        lanes[lane] = values[std::min<std::size_t>(lane / 2, Bands - 1)];
    }
    return lanes;
}

/// `PerBand` for a control with a switch: zero in every lane while it is off.
template <std::size_t Bands>
Lanes<kLanesFor<Bands>> PerBandIf(bool on, const std::array<float, Bands>& values) noexcept {
    return PerBand(on ? values : std::array<float, Bands>{});
}

/// The two channels of one band.
template <int N>
Lanes<2> BandOf(const Lanes<N>& lanes, std::size_t band) noexcept {
    return lanes.template segment<2>(2 * band);
}

/// The floats in the widest vector register that this code is compiled for.
inline constexpr int kRegisterFloats = Eigen::internal::packet_traits<float>::size;

// Eigen compares, selects and shuffles one lane at a time. The helpers below do it a register at a time.
namespace registers {

/// How N lanes lie in vector registers.
template <int N>
struct Layout {
    static constexpr int kWidth = std::min(N, kRegisterFloats);
    static constexpr int kCount = N / kWidth;
    static_assert(std::has_single_bit(static_cast<unsigned>(N)));

    typedef float Floats __attribute__((vector_size(kWidth * sizeof(float))));
    typedef std::int32_t Integers __attribute__((vector_size(kWidth * sizeof(float))));
    typedef std::uint64_t Pairs __attribute__((vector_size(std::max(kWidth, 2) * sizeof(float))));

    static Floats Load(const float* lanes, int index) noexcept {
        Floats values;
        std::memcpy(&values, lanes + index * kWidth, sizeof values);
        return values;
    }

    static Floats Load(const Lanes<N>& lanes, int index) noexcept { return Load(lanes.data(), index); }

    /// The lanes whose register i holds `compute(i)`.
    static Lanes<N> Collect(auto compute) noexcept {
        Lanes<N> lanes;
#pragma GCC unroll 16
        for (int index = 0; index < kCount; ++index) {
            const Floats values = compute(index);
            std::memcpy(lanes.data() + index * kWidth, &values, sizeof values);
        }
        return lanes;
    }
};

template <class Floats, int... Lane>
Floats SwapNeighbours(Floats values, std::integer_sequence<int, Lane...>) noexcept {
    return __builtin_shufflevector(values, values, (Lane ^ 1)...);
}

}  // namespace registers

/// A truth value for each lane: made by `Less`, spent by `Select`, without a branch.
template <int N>
class CLaneMask {
    using Layout = registers::Layout<N>;

public:
    /// The mask whose register i holds the comparison `test(i)`.
    static CLaneMask Collect(auto test) noexcept {
        CLaneMask mask;
#pragma GCC unroll 16
        for (int index = 0; index < Layout::kCount; ++index) {
            mask.bits_[index] = test(index);
        }
        return mask;
    }

    bool operator[](int lane) const noexcept {
        return bits_[lane / Layout::kWidth][lane % Layout::kWidth] != 0;
    }

    /// Whether it is set in any lane.
    bool Any() const noexcept {
        auto merged = bits_[0];
#pragma GCC unroll 16
        for (int index = 1; index < Layout::kCount; ++index) merged |= bits_[index];
        using Packet = typename Eigen::internal::find_best_packet<float, Layout::kWidth>::type;
        return Eigen::internal::predux_any(std::bit_cast<Packet>(merged));
    }

    /// `whenSet` in the lanes where the mask is set, `otherwise` in the others.
    friend Lanes<N> Select(const CLaneMask& mask, const Lanes<N>& whenSet, const Lanes<N>& otherwise) noexcept {
        return Layout::Collect(
            [&](int i) { return mask.bits_[i] ? Layout::Load(whenSet, i) : Layout::Load(otherwise, i); });
    }

private:
    typename Layout::Integers bits_[Layout::kCount] = {};
};

/// Set in the lanes where a < b. Either side may be an Eigen expression.
template <class A, int N = A::RowsAtCompileTime>
CLaneMask<N> Less(const Eigen::ArrayBase<A>& a, const std::type_identity_t<Lanes<N>>& b) noexcept {
    using Layout = registers::Layout<N>;
    const Lanes<N> left = a;
    return CLaneMask<N>::Collect([&](int i) { return Layout::Load(left, i) < Layout::Load(b, i); });
}

/// Whether a and b differ in any lane.
template <int N>
bool Differ(const Lanes<N>& a, const Lanes<N>& b) noexcept {
    using Layout = registers::Layout<N>;
    return CLaneMask<N>::Collect([&](int i) { return Layout::Load(a, i) != Layout::Load(b, i); }).Any();
}

/// Exchanges the two channels of every band.
template <int N>
Lanes<N> SwapChannels(const Lanes<N>& lanes) noexcept {
    using Layout = registers::Layout<N>;
    return Layout::Collect([&](int i) {
        return registers::SwapNeighbours(Layout::Load(lanes, i), std::make_integer_sequence<int, Layout::kWidth>());
    });
}

/// Gives both channels of every band the larger of their two values.
template <int N>
Lanes<N> LinkChannels(const Lanes<N>& lanes) noexcept {
    return lanes.max(SwapChannels(lanes));
}

/// The same stereo frame in every band.
template <int N>
Lanes<N> Repeat(const Lanes<2>& frame) noexcept {
    using Layout = registers::Layout<N>;
    std::uint64_t bothChannels = 0;
    std::memcpy(&bothChannels, frame.data(), sizeof bothChannels);
    return Layout::Collect(
        [&](int) { return std::bit_cast<typename Layout::Floats>(typename Layout::Pairs{} + bothChannels); });
}

/// `first` in the left (or mid) lane of every band, `second` in its right (or side) lane.
template <int N>
Lanes<N> PerChannel(float first, float second) noexcept {
    Lanes<N> lanes;
#pragma GCC unroll 16
    for (int lane = 0; lane < N; ++lane) {
        lanes[lane] = lane % 2 == 0 ? first : second;
    }
    return lanes;
}

/// Replaces the channels (a, b) of every band by (a + b, a - b).
template <int N>
Lanes<N> SumAndDifference(const Lanes<N>& lanes) noexcept {
    return lanes * PerChannel<N>(1, -1) + SwapChannels(lanes);
}

}  // namespace vantik::dsp
