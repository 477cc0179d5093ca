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
    const bool ran = fade_.Process(block, settings.on, [&](StereoBlock wet) {
        if (settings.equaliserFirst) {
            equaliser_.Process(wet, settings.equaliser);
        }
        treble_.Process(wet, settings.treble);
        bass_.Process(wet, settings.bass, meters);
        if (!settings.equaliserFirst) {
            equaliser_.Process(wet, settings.equaliser);
        }
    });
    if (!ran) meters = {};
}

}  // namespace vantik::dsp
