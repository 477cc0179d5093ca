#pragma once

#include <array>
#include <cstddef>

#include "dsp/filters/iir_cascade.h"

namespace vantik::dsp {

/// One Butterworth section of a two-way split: a low-pass in band 0 and a high-pass in band 1. Two of them in
/// series make a fourth-order Linkwitz-Riley crossover, whose bands add up to an all-pass.
using CCrossoverSection = CIirCascade<4, 1, double>;

/// Fills every section of a cascade of two bands with that low-pass and high-pass.
template <class Cascade = CCrossoverSection>
typename Cascade::Coefficients DesignCrossoverLr4(float hz) noexcept {
    typename Cascade::Coefficients coefficients;
    for (int section = 0; section < Cascade::kSections; ++section) {
        coefficients.Set(section, 0, DesignLowpass(ClampCrossoverHz(hz), kButterworth2Damping));
        coefficients.Set(section, 1, DesignHighpass(ClampCrossoverHz(hz), kButterworth2Damping));
    }
    return coefficients;
}

/// Puts a stereo signal into both bands of a block, ready for a two-way split.
[[gnu::flatten]] inline void DuplicateIntoBands(ConstStereoBlock stereo, Block<4> bands) noexcept {
    for (std::size_t frame = 0; frame < stereo.size(); ++frame) {
        bands[frame] = Repeat<4>(stereo[frame]);
    }
}

/// Copies one band of a block into a stereo block.
template <class Frame>
[[gnu::flatten]] void ExtractBand(std::span<Frame> bands, std::size_t band, StereoBlock stereo) noexcept {
    for (std::size_t frame = 0; frame < bands.size(); ++frame) {
        stereo[frame] = BandOf(bands[frame], band);
    }
}

/// Replaces one band of a block.
template <int N>
[[gnu::flatten]] void ReplaceBand(Block<N> bands, std::size_t band, ConstStereoBlock stereo) noexcept {
    for (std::size_t frame = 0; frame < bands.size(); ++frame) {
        bands[frame].template segment<2>(2 * band) = stereo[frame];
    }
}

/// Adds the two halves of the lanes until one stereo frame is left.
template <int N>
StereoFrame SumOfBands(const Lanes<N>& bands) noexcept {
    if constexpr (N == 2) {
        return bands;
    } else {
        return SumOfBands<N / 2>(bands.template head<N / 2>() + bands.template tail<N / 2>());
    }
}

/// Adds the bands of a block back into a stereo signal.
template <class Frame>
[[gnu::flatten]] void SumBands(std::span<Frame> bands, StereoBlock stereo) noexcept {
    for (std::size_t frame = 0; frame < bands.size(); ++frame) {
        stereo[frame] = SumOfBands(bands[frame]);
    }
}

/// Splits a stereo signal into three or more bands that add up to an all-pass.
///
/// Each edge is a fourth-order Linkwitz-Riley split of all that lies above the edges before it, and the bands
/// already split off get the same turn of phase from an all-pass. Every band runs its whole path in its own lanes,
/// so that all edges but the first are one cascade. The first is the lowest, and needs double precision.
template <std::size_t Bands>
class CCrossover {
    static constexpr int kLanes = kLanesFor<Bands>;
    static constexpr int kEdges = Bands - 1;
    using FirstEdge = CIirCascade<4, 2, double>;
    using UpperEdges = CIirCascade<kLanes, 2 * (kEdges - 1), float>;

public:
    struct Coefficients {
        FirstEdge::Coefficients firstEdge;
        typename UpperEdges::Coefficients upperEdges;
    };

    /// The edges are used in the order given, ascending or not.
    static Coefficients Design(const std::array<float, kEdges>& edgesHz) noexcept {
        Coefficients design{.firstEdge = DesignCrossoverLr4<FirstEdge>(edgesHz[0]), .upperEdges = {}};
        for (int edge = 1; edge < kEdges; ++edge) {
            const float hz = ClampCrossoverHz(edgesHz[edge]);
            const int section = 2 * (edge - 1);
            for (int band = 0; band < edge; ++band) {
                design.upperEdges.Set(section, band, DesignAllpass(hz, kButterworth2Damping));
                design.upperEdges.Set(section + 1, band, Biquad{});
            }
            for (int band = edge; band <= kEdges; ++band) {
                const Biquad half = (band == edge ? DesignLowpass : DesignHighpass)(hz, kButterworth2Damping);
                design.upperEdges.Set(section, band, half);
                design.upperEdges.Set(section + 1, band, half);
            }
        }
        return design;
    }

    void Split(ConstStereoBlock stereo, Block<kLanes> bands, const Coefficients& coefficients) noexcept {
        CBlockBuffer<4> halvesBuffer;
        const auto halves = halvesBuffer.First(stereo.size());
        DuplicateIntoBands(stereo, halves);
        firstEdge_.Process(halves, coefficients.firstEdge);

        CBlockBuffer<kLanes> feedBuffer;
        const auto feed = feedBuffer.First(stereo.size());
        Spread(halves, feed);
        upperEdges_.Process(feed, bands, coefficients.upperEdges);
    }

private:
    /// The low half in band 0, the high half in every other band.
    [[gnu::flatten]] static void Spread(ConstBlock<4> halves, Block<kLanes> bands) noexcept {
        const auto isLow = Less(Lanes<kLanes>::LinSpaced(0, kLanes - 1), Lanes<kLanes>::Constant(1.5f));
        for (std::size_t frame = 0; frame < halves.size(); ++frame) {
            const auto& both = halves[frame];
            bands[frame] = Select(isLow, Repeat<kLanes>(BandOf(both, 0)), Repeat<kLanes>(BandOf(both, 1)));
        }
    }

    FirstEdge firstEdge_;
    UpperEdges upperEdges_;
};

}  // namespace vantik::dsp
