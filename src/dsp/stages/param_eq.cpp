#include "dsp/stages/param_eq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/filters/units.h"

namespace vantik::dsp {
namespace {

/// The most a bell moves in one glide step, which a wide bell takes without a step in its output.
constexpr float kLargestGlideStep = 1.0025f;

/// The factor by which a bell may move in one glide step. A bell's poles ring with the time constant Q / (pi f), with
/// the Q of the poles, and its width is f / Q: moving by a quarter of its width in the time it rings, the bell carries
/// what it holds along with it, and a tone that it passes keeps the level that the bell gives it at each frequency on
/// the way.
float GlideStep(const CParamEq::Bell& bell, std::size_t frames) {
    const double poleQ = bell.q * std::sqrt(static_cast<double>(bell.gain));
    const double seconds = static_cast<double>(frames) * kSecondsPerFrame;
    const double step = std::exp(std::numbers::pi * bell.hz * seconds / (4 * poleQ * poleQ));
    return std::min(kLargestGlideStep, static_cast<float>(step));
}

}  // namespace

CParamEq::Settings CParamEq::Prepare(const ParamEqPreset& preset, const StageContext& context) {
    Settings settings;
    settings.on = preset.on && context.processing;
    for (int band = 0; band < Filter::kSections; ++band) {
        const float gainDb = preset.eq_on[band] ? preset.eq_gain[band] : 0;
        settings.flat = settings.flat && gainDb == 0;
        Bell& bell = settings.bells[band];
        bell = {.hz = preset.eq_freq[band], .q = preset.eq_Q[band], .gain = DbToLinear(gainDb)};
        settings.coefficients.Set(band, DesignPeaking(bell.hz, bell.q, bell.gain));
    }
    return settings;
}

void CParamEq::StartOver(const Settings& from, const Settings& to) noexcept {
    if (!(from.coefficients == to.coefficients)) {
        filter_.Clear();
        hz_ = {};
    }
}

void CParamEq::Process(StereoBlock block, const Settings& settings) noexcept {
    const bool ran =
        fade_.Process(block, settings.on && !settings.flat, [&](StereoBlock wet) { RunBells(wet, settings); });
    // At rest the filter holds a past that is no longer the signal's, and it runs unheard before it is heard again:
    // it may take its frequencies at once.
    if (!ran) hz_ = {};
}

void CParamEq::RunBells(StereoBlock block, const Settings& settings) noexcept {
    const auto stands = [&](int band) {
        const Bell& bell = settings.bells[band];
        if (bell.hz != target_[band]) {
            // A step that goes straight to the stage lies within 10 % of the last target, wherever the bell stands on
            // its way there. A longer one comes with a new sound, whose bells are not heard yet.
            const bool follows = bell.hz < target_[band] * kLongestGlide && target_[band] < bell.hz * kLongestGlide;
            if (!follows) hz_[band] = 0;
            target_[band] = bell.hz;
        }
        // A bell that has no effect, or that has no past to carry, takes its frequency at once.
        if (hz_[band] == 0 || bell.gain == 1) hz_[band] = bell.hz;
        return hz_[band] == bell.hz;
    };
    bool allStand = true;
    for (int band = 0; band < Filter::kSections; ++band) allStand = stands(band) && allStand;
    if (allStand) [[likely]] {
        filter_.Process(block, settings.coefficients);
        return;
    }
    for (std::size_t from = 0; from < block.size(); from += kGlideFrames) {
        const std::size_t frames = std::min(kGlideFrames, block.size() - from);
        for (int band = 0; band < Filter::kSections; ++band) {
            const Bell& bell = settings.bells[band];
            if (hz_[band] == bell.hz) {
                gliding_.Set(band, DesignPeaking(bell.hz, bell.q, bell.gain));
                continue;
            }
            const float step = GlideStep({.hz = hz_[band], .q = bell.q, .gain = bell.gain}, frames);
            hz_[band] = std::clamp(bell.hz, hz_[band] / step, hz_[band] * step);
            gliding_.Set(band, DesignPeaking(hz_[band], bell.q, bell.gain));
        }
        filter_.Process(block.subspan(from, frames), gliding_);
    }
}

}  // namespace vantik::dsp
