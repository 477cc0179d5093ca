#pragma once

#include "dsp/filters/iir_cascade.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/effects.h"

namespace vantik::dsp {

/// Four bells in series. The tone effects have one of their own.
class CParamEq {
    using Filter = CIirCascade<2, kEqBands, double>;

public:
    struct Settings {
        bool on = false;
        bool flat = true;  ///< no band has any effect, and the filter is skipped once its effect has faded
        Filter::Coefficients coefficients;
    };

    static Settings Prepare(const ParamEqPreset& preset, const StageContext& context);
    static int GetLatency(const Settings& settings) { return settings.on ? 8 : 0; }

    void Process(StereoBlock block, const Settings& settings) noexcept;

private:
    Filter filter_;
    CSwitchFade<2> fade_;  // no dry delay: a bell does not delay the signal as a whole
};

}  // namespace vantik::dsp
