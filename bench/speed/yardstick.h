#pragma once

#include "programme.h"

namespace vantik::bench {

/// The CPU time that FFmpeg needs to take the programme through a simple broadcast chain at 96 kHz: leveller,
/// six-band compressor, equaliser, limiter and loudness meter. Throws `std::runtime_error` when it does not run.
double YardstickSeconds(const Programme& programme);

}  // namespace vantik::bench
