#include "dsp/stages/tone_fx.h"

namespace vantik::dsp {

CToneFx::Settings CToneFx::Prepare(const ToneFxPreset& preset, const StageContext& context) {
    return {.on = preset.on && context.processing,
            .equaliserFirst = context.setup.preset_mode == PresetMode::Vexmor,
            .equaliser = CParamEq::Prepare(preset, context),
            .treble = CTrebleExciter::Prepare(preset),
            .bass = CBassEnhancer::Prepare(preset)};
}

int CToneFx::GetLatency(const Settings& settings) {
    if (!settings.on) return 0;
    return settings.bass.on ? 14 : 10;
}

void CToneFx::Report(const Meters& meters, const ToneFxPreset& preset, ToneFxVu& vu) {
    vu.bass_vu = LinearToDb(meters.gain);
    vu.bass_gain_max_vu = preset.bass_gain_max;
    vu.treble_value_max_vu = preset.treble_value_max;
}

void CToneFx::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    const auto effects = [&](StereoBlock wet, Meters& readings) {
        if (settings.equaliserFirst) {
            equaliser_.Process(wet, settings.equaliser);
        }
        treble_.Process(wet, settings.treble);
        bass_.Process(wet, settings.bass, readings);
        if (!settings.equaliserFirst) {
            equaliser_.Process(wet, settings.equaliser);
        }
    };
    // A bass enhancer that follows the bass moves its gain at a few dB a second, and held where the bass stood when
    // it stopped, it would come back at that for seconds: so while off it follows the programme unheard, and comes
    // back where it would stand had it run all along. A fixed gain, or one that may not rise above unity, has nothing
    // to follow.
    const bool following = settings.bass.on && !settings.bass.fixed && settings.bass.gainDb > 0;
    const auto heard = [&](StereoBlock wet) { effects(wet, meters); };
    const auto unheard = [&](StereoBlock copy) {
        Meters readings;
        effects(copy, readings);
    };
    const auto ran = fade_.Process(block, settings.on, following, heard, unheard);
    if (!ran.worked) meters = {};
}

}  // namespace vantik::dsp
