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

/// How far a bell's response moves at the frequency where it moves most, in dB, for a move of its centre and of its
/// width by `hzNepers` and `qNepers` (the logarithms of their factors). Written with y = Q (w - 1/w) for the
/// frequency w relative to the centre, the bell's level is 10 log10((y^2 + g) / (y^2 + 1/g)) for the linear gain g, so
/// a move of the width scales y, and one of the centre moves y by at most its slope's sqrt(y^2 + 4 Q^2): the sum of
/// the level's steepest slope in y times 2 Q and its steepest in ln y bounds both. The bilinear transform crowds the
/// frequencies towards the top, where the same move of the centre is a larger one of the analogue bell's.
double LevelMoveDb(const CParamEq::Bell& bell, double hzNepers, double qNepers) {
    const double g = bell.gain;
    const double spread = g + 1 / g;
    const double z = (std::sqrt(spread * spread + 12) - spread) / 6;  // y^2 at the steepest slope in y
    const double dbPerNeper = 20 / std::numbers::ln10;
    const double steepest = dbPerNeper * std::abs(1 / g - g) * std::sqrt(z) / ((z + g) * (z + 1 / g));
    const double steepestInLog = dbPerNeper * std::abs(1 - g) / (1 + g);
    const double angle = 2 * std::numbers::pi * std::min(static_cast<double>(bell.hz) * kSecondsPerFrame, 0.49);
    const double crowding = angle / std::sin(angle);
    return (steepestInLog + 2 * bell.q * steepest) * crowding * std::abs(hzNepers) + steepestInLog * std::abs(qNepers);
}

/// `from` moved towards `to` by `nepers`, and by one step of a float at least: a slow glide always gets there.
float ShareOfTheWay(float from, float to, double nepers) {
    if (from == to) return to;
    const float moved = static_cast<float>(from * std::exp(nepers));
    return moved == from ? std::nextafter(from, to) : moved;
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
    settings.levelStepDb =
        std::min(followedDbPerSecond, kGainGlideDbPerSecond) * static_cast<float>(kGlideFrames * kSecondsPerFrame);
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
        // A step that goes straight to the stage lies within the rows' bound of the last target, wherever the bell
        // stands on its way there: judged by the chain's own rule, a step at the bound glides too. A longer one comes
        // with a new sound, whose bells are not heard yet.
        if (bell.hz != target_[band] || bell.q != qTarget_[band]) {
            if (!kFreqStep.Follows(target_[band], bell.hz) || !kQStep.Follows(qTarget_[band], bell.q)) hz_[band] = 0;
            target_[band] = bell.hz;
            qTarget_[band] = bell.q;
        }
        // A bell that has no past to carry takes its frequency and width at once, and its gain too unless it rests
        // flat; one that has no effect takes its frequency and width at once. Each glides from where it stands, so
        // that a run of steps moves no faster than one.
        if (gain_[band] == 0) gain_[band] = bell.gain;
        if (hz_[band] == 0 || (bell.gain == 1 && gain_[band] == 1)) {
            hz_[band] = bell.hz;
            q_[band] = bell.q;
        }
        return hz_[band] == bell.hz && q_[band] == bell.q && gain_[band] == bell.gain;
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
            if (hz_[band] == bell.hz && q_[band] == bell.q && gain_[band] == bell.gain) {
                gliding_.Set(band, DesignPeaking(bell.hz, bell.q, bell.gain));
                continue;
            }
            const Bell now{.hz = hz_[band], .q = q_[band], .gain = gain_[band]};
            // The centre and the width move together, as far as the level at any frequency may move in one step: a
            // drag across the programme, or a narrow bell opened beside a tone, is as a gain that glides. The centre
            // goes no faster than the bell rings either, and neither by more than the largest step.
            const float hzStep = GlideStep(now, frames);
            const float hzTo = std::clamp(bell.hz, now.hz / hzStep, now.hz * hzStep);
            const float qTo = std::clamp(bell.q, now.q / kLargestGlideStep, now.q * kLargestGlideStep);
            const double hzNepers = std::log(static_cast<double>(hzTo) / now.hz);
            const double qNepers = std::log(static_cast<double>(qTo) / now.q);
            const double levelDb = LevelMoveDb(now, hzNepers, qNepers);
            if (levelDb <= settings.levelStepDb) {
                hz_[band] = hzTo;
                q_[band] = qTo;
            } else {
                const double share = settings.levelStepDb / levelDb;
                hz_[band] = ShareOfTheWay(now.hz, hzTo, hzNepers * share);
                q_[band] = ShareOfTheWay(now.q, qTo, qNepers * share);
            }
            const float gainStep = GainGlideStep({.hz = hz_[band], .q = q_[band], .gain = gain_[band]}, frames);
            gain_[band] =
                std::clamp(bell.gain, gain_[band] / gainStep, gain_[band] * std::min(gainStep, settings.gainRise));
            gliding_.Set(band, DesignPeaking(hz_[band], q_[band], gain_[band]));
        }
        filter_.Process(block.subspan(from, frames), gliding_);
    }
}

}  // namespace vantik::dsp
