/*
 * Silences a whole block over one bad sample, or mends and limits samples one by one.
 */
#include "dsp/frame/sample_guards.h"

namespace vantik::dsp {

void SilenceIfInvalid(StereoBlock block, CInvalidInputCount& count) noexcept {
    constexpr float kLargestSample = 1e6f;
    if (IsFinite(block) && PeakOf(block).maxCoeff() <= kLargestSample) [[likely]] {
        return;
    }
    count.Count();
    Samples(block).setZero();
}

void ClipOutput(StereoBlock block) noexcept {
    if (!IsFinite(block)) [[unlikely]] {
        // Only NaN becomes 0 here; an infinity goes on to the clip below.
        Samples(block) = Samples(block).isNaN().select(0, Samples(block));
    }
    Clip(block, kOutputCeiling);
}

}  // namespace vantik::dsp
