#include "dsp/stages/param_eq.h"

#include "dsp/filters/units.h"

namespace vantik::dsp {

CParamEq::Settings CParamEq::Prepare(const ParamEqPreset& preset, const StageContext& context) {
    Settings settings;
    settings.on = preset.on && context.processing;
    for (int band = 0; band < Filter::kSections; ++band) {
        const float gainDb = preset.eq_on[band] ? preset.eq_gain[band] : 0;
        settings.flat = settings.flat && gainDb == 0;
        settings.coefficients.Set(band, DesignPeaking(preset.eq_freq[band], preset.eq_Q[band], DbToLinear(gainDb)));
    }
    return settings;
}

void CParamEq::StartOver(const Settings& from, const Settings& to) noexcept {
    if (!(from.coefficients == to.coefficients)) filter_.Clear();
}

void CParamEq::Process(StereoBlock block, const Settings& settings) noexcept {
    fade_.Process(block, settings.on && !settings.flat,
                  [&](StereoBlock wet) { filter_.Process(wet, settings.coefficients); });
}

}  // namespace vantik::dsp
