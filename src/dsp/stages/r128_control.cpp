#include "dsp/stages/r128_control.h"

#include <algorithm>

#include "dsp/filters/units.h"

namespace vantik::dsp {
namespace {

constexpr float kHysteresisLu = 0.5f;
constexpr float kNoTargetLufs = 100;

// The speeds toward the station's target, in dB/s.
constexpr float kLimitAttack = 0.7f;
constexpr float kLimitRelease = 0.4f;

double StepFor(float loudness, bool standby, const CR128Control::Settings& settings) noexcept {
    if (loudness > settings.limit + kHysteresisLu) return -settings.limitStep;
    if (loudness > settings.target + kHysteresisLu) return -settings.attackStep;
    return !standby && loudness < settings.target - kHysteresisLu ? settings.releaseStep : 0;
}

}  // namespace

CR128Control::Settings CR128Control::Prepare(const R128Preset& preset, const R128Settings& station,
                                             const StageContext& context) {
    const float limit = station.on ? station.target : kNoTargetLufs;
    const float presetTarget = preset.on ? preset.target : kNoTargetLufs;
    const bool limited = limit < presetTarget;
    const double seconds = context.timing.Seconds();
    return {.on = station.on || preset.on,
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

    double gainDb = 0;
    if (settings.on) {
        const double step = processing ? StepFor(meters.loudness.shortTerm.loudness, standby, settings) : 0;
        gainDb = std::min(meters.gainDb + step, 0.0);
    }
    if (gainDb != meters.gainDb) {
        meters.gainDb = gainDb;
        meters.gain = DbToLinear(gainDb);
    }
}

}  // namespace vantik::dsp
