#pragma once

#include <array>
#include <cstddef>

#include "params/bands.h"
#include "params/field.h"

namespace vantik {

/// A peak meter: `Value` is a float, or an array over channels or bands. Levels and gains are in dB.
template <class Value>
struct PeakHoldOf {
    Value hold{};  // the peak held for display
    Value pk{};    // the current peak

    static constexpr auto Fields() {
        return FieldTable{
            Field{"hold", &PeakHoldOf::hold},
            Field{"pk", &PeakHoldOf::pk},
        };
    }
};

/// Left and right of one band after the other.
template <std::size_t Bands>
using StereoValues = std::array<float, 2 * Bands>;

using PeakHold = PeakHoldOf<float>;
using PeakHoldStereo = PeakHoldOf<StereoValues<1>>;
using AgcPeakHold = PeakHoldOf<PerAgcBand>;
using AgcStereoPeakHold = PeakHoldOf<StereoValues<kAgcBands>>;
using BandPeakHold = PeakHoldOf<PerProcessBand>;
using BandStereoPeakHold = PeakHoldOf<StereoValues<kProcessBands>>;
using BandLimPeakHold = PeakHoldOf<PerLimiterBand>;
using BandLimStereoPeakHold = PeakHoldOf<StereoValues<kLimiterBands>>;

/// The same shapes, in percent.
using PeakPercent = PeakHold;
using BandPeakPercent = BandPeakHold;

/// A stereo peak meter with the smoothed level beside the peaks.
struct VuPeakHoldStereo : PeakHoldStereo {
    StereoValues<1> vu{};

    static constexpr auto Fields() {
        return FieldTable{
            PeakHoldStereo::Fields(),
            Field{"vu", &VuPeakHoldStereo::vu},
        };
    }
};

/// The ends of a stage's attack and release sliders, in dB/s. The arguments hold until the stage first reports.
template <int AttackMin, int AttackMax, int ReleaseMin, int ReleaseMax>
struct RateLimitsVu {
    float attack_min_vu = AttackMin;
    float attack_max_vu = AttackMax;
    float release_min_vu = ReleaseMin;
    float release_max_vu = ReleaseMax;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"attack_min_vu", &RateLimitsVu::attack_min_vu},
            Field{"attack_max_vu", &RateLimitsVu::attack_max_vu},
            Field{"release_min_vu", &RateLimitsVu::release_min_vu},
            Field{"release_max_vu", &RateLimitsVu::release_max_vu},
        };
    }
};

}  // namespace vantik
