#pragma once

#include <array>
#include <cstddef>

#include "dsp/filters/iir_cascade.h"

namespace vantik::dsp {

/// One Butterworth section of a two-way split: a low-pass in band 0 and a high-pass in band 1. Two of them in
/// series make a fourth-order Linkwitz-Riley crossover, whose bands add up to an all-pass.
using CCrossoverSection = CIirCascade<4, 1, double>;

inline CCrossoverSection::Coefficients DesignCrossoverLr4(float hz) noexcept {
    CCrossoverSection::Coefficients coefficients;
    coefficients.Set(0, 0, DesignLowpass(ClampCrossoverHz(hz), kButterworth2Damping));
    coefficients.Set(0, 1, DesignHighpass(ClampCrossoverHz(hz), kButterworth2Damping));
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

/// Splits a stereo signal into bands that add up to an all-pass.
///
/// Each edge is a fourth-order Linkwitz-Riley split of all that lies above the edges before it, and the bands
/// already split off get the same turn of phase from an all-pass. Every band runs its whole path in its own lanes.
/// The lower edges need fewer lanes, so the crossover of N lanes leaves to that of N / 2 all that fits in there, and
/// runs the other edges as one cascade. The very first edge is the lowest, and needs double precision.
template <std::size_t Bands, int N = kLanesFor<Bands>>
class CCrossover {
    static constexpr int kBands = std::min<int>(Bands, N / 2);
    static constexpr int kLowerBands = N / 4;
    using Lower = CCrossover<Bands, N / 2>;
    using Edges = CIirCascade<N, 2 * (kBands - kLowerBands), std::conditional_t<kLowerBands == 1, double, float>>;

public:
    struct Coefficients {
        typename Lower::Coefficients lower;
        typename Edges::Coefficients edges;
    };

    /// The edges are used in the order given, ascending or not.
    static Coefficients Design(const std::array<float, Bands - 1>& edgesHz) noexcept {
        Coefficients design{.lower = Lower::Design(edgesHz), .edges = {}};
        for (int section = 0; section < Edges::kSections; ++section) {
            const int edge = kLowerBands - 1 + section / 2;
            const float hz = ClampCrossoverHz(edgesHz[edge]);
            const Biquad turn = section % 2 == 0 ? DesignAllpass(hz, kButterworth2Damping) : Biquad{};
            const Biquad low = DesignLowpass(hz, kButterworth2Damping);
            const Biquad high = DesignHighpass(hz, kButterworth2Damping);
            for (int band = 0; band < kBands; ++band) {
                design.edges.Set(section, band, band < edge ? turn : band == edge ? low : high);
            }
        }
        return design;
    }

    void Split(ConstStereoBlock stereo, Block<N> bands, const Coefficients& coefficients) noexcept {
        CBlockBuffer<N / 2> lowerBuffer;
        const auto lowerBands = lowerBuffer.First(stereo.size());
        lower_.Split(stereo, lowerBands, coefficients.lower);

        CBlockBuffer<N> feedBuffer;
        const auto feed = feedBuffer.First(stereo.size());
        Widen(lowerBands, feed);
        edges_.Process(feed, bands, coefficients.edges);
    }

private:
    /// The highest of the lower bands is repeated in all the new ones.
    [[gnu::flatten]] static void Widen(ConstBlock<N / 2> lowerBands, Block<N> bands) noexcept {
        for (std::size_t frame = 0; frame < bands.size(); ++frame) {
            bands[frame].template head<N / 2>() = lowerBands[frame];
            bands[frame].template tail<N / 2>() = Repeat<N / 2>(BandOf(lowerBands[frame], kLowerBands - 1));
        }
    }

    Lower lower_;
    Edges edges_;
};

/// One band is the whole signal.
template <std::size_t Bands>
class CCrossover<Bands, 2> {
public:
    struct Coefficients {};

    static Coefficients Design(const std::array<float, Bands - 1>&) noexcept { return {}; }

    static void Split(ConstStereoBlock stereo, StereoBlock band, Coefficients) noexcept {
        Samples(band) = Samples(stereo);
    }
};

}  // namespace vantik::dsp
