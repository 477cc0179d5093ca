#include "dsp/stages/input_highpass.h"

#include <algorithm>

namespace vantik::dsp {

CInputHighpass::Settings CInputHighpass::Prepare(const StageContext& context) {
    Settings settings;
    settings.on = context.setup.hp_on && context.processing;
    settings.ballistics = Ballistics::Falling(context.timing);
    settings.hz = context.setup.hp_freq;
    Design(settings.coefficients, settings.hz);
    return settings;
}

void CInputHighpass::Design(Filter::Coefficients& coefficients, float hz) noexcept {
    for (int section = 0; section < Filter::kSections; ++section) {
        coefficients.Set(section, DesignHighpass(hz, kButterworth12Damping[section]));
    }
}

void CInputHighpass::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    if (!settings.on) {
        hz_ = 0;
    } else if (hz_ == settings.hz || !(settings.hz < hz_ * kLongestGlide && hz_ < settings.hz * kLongestGlide))
        [[likely]] {
        hz_ = settings.hz;
        filter_.Process(block, settings.coefficients);
    } else {
        for (std::size_t from = 0; from < block.size(); from += kGlideFrames) {
            const StereoBlock part = block.subspan(from, std::min(kGlideFrames, block.size() - from));
            hz_ = std::clamp(settings.hz, hz_ / kGlideStep, hz_ * kGlideStep);
            if (hz_ == settings.hz) {
                filter_.Process(part, settings.coefficients);
            } else {
                Design(gliding_, hz_);
                filter_.Process(part, gliding_);
            }
        }
    }
    meters.output.Update(PeakOf(block), settings.ballistics);
}

}  // namespace vantik::dsp
