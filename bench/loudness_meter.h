#pragma once

#include "programme.h"

// Readings after EBU R128, all from libebur128.
namespace vantik::bench {

struct Loudness {
    double integratedLufs = 0;
    double rangeLu = 0;
    double truePeakDb = 0;
};

Loudness MeasureLoudness(const Programme& programme);

/// Much faster than the whole of `MeasureLoudness`.
double IntegratedLufs(const Programme& programme);

}  // namespace vantik::bench
