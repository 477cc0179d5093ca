#pragma once

#include "dsp/filters/crossover.h"

namespace vantik::dsp {

/// A fourth-order Linkwitz-Riley crossover that is opened in the middle: a stage works on the bands between its two
/// halves, and the second half smooths what the stage did to them.
class CTwoWaySplit {
public:
    /// From `DesignCrossoverLr4`.
    using Coefficients = CCrossoverSection::Coefficients;

    /// Calls `work(bands)` with the low band in band 0 and the high band in band 1.
    void Process(StereoBlock block, const Coefficients& coefficients, auto work) noexcept {
        CBlockBuffer<4> outerBuffer;
        CBlockBuffer<4> bandBuffer;
        const auto outer = outerBuffer.First(block.size());
        const auto bands = bandBuffer.First(block.size());

        DuplicateIntoBands(block, outer);
        firstHalf_.Process(outer, bands, coefficients);
        work(bands);
        secondHalf_.Process(bands, outer, coefficients);
        SumBands(outer, block);
    }

private:
    CCrossoverSection firstHalf_;
    CCrossoverSection secondHalf_;
};

}  // namespace vantik::dsp
