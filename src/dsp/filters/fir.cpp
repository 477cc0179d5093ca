#include "dsp/filters/fir.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace vantik::dsp {
namespace {

using std::numbers::pi;

/// Enough independent sums to keep the multipliers busy, and few enough to stay in registers.
constexpr int kSums = 8;
constexpr int kWidestTile = kSums * kRegisterFloats;
constexpr int kNarrowestTile = 4;

// The two kernels work out the convolution for `Width` neighbouring samples; a tap's samples lie `stride` samples after
// the last tap's. Loading samples costs more than multiplying them, so both take taps together whose samples lie a
// whole register apart: one load then serves all those taps, each for another register of sums.

/// For processors with registers enough for the samples of a whole tile: the next tap needs the same ones, moved along
/// by one register, and only one new load.
template <int Width>
Lanes<Width> ConvolveSliding(const float* input, std::span<const float> taps, std::size_t stride) noexcept {
    using Layout = registers::Layout<Width>;
    constexpr int kLast = Layout::kCount - 1;
    const std::size_t apart = Layout::kWidth / stride;

    typename Layout::Floats sums[Layout::kCount] = {};
    typename Layout::Floats window[Layout::kCount] = {};
    for (std::size_t first = 0; first < std::min(apart, taps.size()); ++first) {
#pragma GCC unroll 8
        for (int index = 0; index < kLast; ++index) window[index + 1] = Layout::Load(input + first * stride, index);
        for (std::size_t tap = first; tap < taps.size(); tap += apart) {
#pragma GCC unroll 8
            for (int index = 0; index <= kLast; ++index) {
                window[index] = index < kLast ? window[index + 1] : Layout::Load(input + tap * stride, index);
                sums[index] += taps[tap] * window[index];
            }
        }
    }
    return Layout::Collect([&](int index) { return sums[index]; });
}

/// For all others, and for narrow tiles: a group of taps stays in registers while the samples pass by.
template <int Width>
class CGroupedConvolution {
    using Layout = registers::Layout<Width>;
    static constexpr int kLargestGroup = 4;

    /// A narrow tile keeps its sums in parts, which need not wait for each other.
    static constexpr int kParts = std::min(kLargestGroup, kSums / Layout::kCount);

public:
    template <int Group = kLargestGroup>
    void AddTaps(const float* input, std::span<const float> taps, std::size_t stride) noexcept {
        const std::size_t apart = Group > 1 ? Layout::kWidth / stride : 1;
        const std::size_t run = Group * apart;
        for (; taps.size() >= run; taps = taps.subspan(run), input += run * stride) {
            for (std::size_t first = 0; first < apart; ++first) {
                AddGroup<Group>(input + first * stride, &taps[first], apart);
            }
        }
        if constexpr (Group > 1) AddTaps<Group / 2>(input, taps, stride);
    }

    Lanes<Width> Total() const noexcept {
        return Layout::Collect([&](int index) {
            auto total = sums_[0][index];
            for (int part = 1; part < kParts; ++part) total += sums_[part][index];
            return total;
        });
    }

private:
    template <int Group>
    void AddGroup(const float* input, const float* taps, std::size_t apart) noexcept {
#pragma GCC unroll 16
        for (int loaded = 0; loaded < Layout::kCount + Group - 1; ++loaded) {
            const auto samples = Layout::Load(input, loaded);
#pragma GCC unroll 4
            for (int tap = 0; tap < Group; ++tap) {
                const int index = loaded - tap;
                if (index >= 0 && index < Layout::kCount) sums_[tap % kParts][index] += taps[tap * apart] * samples;
            }
        }
    }

    typename Layout::Floats sums_[kParts][Layout::kCount] = {};
};

template <int Width>
Lanes<Width> ConvolveTile(const float* input, std::span<const float> taps, std::size_t stride) noexcept {
    if constexpr (kRegisterFloats >= 16 && Width == kWidestTile) {
        return ConvolveSliding<Width>(input, taps, stride);
    } else {
        CGroupedConvolution<Width> convolution;
        convolution.AddTaps(input, taps, stride);
        return convolution.Total();
    }
}

/// Works through `count` output samples in tiles of `Width`, and through the rest in narrower ones.
template <int Width>
[[gnu::flatten]] void AddTiles(const float* input, std::span<const float> taps, std::size_t stride, float* output,
                               std::size_t count) noexcept {
    for (; count >= Width; count -= Width, input += Width, output += Width) {
        Eigen::Map<Lanes<Width>>(output, Width) += ConvolveTile<Width>(input, taps, stride);
    }
    if constexpr (Width > kNarrowestTile) {
        AddTiles<Width / 2>(input, taps, stride, output, count);
    }
}

}  // namespace

double BlackmanWindow(double position) noexcept {
    return 0.42 + 0.5 * std::cos(pi * position) + 0.08 * std::cos(2 * pi * position);
}

std::vector<float> DesignLowpassFir(std::size_t length, double cutoff) {
    const double centre = static_cast<double>(length - 1) / 2;
    std::vector<double> response(length);
    for (std::size_t n = 0; n < length; ++n) {
        const double distance = static_cast<double>(n) - centre;
        const double ideal = distance == 0 ? 2 * cutoff : std::sin(2 * pi * cutoff * distance) / (pi * distance);
        response[n] = ideal * BlackmanWindow(distance / centre);
    }
    const double sum = std::accumulate(response.begin(), response.end(), 0.0);
    std::vector<float> taps(length);
    std::ranges::transform(response, taps.begin(), [sum](double tap) { return static_cast<float>(tap / sum); });
    return taps;
}

void AddConvolution(ConstStereoBlock input, std::span<const float> taps, std::size_t spacing,
                    StereoBlock output) noexcept {
    AddTiles<kWidestTile>(Samples(input).data(), taps, 2 * spacing, Samples(output).data(), 2 * output.size());
}

}  // namespace vantik::dsp
