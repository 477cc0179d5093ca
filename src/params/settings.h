/*
 * Groups the values that outlive a preset change into small records, each with defaults and a
 * compile-time table of keys, limits and flags, and gathers these records in one outer record. The
 * outer table points at whole groups and the group tables at single values, so a value is reached
 * in two steps, group first.
 */
#pragma once

#include "params/enums.h"
#include "params/field.h"

namespace vantik {

struct GeneralSettings {
    bool operate = true;  // false is the full bypass
    HistoryUnit history_unit = HistoryUnit::Second;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"operate", &GeneralSettings::operate}.Smooth(),
            Field{"history_unit", &GeneralSettings::history_unit}.Smooth(),
        };
    }
};

struct GainSettings {
    // Both gains are in decibels, so the default of 0 leaves the level unchanged; the limits of
    // -30 and 30 correspond to amplitude factors of about 0.03 and 31.6.
    float in = 0;   // dB
    float out = 0;  // dB

    static constexpr auto Fields() {
        return FieldTable{
            Field{"in", &GainSettings::in}.Range(-30, 30).Smooth(),
            Field{"out", &GainSettings::out}.Range(-30, 30).Smooth(),
        };
    }
};

/// The voice/mono detection.
struct MonoDetectSettings {
    float avgpan_max = 6.3f;  // degrees off centre
    // A whole number from 5 to 30: the default lies near the slow end, and a smaller count lets
    // fewer verdicts cause a switch.
    int count = 27;           // verdicts needed to switch
    // This value and the two thresholds below share the range 0 to 15 and are marked Expert,
    // unlike the rest of the group.
    float panmax = 2;
    float threshold_m = 2.1f;
    float threshold_s = 6;
    bool forcemono = false;  // make the signal mono while mono is detected

    static constexpr auto Fields() {
        return FieldTable{
            Field{"avgpan_max", &MonoDetectSettings::avgpan_max}.Range(0, 15).Smooth(),
            Field{"count", &MonoDetectSettings::count}.Range(5, 30).Smooth(),
            Field{"panmax", &MonoDetectSettings::panmax}.Range(0, 15).Expert(),
            Field{"threshold_m", &MonoDetectSettings::threshold_m}.Range(0, 15).Expert(),
            Field{"threshold_s", &MonoDetectSettings::threshold_s}.Range(0, 15).Expert(),
            Field{"forcemono", &MonoDetectSettings::forcemono}.Smooth(),
        };
    }
};

/// The loudness meters and the loudness limit.
struct R128Settings {
    float longterm_time = 10;  // s
    Bs1770VuType vutype = Bs1770VuType::LongTerm;
    bool on = false;
    bool truepeak_protect = true;
    // Kept apart from `on`, so switching the limit off does not lose the chosen target.
    float target = -14;  // LUFS

    static constexpr auto Fields() {
        return FieldTable{
            Field{"longterm_time", &R128Settings::longterm_time}.Range(4, 120).Smooth(),
            Field{"vutype", &R128Settings::vutype}.Smooth(),
            Field{"on", &R128Settings::on}.Smooth(),
            Field{"truepeak_protect", &R128Settings::truepeak_protect}.Smooth(),
            Field{"target", &R128Settings::target}.Range(-36, 0).Smooth(),
        };
    }
};

/// The diversity delay.
struct DelaySettings {
    bool on = false;
    float delay = 0;  // s

    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &DelaySettings::on}.Smooth(),
            Field{"delay", &DelaySettings::delay}.Range(0, 20).Smooth(),
        };
    }
};

/// The parameters that stay when another preset is loaded.
struct SettingsRecord {
    GeneralSettings general;
    GainSettings gain;
    MonoDetectSettings monodetect;
    R128Settings r128;
    DelaySettings delay;

    // The keys `on` in r128 and delay do not clash, since each belongs to its own group's table.
    // The group entries carry no limits or flags; those stand with the single values.
    static constexpr auto Fields() {
        return FieldTable{
            Field{"general", &SettingsRecord::general},       Field{"gain", &SettingsRecord::gain},
            Field{"monodetect", &SettingsRecord::monodetect}, Field{"r128", &SettingsRecord::r128},
            Field{"delay", &SettingsRecord::delay},
        };
    }
};

}  // namespace vantik
