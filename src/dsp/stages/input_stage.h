#pragma once

#include "dsp/filters/gain_ramp.h"
#include "dsp/stages/lufs_meter.h"
#include "dsp/stages/programme_meter.h"
#include "dsp/stages/stage_context.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Applies the input gain, measures the programme, and tells the later stages when there is none.
class CInputStage {
public:
    struct Settings {
        float gain = 1;
        float gateThreshold = 0;
        float gateDecay = 0;  ///< per block
        CProgrammeMeter::Settings level;
        CLufsMeter::Settings loudness;
    };

    struct Meters {
        bool standby = false;  ///< the input lies below the gate
        CProgrammeMeter level;
        CLufsMeter::Meters loudness;
    };

    static Settings Prepare(const SettingsRecord& station, const StageContext& context);
    static void Report(const Meters& meters, const SettingsRecord& station, InputVu& vu);

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

    const CLufsMeter& LufsMeter() const noexcept { return loudness_; }

private:
    CGainRamp<2> gain_;
    float gateLevel_ = 0;
    CLufsMeter loudness_;
};

}  // namespace vantik::dsp
