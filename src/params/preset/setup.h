/*
 * Holds one preset's chain switches and surface controls as plain values with defaults, beside a
 * compile-time table that gives each of them a text key, limits and flags. The values belong to an
 * instance, whereas the table refers to them through member pointers, so one table serves every
 * instance and generic code can visit the members without naming them.
 */
#pragma once

#include "params/enums.h"
#include "params/field.h"

namespace vantik {

/// The switches that concern the whole chain, and the controls that the control surface shows for this preset.
struct SetupPreset {
    bool gate_on = true;
    // The table's range is -100 to 0, so the default leaves 20 dB below it and 80 dB above.
    float gate = -80;  // dB
    // Its table entry carries no flag, and the same goes for agc_matricing, band_matricing and
    // agc_usewide; the other switches are marked Smooth.
    bool hp_on = true;
    // Smoothness is bounded here by a ratio instead of being unconditional: a factor of 1.1 from
    // 30 Hz reaches 33 Hz upwards and about 27.3 Hz downwards.
    float hp_freq = 30;  // Hz
    bool stereo_link = true;
    bool agc_matricing = true;
    bool band_matricing = true;
    bool agc_usewide = false;  // run the wide-band AGC in place of the 2-band one
    float changespeed = 1;     // s, of the voice smoother
    bool smoothagc_on = false;
    bool smoothband_on = false;
    // Being an enum, it has no Range, and it is the one entry of this table marked Expert.
    PresetMode preset_mode = PresetMode::Vexmor;
    bool display_agc = true;
    bool display_tonefx = true;
    bool display_stereofx = true;
    bool display_bandexp = false;
    bool display_bandprocess = true;
    bool display_bandlook = false;
    bool display_bandlim = true;
    bool display_bassclip = false;
    bool display_agcattack = true;
    bool display_bassfx = true;
    bool display_treblefx = true;
    bool display_bandvantik = true;
    bool display_bandattack = true;
    bool display_bandratio = true;
    bool display_bandsustain = true;
    bool display_bandthickness = true;
    bool display_bandmatricing = true;

    // Nothing in this struct ties the list to the members: a new member compiles without an entry,
    // but is then absent from the table. A key is separate text, so renaming a member leaves its
    // key as it was.
    static constexpr auto Fields() {
        return FieldTable{
            Field{"gate_on", &SetupPreset::gate_on}.Smooth(),
            Field{"gate", &SetupPreset::gate}.Range(-100, 0).Smooth(),
            Field{"hp_on", &SetupPreset::hp_on},
            Field{"hp_freq", &SetupPreset::hp_freq}.Range(10, 200).SmoothWithinFactor(1.1),
            Field{"stereo_link", &SetupPreset::stereo_link}.Smooth(),
            Field{"agc_matricing", &SetupPreset::agc_matricing},
            Field{"band_matricing", &SetupPreset::band_matricing},
            Field{"agc_usewide", &SetupPreset::agc_usewide},
            Field{"changespeed", &SetupPreset::changespeed}.Range(0.1, 4).Smooth(),
            Field{"smoothagc_on", &SetupPreset::smoothagc_on}.Smooth(),
            Field{"smoothband_on", &SetupPreset::smoothband_on}.Smooth(),
            Field{"preset_mode", &SetupPreset::preset_mode}.Expert(),
            Field{"display_agc", &SetupPreset::display_agc}.Smooth(),
            Field{"display_tonefx", &SetupPreset::display_tonefx}.Smooth(),
            Field{"display_stereofx", &SetupPreset::display_stereofx}.Smooth(),
            Field{"display_bandexp", &SetupPreset::display_bandexp}.Smooth(),
            Field{"display_bandprocess", &SetupPreset::display_bandprocess}.Smooth(),
            Field{"display_bandlook", &SetupPreset::display_bandlook}.Smooth(),
            Field{"display_bandlim", &SetupPreset::display_bandlim}.Smooth(),
            Field{"display_bassclip", &SetupPreset::display_bassclip}.Smooth(),
            Field{"display_agcattack", &SetupPreset::display_agcattack}.Smooth(),
            Field{"display_bassfx", &SetupPreset::display_bassfx}.Smooth(),
            Field{"display_treblefx", &SetupPreset::display_treblefx}.Smooth(),
            Field{"display_bandvantik", &SetupPreset::display_bandvantik}.Smooth(),
            Field{"display_bandattack", &SetupPreset::display_bandattack}.Smooth(),
            Field{"display_bandratio", &SetupPreset::display_bandratio}.Smooth(),
            Field{"display_bandsustain", &SetupPreset::display_bandsustain}.Smooth(),
            Field{"display_bandthickness", &SetupPreset::display_bandthickness}.Smooth(),
            Field{"display_bandmatricing", &SetupPreset::display_bandmatricing}.Smooth(),
        };
    }
};

}  // namespace vantik
