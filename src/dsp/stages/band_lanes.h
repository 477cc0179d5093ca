#pragma once

#include "dsp/filters/block.h"
#include "params/bands.h"

namespace vantik::dsp {

/// The lanes of the six-band section, on which its stages work one after the other.
inline constexpr int kBandLanes = kLanesFor<kProcessBands>;

using BandLanes = Lanes<kBandLanes>;
using BandBlock = Block<kBandLanes>;
using BandBuffer = CBlockBuffer<kBandLanes>;

}  // namespace vantik::dsp
