/*
 * Works out which optional stages a preset runs with, and trims the preset's flags to match.
 * PresenceIn only reads the preset; ApplyPresetMode builds on its result, so the flags clear by
 * the same rule that the processing path is prepared with.
 */
#include "dsp/frame/preset_mode.h"

namespace vantik::dsp {

StagePresence PresenceIn(const PresetRecord& preset) {
    const PresetMode mode = preset.setup.preset_mode;
    const bool limitsSixBands = mode == PresetMode::Tz2 || mode == PresetMode::Tz3;
    // Tz3 has the tone effects whatever post_on says; in other modes they give way to it.
    return {.toneFx = mode == PresetMode::Tz3 || !preset.limiter.post_on,
            .wideAgc = preset.setup.agc_usewide,
            .bandExpander = limitsSixBands,
            .bandLookahead = limitsSixBands,
            .bandLimiter = !limitsSixBands};
}

void ApplyPresetMode(PresetRecord& preset, SetupVu& vu) {
    const StagePresence present = PresenceIn(preset);
    SetupPreset& setup = preset.setup;

    // Masking can only clear a flag: a display that the preset turned off stays off.
    setup.display_tonefx &= present.toneFx;
    setup.display_bandexp &= present.bandExpander;
    setup.display_bandlook &= present.bandLookahead;
    setup.display_bandlim &= present.bandLimiter;

    // The look-ahead limiter works on left and right.
    setup.display_bandmatricing = !(present.bandLookahead && preset.bandlook.on);
    setup.band_matricing &= setup.display_bandmatricing;

    if (setup.preset_mode == PresetMode::Vexmor) {
        setup.display_bandsustain = false;
        setup.display_bandthickness = false;
    }

    // At most one AGC display shows, and neither where display_agc is off.
    vu = {.has_tonefx = true,
          .has_bandexp = present.bandExpander,
          .has_bandlook = present.bandLookahead,
          .has_bandlim = present.bandLimiter,
          .has_bassclip = true,
          .show_stereolink = true,
          .show_2bagc = setup.display_agc && !present.wideAgc,
          .show_agcwide = setup.display_agc && present.wideAgc};
}

}  // namespace vantik::dsp
