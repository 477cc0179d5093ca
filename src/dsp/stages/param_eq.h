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

    /// For a new sound that takes on this equaliser's state: where `to` shapes the sound otherwise than `from`, the
    /// bells start again from silence. The past that they hold is the old bells' output, and under new coefficients
    /// it rings at the new bells' slowest pole: a bell made as wide as it goes rings for some hundreds of milliseconds,
    /// far past the time a new sound has to settle. From silence that ring is some 25 dB smaller after 50 ms, and the
    /// start itself passes while the new sound is not heard. Audio thread.
    void StartOver(const Settings& from, const Settings& to) noexcept;

private:
    Filter filter_;
    CSwitchFade<2> fade_;  // no dry delay: a bell does not delay the signal as a whole
};

}  // namespace vantik::dsp
