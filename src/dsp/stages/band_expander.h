#pragma once

#include <optional>

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/power_curve.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/band_lanes.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/multiband.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Widens the dynamics of each band at both ends: the down expander lowers what is quieter than one threshold, and the
/// de-clipper raises what is louder than another, so that flattened peaks stand out again.
class CBandExpander {
public:
    /// The values of the down expander or of the de-clipper.
    struct Law {
        BandLanes inverseThreshold = BandLanes::Ones();
        CPowerCurve<kBandLanes> curve;
        BandLanes furthestGain = BandLanes::Ones();
        BandLanes attack = BandLanes::Ones();   ///< factor per frame while the gain rises
        BandLanes release = BandLanes::Ones();  ///< factor per frame while it falls
        BandLanes sustainFrames = BandLanes::Zero();
        Ballistics ballistics;
    };

    /// How the channels must be converted for the stage, which converts them back afterwards.
    enum class Matrix { None, ToMidSide, ToLeftRight };

    struct Settings {
        bool on = false;
        bool linked = false;
        Matrix matrix = Matrix::None;
        BandLanes drive = BandLanes::Ones();
        BandLanes postGain = BandLanes::Ones();
        BandLanes upThreshold = BandLanes::Ones();  ///< the de-clipper acts from here on, the expander below
        Law down;
        Law up;
    };

    struct Meters {
        CGainMeter<kBandLanes> down;
        CLevelMeter<kBandLanes> up;
    };

    static Settings Prepare(const BandExpPreset& preset, const StageContext& context);
    static void Report(const Meters& meters, BandExpVu& vu);

    void Process(BandBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    /// A gain that rises to its target at the attack rate, and starts to fall to it only after the sustain.
    class CFollower {
    public:
        const BandLanes& Step(const BandLanes& target, const Law& law) noexcept;

    private:
        BandLanes gain_ = BandLanes::Ones();
        BandLanes sustainLeft_ = BandLanes::Zero();
    };

    void Expand(BandBlock block, const Settings& settings, Meters& meters) noexcept;

    CGainRamp<kBandLanes> drive_;
    CHalfWavePeakDetector<kBandLanes> detector_;
    CFollower down_;
    CFollower up_;
    std::optional<BandLanes> ceiling_;  ///< the de-clipper's highest gain as it glides to the one set
    CGainRamp<kBandLanes> postGain_;
    CSwitchFade<kBandLanes> fade_;
};

}  // namespace vantik::dsp
