#pragma once

#include "dsp/filters/block.h"
#include "dsp/frame/invalid_input_count.h"

// What keeps bad samples out of the chain, and out of what it delivers.
namespace vantik::dsp {

/// The largest sample that leaves the chain: -0.01 dBFS.
inline constexpr float kOutputCeiling = 0.99884939f;

/// Replaces a block by silence, and counts it, when any of its samples is no number or is too large to be audio.
void SilenceIfInvalid(StereoBlock block, CInvalidInputCount& count) noexcept;

/// Limits every sample to the ceiling; one that is no number becomes 0.
void ClipOutput(StereoBlock block) noexcept;

}  // namespace vantik::dsp
