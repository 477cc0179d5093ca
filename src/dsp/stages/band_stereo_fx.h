#pragma once

#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/stages/band_lanes.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/effects.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Turns down the side signal of a band, and leaves its mid signal alone. The chain runs two of them in series:
/// the limiter holds the side itself to a threshold, at a limited attack rate; the cleaner narrows the band at once
/// while either of its channels is over one. A threshold at the top of its range makes the band mono.
class CBandStereoFx {
public:
    enum class Role { Limiter, Cleaner };

    struct Settings {
        bool on = false;
        Role role = Role::Limiter;
        BandLanes threshold = BandLanes::Ones();
        BandLanes attack = BandLanes::Ones();   ///< factor per frame
        BandLanes release = BandLanes::Ones();  ///< factor per frame
        CLaneMask<kBandLanes> cut;              ///< the sides that are removed altogether
        Ballistics ballistics;
    };

    using Meters = CGainMeter<kBandLanes>;

    static Settings Prepare(const StereoFxPreset& preset, Role role, const StageContext& context);
    static void Report(const Meters& meters, Role role, StereoFxVu& vu);

    /// `midSide`: the bands arrive as mid and side, as the crossover's settings say.
    void Process(BandBlock block, bool midSide, const Settings& settings, Meters& meters) noexcept;

private:
    /// Returns the lowest gain of each lane.
    BandLanes LimitSides(BandBlock block, bool midSide, const Settings& settings) noexcept;

    CHalfWavePeakDetector<kBandLanes> detector_;
    BandLanes gain_ = BandLanes::Ones();
};

}  // namespace vantik::dsp
