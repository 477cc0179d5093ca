#pragma once

#include <array>
#include <cmath>
#include <numbers>

namespace vantik::bench {

/// What a click leaves above 6 kHz at 48 kHz: an 8th-order Butterworth high-pass in four biquads, in double. It runs
/// over the whole output from its start, so that it rings only with what it is given: at 440 Hz it takes 180 dB away,
/// at 3 kHz 48 dB.
class CResidueFilter {
public:
    CResidueFilter() {
        constexpr double kFromHz = 6000;
        constexpr double kRateHz = 48000;
        const double w = 2 * std::numbers::pi * kFromHz / kRateHz;
        for (int k = 0; k < 4; ++k) {
            const double q = 1 / (2 * std::cos((2 * k + 1) * std::numbers::pi / 16));
            const double alpha = std::sin(w) / (2 * q);
            const double a0 = 1 + alpha;
            Section& s = sections_[k];
            s.b0 = (1 + std::cos(w)) / 2 / a0;
            s.b1 = -(1 + std::cos(w)) / a0;
            s.b2 = s.b0;
            s.a1 = -2 * std::cos(w) / a0;
            s.a2 = (1 - alpha) / a0;
        }
    }

    double Filter(double x) {
        for (Section& s : sections_) {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

private:
    struct Section {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    };
    std::array<Section, 4> sections_;
};

}  // namespace vantik::bench
