#pragma once

#include "dsp/filters/switch_fade.h"
#include "dsp/stages/bass_enhancer.h"
#include "dsp/stages/param_eq.h"
#include "dsp/stages/treble_exciter.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Colours the sound with an equaliser, a treble exciter and a bass enhancer.
class CToneFx {
public:
    struct Settings {
        bool on = false;
        bool equaliserFirst = true;  ///< otherwise it follows the enhancers
        CParamEq::Settings equaliser;
        CTrebleExciter::Settings treble;
        CBassEnhancer::Settings bass;
    };

    using Meters = CBassEnhancer::Meters;

    static Settings Prepare(const ToneFxPreset& preset, const StageContext& context);
    static int GetLatency(const Settings& settings);
    static void Report(const Meters& meters, const ToneFxPreset& preset, ToneFxVu& vu);

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

    /// For a new sound that takes on this stage's state: its equaliser starts again where its bells change. Audio
    /// thread.
    void StartOver(const Settings& from, const Settings& to) noexcept {
        equaliser_.StartOver(from.equaliser, to.equaliser);
    }

    /// See `CSwitchFade::OffFrames`.
    std::size_t OffFrames() const noexcept { return fade_.OffFrames(); }

    /// See `CSwitchFade::SkipFade`.
    void SkipFade() noexcept { fade_.SkipFade(); }

private:
    CParamEq equaliser_;
    CTrebleExciter treble_;
    CBassEnhancer bass_;
    CSwitchFade<2> fade_;  // no delay: while off, the effects add none
};

}  // namespace vantik::dsp
