#pragma once

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/band_lanes.h"
#include "dsp/stages/lookahead_core.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/multiband.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Limits the peaks of each of the six bands to its own threshold, with a short look-ahead.
class CBandLookahead {
    using Core = CLookaheadCore<kBandLanes>;

public:
    struct Settings {
        bool on = false;
        BandLanes fidelity = BandLanes::Zero();  ///< 0 to 1
        BandLanes preGain = BandLanes::Ones();   ///< brings the threshold to full scale
        Core::Settings core;
        BandLanes postGain = BandLanes::Ones();
        Ballistics ballistics;
    };

    using Meters = CGainMeter<kBandLanes>;

    static Settings Prepare(const BandLookPreset& preset, const StageContext& context);
    static void Report(const Meters& meters, const BandLookPreset& preset, BandLookVu& vu);

    /// Counted whether or not the stage is on.
    static int GetLatency(const Settings& settings) noexcept { return static_cast<int>(settings.core.delayFrames); }

    /// `deviations` are the crossover's.
    void Process(BandBlock block, const BandLanes& deviations, const Settings& settings, Meters& meters) noexcept;

private:
    static constexpr std::size_t kLongestDelayFrames = 961;

    CGainRamp<kBandLanes> preGain_;
    Core core_{kLongestDelayFrames};
    CGainRamp<kBandLanes> postGain_;
    CSwitchFade<kBandLanes> fade_{0, kLongestDelayFrames};  // no dry delay: while off, it has never added one
};

}  // namespace vantik::dsp
