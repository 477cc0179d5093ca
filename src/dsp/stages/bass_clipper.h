#pragma once

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/filters/two_way_split.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/output.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Clips the bass alone. The clip sits between the two halves of a Linkwitz-Riley crossover, so that the second half
/// smooths what it leaves.
class CBassClipper {
public:
    struct Settings {
        bool on = false;
        CTwoWaySplit::Coefficients crossover;
        float inputGain = 1;  ///< brings the clip level to 1
        float outputGain = 1;
        Ballistics ballistics;
    };

    struct Meters {
        CGainMeter<2> gain;  ///< the clip level over the bass's peak
    };

    static Settings Prepare(const BassClipPreset& preset, const StageContext& context);
    static int GetLatency() { return 4; }
    static void Report(const Meters& meters, BassClipVu& vu) { meters.gain.Report(vu.gain); }

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    void ClipBass(Block<4> bands, const Settings& settings, Meters& meters) noexcept;

    CTwoWaySplit split_;
    CGainRamp<4> inputGain_;
    CGainRamp<4> outputGain_;
    CSwitchFade<2> fade_{GetLatency()};
};

}  // namespace vantik::dsp
