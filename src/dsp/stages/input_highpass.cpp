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
    if (settings.on && settings.hz != target_) {
        // A step the stage follows lies within the row's bound of the last target, wherever the filter stands on its
        // way there: it glides on from there. The chain's own rule judges it, so a step at the bound glides too. A
        // longer one comes with a new sound, whose filter is not heard yet.
        if (!kStep.Follows(target_, settings.hz)) hz_ = settings.hz;
        target_ = settings.hz;
    }
    if (!settings.on) {
        // Switched on again, it starts clean rather than from what it held when switched off: that met the programme
        // of then against the programme of now, a bump as large as the tones it held, which the stages after it heard.
        // Off, it runs nothing, so it is cleared once, in the first chunk off: a target of 0 says it holds nothing.
        if (target_ != 0) {
            hz_ = target_ = 0;
            filter_.Clear();
        }
    } else if (hz_ == settings.hz || hz_ == 0) [[likely]] {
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
