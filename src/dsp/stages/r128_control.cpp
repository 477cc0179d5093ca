#include "dsp/stages/r128_control.h"

#include <algorithm>
#include <cmath>

#include "dsp/filters/units.h"

namespace vantik::dsp {
namespace {

constexpr float kHysteresisLu = 0.5f;
constexpr float kNoTargetLufs = 100;

// The speeds toward the station's target, in dB/s.
constexpr float kLimitAttack = 0.7f;
constexpr float kLimitRelease = 0.4f;

/// The step toward the targets from a loudness known to lie between `least` and `most`: the gain falls only where
/// even the least is too loud, and rises only where even the most is too quiet.
double StepFor(float least, float most, bool standby, const CR128Control::Settings& settings) noexcept {
    if (least > settings.limit + kHysteresisLu) return -settings.limitStep;
    if (least > settings.target + kHysteresisLu) return -settings.attackStep;
    return !standby && most < settings.target - kHysteresisLu ? settings.releaseStep : 0;
}

/// Whether the control would move by the same targets and speeds on `settings` as on `last`.
bool SameTargets(const CR128Control::Settings& settings, const CR128Control::Targets& last) noexcept {
    return settings.limit == last.limit && settings.target == last.target && settings.attackStep == last.attackStep &&
           settings.releaseStep == last.releaseStep;
}

}  // namespace

CR128Control::Settings CR128Control::Prepare(const R128Preset& preset, const R128Settings& station,
                                             const StageContext& context, std::uint32_t sound) {
    const float limit = station.on ? station.target : kNoTargetLufs;
    // With neither on, it stays off, and its unheard moves take the preset's own target and speeds.
    const float presetTarget = preset.on || !station.on ? preset.target : kNoTargetLufs;
    const bool limited = limit < presetTarget;
    const double seconds = context.timing.Seconds();
    return {.on = station.on || preset.on,
            .sound = sound,
            .limit = limit,
            .target = std::min(limit, presetTarget),
            .limitStep = kLimitAttack * seconds,
            .attackStep = (limited ? kLimitAttack : preset.attack) * seconds,
            .releaseStep = (limited ? kLimitRelease : preset.release) * seconds,
            .loudness = CLufsMeter::Prepare(station)};
}

void CR128Control::Report(const Meters& meters, const R128Preset& preset, const R128Settings& station, R128Vu& vu) {
    CLufsMeter::Report(meters.loudness, station.vutype, vu);
    vu.bs_moment_pk = meters.loudness.momentary.truePeak;
    vu.bs_short_pk = meters.loudness.shortTerm.truePeak;
    vu.bs_long_pk = meters.loudness.longTerm.truePeak;
    vu.bs_user_pk = meters.loudness.Of(station.vutype).truePeak;
    vu.gain = static_cast<float>(meters.gainDb);
    vu.vu_on = station.on || preset.on;
    vu.vu_target = station.on ? station.target : preset.target;
}

void CR128Control::Process(ConstStereoBlock block, bool standby, bool processing, const Settings& settings,
                           Meters& meters) noexcept {
    loudness_.Process(block, settings.loudness, meters.loudness);
    // While it is heard the meters hold its gain; only while it is off does it stand apart from them.
    if (wasOn_) standingDb_ = meters.gainDb;
    // A new sound that brings other targets or speeds owes nothing to a gain kept unheard by those before it: one that
    // finds it off, or switches it on, starts it again from 0 dB. A new sound that it runs through keeps the gain it
    // is heard at, and one for the sake of other stages leaves the kept gain where it stands, as a plain switch does.
    if (settings.sound != sound_ && !(wasOn_ && settings.on) && !SameTargets(settings, last_)) Forget();
    sound_ = settings.sound;
    last_ = {settings.limit, settings.target, settings.attackStep, settings.releaseStep};
    NoteUnheard(meters.gainDb, meters.loudness);

    wasOn_ = settings.on;
    if (processing) {
        // Where the window holds steps not heard at the gain standing, the output would have read between the
        // meter's reading and that reading less the whole gain unheard: the cut lowers the output by no more than
        // itself, and by less where the final limiter takes some of it back.
        const float heard = meters.loudness.shortTerm.loudness;
        const double step = StepFor(heard + static_cast<float>(unheardDb_), heard, standby, settings);
        standingDb_ = std::min(standingDb_ + step, 0.0);
    }
    const double gainDb = settings.on ? standingDb_ : 0;
    if (gainDb != meters.gainDb) {
        meters.gainDb = gainDb;
        meters.gain = DbToLinear(gainDb);
    }
}

void CR128Control::Forget() noexcept {
    standingDb_ = 0;
    for (Unheard& slot : unheard_) slot.factor = 1;
    unheardSteps_ = 0;
    unheardDb_ = 0;
}

void CR128Control::NoteUnheard(double heardDb, const CLufsMeter::Meters& meters) noexcept {
    const std::uint64_t completed = loudness_.CompletedSteps();
    if (completed == notedSteps_) return;
    const double factor = standingDb_ == heardDb ? 1 : std::pow(10.0, (standingDb_ - heardDb) / 10);
    const double meanSquare = LoudnessToEnergy(meters.momentary.loudness);
    for (std::uint64_t step = std::max(notedSteps_, completed - std::min<std::uint64_t>(completed, kWindowSteps));
         step < completed; ++step) {
        Unheard& slot = unheard_[step % kWindowSteps];
        unheardSteps_ += static_cast<int>(factor != 1) - static_cast<int>(slot.factor != 1);
        slot = {factor, meanSquare};
    }
    notedSteps_ = completed;
    if (unheardSteps_ == 0) {
        unheardDb_ = 0;
        return;
    }
    // The short-term loudness is the mean of the 400 ms blocks ending with each of its last steps but three. Each
    // block is weighed as loud as it was heard, and scaled by its steps' mean factor.
    // The ring is indexed a whole turn ahead, so that in the first steps of the meter, before it has gone round once,
    // the steps it has not yet heard read as the empty slots they are.
    constexpr std::size_t kBlockSteps = 4;
    const std::uint64_t newest = completed + kWindowSteps - 1;
    double heard = 0, standing = 0;
    for (std::size_t age = 0; age + kBlockSteps <= kWindowSteps; ++age) {
        double blockFactor = 0;
        for (std::size_t i = 0; i < kBlockSteps; ++i) {
            blockFactor += unheard_[(newest - age - i) % kWindowSteps].factor;
        }
        const double blockMeanSquare = unheard_[(newest - age) % kWindowSteps].meanSquare;
        heard += blockMeanSquare;
        standing += blockMeanSquare * blockFactor / kBlockSteps;
    }
    unheardDb_ = heard > 0 ? 10 * std::log10(standing / heard) : 0;
}

}  // namespace vantik::dsp
