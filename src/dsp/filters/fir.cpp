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

/// Works through `count` output samples in tiles of `Width`, and through the rest in narrower ones.
template <int Width>
[[gnu::flatten]] void AddTiles(const float* input, std::span<const float> taps, std::size_t stride, float* output,
                               std::size_t count) noexcept {
    using Layout = registers::Layout<Width>;
    for (; count >= Width; count -= Width, input += Width, output += Width) {
        typename Layout::Floats sums[Layout::kCount] = {};
        const float* source = input;
        for (const float tap : taps) {
#pragma GCC unroll 8
            for (int index = 0; index < Layout::kCount; ++index) {
                sums[index] += tap * Layout::Load(source, index);
            }
            source += stride;
        }
        Eigen::Map<Lanes<Width>>(output, Width) += Layout::Collect([&](int index) { return sums[index]; });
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
