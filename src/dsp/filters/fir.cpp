#include "dsp/filters/fir.h"

#include <cmath>
#include <numbers>
#include <numeric>

namespace vantik::dsp {
namespace {

using std::numbers::pi;

/// Enough independent sums to keep the multipliers busy, and few enough to stay in registers.
constexpr int kWidestTile = 8 * kRegisterFloats;
constexpr int kNarrowestTile = 4;

/// The convolution for `Width` neighbouring samples; a tap's samples lie `stride` samples after the last tap's.
///
/// With 512-bit registers nearly every load straddles two cache lines, and loading limits the speed. There the taps
/// are taken in series that lie a whole register apart: the next tap needs the same registers, moved along by one,
/// and only one new load. Narrower processors have too few registers for that.
template <int Width>
Lanes<Width> ConvolveTile(const float* input, std::span<const float> taps, std::size_t stride) noexcept {
    using Layout = registers::Layout<Width>;
    constexpr int kReused = Layout::kWidth >= 16 ? Layout::kCount - 1 : 0;
    const std::size_t series = kReused > 0 ? Layout::kWidth / stride : 1;

    typename Layout::Floats sums[Layout::kCount] = {};
    typename Layout::Floats window[Layout::kCount] = {};
    for (std::size_t first = 0; first < std::min(series, taps.size()); ++first) {
#pragma GCC unroll 8
        for (int index = 0; index < kReused; ++index) {
            window[index + 1] = Layout::Load(input + first * stride, index);
        }
        for (std::size_t tap = first; tap < taps.size(); tap += series) {
#pragma GCC unroll 8
            for (int index = 0; index < Layout::kCount; ++index) {
                window[index] = index < kReused ? window[index + 1] : Layout::Load(input + tap * stride, index);
                sums[index] += taps[tap] * window[index];
            }
        }
    }
    return Layout::Collect([&](int index) { return sums[index]; });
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
