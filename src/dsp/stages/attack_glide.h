#pragma once

#include "dsp/filters/offset_glide.h"
#include "dsp/stages/band_lanes.h"

namespace vantik::dsp {

/// The six-band processor's attack factor, which glides to another one while voice is detected.
/// It is kept in double precision: one block's step is too small to change a float.
class CAttackGlide {
    using Factors = Eigen::Array<double, kBandLanes, 1>;

public:
    struct Settings {
        Factors normal = Factors::Ones();
        Factors voice = Factors::Ones();
        Factors stepUp = Factors::Ones();
        Factors stepDown = Factors::Ones();
    };

    /// From the two attack rates in dB/s.
    static Settings Prepare(const BandLanes& normal, const BandLanes& voice, float changeSeconds, BlockTiming timing) {
        const Factors wayDb = (normal - voice).abs().cast<double>() / kChainRateHz;
        const Factors step = (wayDb * GlideSharePerBlock(changeSeconds, timing) * double{kNepersPerDb}).exp();
        return {FallFactor(normal).cast<double>(), FallFactor(voice).cast<double>(), step, step.inverse()};
    }

    /// Once per block; returns the factor per frame for that block.
    BandLanes Step(bool voice, const Settings& settings) noexcept {
        const Factors& aim = voice ? settings.voice : settings.normal;
        const Factors stepped = aim.min(factor_ * settings.stepUp).max(factor_ * settings.stepDown);
        factor_ = stepped.max(settings.normal.min(settings.voice)).min(settings.normal.max(settings.voice));
        return factor_.cast<float>();
    }

private:
    Factors factor_ = Factors::Ones();
};

}  // namespace vantik::dsp
