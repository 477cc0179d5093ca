#include "dsp/stages/input_highpass.h"

namespace vantik::dsp {

CInputHighpass::Settings CInputHighpass::Prepare(const StageContext& context) {
    Settings settings;
    settings.on = context.setup.hp_on && context.processing;
    settings.ballistics = Ballistics::Falling(context.timing);
    for (int section = 0; section < Filter::kSections; ++section) {
        settings.coefficients.Set(section, DesignHighpass(context.setup.hp_freq, kButterworth12Damping[section]));
    }
    return settings;
}

void CInputHighpass::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    if (settings.on) {
        filter_.Process(block, settings.coefficients);
    }
    meters.output.Update(PeakOf(block), settings.ballistics);
}

}  // namespace vantik::dsp
