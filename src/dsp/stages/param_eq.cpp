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

/// The most a bell's gain moves in one glide step: 40 dB/s, 6 dB in 150 ms.
constexpr float kLargestGainGlideStep = 1.000767725f;

/// The factor by which a bell's gain may move in one glide step. A new gain taken at once is a step of level at the
/// bell's frequency, and a swap under the running filter a step in its output too. A narrow bell moves no faster than
/// it rings, so that what it holds follows the gain.
float GainGlideStep(const CParamEq::Bell& bell, std::size_t frames) {
    const double poleQ = bell.q * std::sqrt(static_cast<double>(std::max(bell.gain, 1.0f / bell.gain)));
    const double seconds = static_cast<double>(frames) * kSecondsPerFrame;
    const double step = std::exp(std::numbers::pi * bell.hz * seconds / poleQ);
    return std::min(kLargestGainGlideStep, static_cast<float>(step));
}

}  // namespace

CParamEq::Settings CParamEq::Prepare(const ParamEqPreset& preset, const StageContext& context,
                                     float followedDbPerSecond) {
    Settings settings;
    settings.on = preset.on && context.processing;
    // The bells come after the six bands, just before the final limiter: a level that rises there faster than its
    // look-ahead may lower its gain reaches the clipper, and clicks.
    settings.gainRise = followedDbPerSecond < kGainGlideDbPerSecond
                            ? DbToLinear(followedDbPerSecond * kGlideFrames * kSecondsPerFrame)
                            : kLargestGainGlideStep;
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
        gain_ = {};
    }
}

void CParamEq::Process(StereoBlock block, const Settings& settings) noexcept {
    // Made flat, the bells glide down to 0 dB before the filter rests, and from a rest they glide up from 0 dB: the
    // fade to and from the filter is as fast as a switch, too fast for a step of gain.
    const bool bent = std::ranges::any_of(gain_, [](float gain) { return gain != 0 && gain != 1; });
    const bool ran = fade_.Process(block, settings.on && (!settings.flat || bent),
                                   [&](StereoBlock wet) { RunBells(wet, settings); });
    // At rest the filter holds a past that is no longer the signal's, and it runs unheard before it is heard again:
    // it may take its frequencies at once. Resting while on, it stands flat, and its gains rise from there.
    if (!ran) {
        hz_ = {};
        gain_.fill(settings.on ? 1 : 0);
    }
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
        // A bell that has no past to carry takes its frequency at once, and its gain too unless it rests flat; one that
        // has no effect takes its frequency at once. A gain glides from where it stands, so that a run of steps moves
        // no faster than one.
        if (gain_[band] == 0) gain_[band] = bell.gain;
        if (hz_[band] == 0 || (bell.gain == 1 && gain_[band] == 1)) hz_[band] = bell.hz;
        return hz_[band] == bell.hz && gain_[band] == bell.gain;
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
            if (hz_[band] == bell.hz && gain_[band] == bell.gain) {
                gliding_.Set(band, DesignPeaking(bell.hz, bell.q, bell.gain));
                continue;
            }
            const float step = GlideStep({.hz = hz_[band], .q = bell.q, .gain = gain_[band]}, frames);
            hz_[band] = std::clamp(bell.hz, hz_[band] / step, hz_[band] * step);
            const float gainStep = GainGlideStep({.hz = hz_[band], .q = bell.q, .gain = gain_[band]}, frames);
            gain_[band] =
                std::clamp(bell.gain, gain_[band] / gainStep, gain_[band] * std::min(gainStep, settings.gainRise));
            gliding_.Set(band, DesignPeaking(hz_[band], bell.q, gain_[band]));
        }
        filter_.Process(block.subspan(from, frames), gliding_);
    }
}

}  // namespace vantik::dsp
