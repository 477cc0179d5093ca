/*
 * Declares the parameters of two gain controls from one template, whose band type is an array for
 * the 2-band record and a single float for the wide-band one. The template supplies its field
 * table in three parts, and each derived record joins the parts it needs into its own Fields. The
 * JSON writer walks the result, so the order of the parts is the order of the members in a new
 * object.
 */
#pragma once

#include "params/bands.h"
#include "params/enums.h"
#include "params/field.h"

namespace vantik {

/// What the two AGCs share. `PerBand` holds one value for each band: an array, or a single float.
template <class PerBand>
struct AgcControls {
    bool on = true;
    bool hp_on = true;
    // The default is the upper end of the admitted range, so a request can only lower it.
    float hp_freq = 200;  // Hz
    bool gate_on = true;
    PerBand gate = Each(-70);  // dB
    bool drive_on = true;
    // Empty braces give 0 dB, for a single float as for an array of bands.
    PerBand drive{};                // dB
    PerBand threshold = Each(-55);  // dB
    PerBand postgain = Each(12);    // dB
    PerBand ratio{};                // %
    PerBand attack = Each(1);       // dB/s
    PerBand release = Each(1);      // dB/s
    PerBand sustain{};              // ms
    // The mode and the four values after it are expert fields, apart from the plain attack, which
    // is not.
    AutoAttMode autoatt_mode = AutoAttMode::Gain;
    PerBand autoatt_max = Each(12);
    PerBand autoatt_start{};
    PerBand autoatt_stop = Each(6);
    bool autoatt_sym = false;
    int nbperiod = 1;
    int smooth_agc = 1;                   // periods while the voice smoother is on
    PerBand vantik{};                     // dB
    PerBand avg_speed_gain = Each(1.6f);  // s to come within 1 % of a new level
    PerBand avg_speed_in = Each(1.6f);    // s, likewise
    // Has a range of 0.01 to 1 s, while the two averages above take 0.1 to 300 s.
    PerBand ref_speed_in = Each(0.1f);    // s, likewise
    // The slider ends do not limit attack and release themselves, whose ranges are constants in
    // the table. By default the attack slider spans all of 1 to 32000, but the release slider
    // stops at 15 where the table admits 320.
    float attack_min = 1;                 // dB/s; these four are the ends of the sliders
    float attack_max = 32000;
    float release_min = 1;
    float release_max = 15;
    PerBand voicethres{};    // dB, threshold offset of the voice smoother
    bool peak_mode = false;  // follow peaks, not power

    // Kept apart from the other controls because the 2-band record lists its own switch, without
    // the smooth mark, and puts its crossover frequency right after it.
    static constexpr auto SwitchFields() { return FieldTable{Field{"on", &AgcControls::on}.Smooth()}; }

    static constexpr auto ControlFields() {
        return FieldTable{
            Field{"hp_on", &AgcControls::hp_on}.Expert(),
            Field{"hp_freq", &AgcControls::hp_freq}.Range(10, 200).Expert(),
            Field{"gate_on", &AgcControls::gate_on}.Smooth(),
            Field{"gate", &AgcControls::gate}.Range(-100, -10).Smooth(),
            Field{"drive_on", &AgcControls::drive_on}.Smooth(),
            Field{"drive", &AgcControls::drive}.Range(-30, 30).SmoothWithin(15),
            Field{"threshold", &AgcControls::threshold}.Range(-146, 16).Expert(),
            Field{"postgain", &AgcControls::postgain}.Range(-30, 30).Expert(),
            Field{"ratio", &AgcControls::ratio}.Range(0, 100).Expert(),
            Field{"attack", &AgcControls::attack}.Range(1, 32000).SmoothWithinFactor(4),
            Field{"release", &AgcControls::release}.Range(1, 320).Smooth(),
            Field{"sustain", &AgcControls::sustain}.Range(0, 600).Smooth(),
            Field{"autoatt_mode", &AgcControls::autoatt_mode}.Expert(),
            Field{"autoatt_max", &AgcControls::autoatt_max}.Range(5, 32000).Expert(),
            Field{"autoatt_start", &AgcControls::autoatt_start}.Range(0, 10).Expert(),
            Field{"autoatt_stop", &AgcControls::autoatt_stop}.Range(0, 30).Expert(),
            Field{"autoatt_sym", &AgcControls::autoatt_sym}.Expert(),
            Field{"nbperiod", &AgcControls::nbperiod}.Range(1, 6).Expert(),
            Field{"smooth_agc", &AgcControls::smooth_agc}.Range(1, 6).Expert(),
            Field{"vantik", &AgcControls::vantik}.Range(0, 10).Expert(),
            Field{"avg_speed_gain", &AgcControls::avg_speed_gain}.Range(0.1, 300).Expert(),
            Field{"avg_speed_in", &AgcControls::avg_speed_in}.Range(0.1, 300).Expert(),
            Field{"ref_speed_in", &AgcControls::ref_speed_in}.Range(0.01, 1).Expert(),
        };
    }

    // Comes last in both records; the 2-band one places its fidelity fields before it.
    static constexpr auto ClosingFields() {
        return FieldTable{
            Field{"attack_min", &AgcControls::attack_min}.Range(1, 32000).Expert(),
            Field{"attack_max", &AgcControls::attack_max}.Range(1, 32000).Expert(),
            Field{"release_min", &AgcControls::release_min}.Range(1, 320).Expert(),
            Field{"release_max", &AgcControls::release_max}.Range(1, 320).Expert(),
            Field{"voicethres", &AgcControls::voicethres}.Range(-30, 10).Smooth(),
            Field{"peak_mode", &AgcControls::peak_mode}.Smooth(),
        };
    }
};

/// The 2-band AGC.
struct AgcPreset : AgcControls<PerAgcBand> {
    // The smooth mark holds within a factor of 1.03, a narrow span: from 1530 Hz it reaches about
    // 1485 Hz downwards and 1576 Hz upwards.
    float freq = 1530;  // Hz, between LO and HI
    bool fidelity_on = true;
    float fidelity_speed = 2.4f;     // s
    PerAgcBand fidelity = Each(50);  // %

    // Takes the switch from the base by name instead of through SwitchFields; using both would
    // list the key twice.
    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &AgcPreset::on},
            Field{"freq", &AgcPreset::freq}.Range(20, 22000).SmoothWithinFactor(1.03).TakenAtOnce(),
            ControlFields(),
            Field{"fidelity_on", &AgcPreset::fidelity_on}.Smooth(),
            Field{"fidelity_speed", &AgcPreset::fidelity_speed}.Range(0.1, 60).Expert(),
            Field{"fidelity", &AgcPreset::fidelity}.Range(0, 100).Smooth(),
            ClosingFields(),
        };
    }
};

/// The wide-band AGC.
struct AgcWidePreset : AgcControls<float> {
    // With a float as the band type, a value such as gate is written as one JSON number, where the
    // 2-band record writes an array.
    static constexpr auto Fields() { return FieldTable{SwitchFields(), ControlFields(), ClosingFields()}; }
};

}  // namespace vantik
