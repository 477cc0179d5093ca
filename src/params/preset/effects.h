#pragma once

#include <array>

#include "params/bands.h"
#include "params/field.h"

namespace vantik {

/// The 4-band parametric equaliser.
struct ParamEqPreset {
    bool on = true;
    std::array<bool, kEqBands> eq_on = Each(true);
    PerEqBand eq_freq = Each(60);  // Hz
    PerEqBand eq_Q = Each(1);
    PerEqBand eq_gain{};  // dB

    static constexpr auto Fields() {
        return FieldTable{
            // Switched through the crossfade: a raised bell switched in or out at once would move the level
            // faster than the final limiter can follow, and a flat equaliser switched sounds the same either way.
            Field{"on", &ParamEqPreset::on},
            Field{"eq_on", &ParamEqPreset::eq_on},
            Field{"eq_freq", &ParamEqPreset::eq_freq}.Range(20, 22000).SmoothWithinFactor(1.1),
            Field{"eq_Q", &ParamEqPreset::eq_Q}.Range(0.01, 60).SmoothWithinFactor(1.1),
            Field{"eq_gain", &ParamEqPreset::eq_gain}.Range(-12, 12).SmoothWithin(6),
        };
    }
};

/// The tone effects: an equaliser of their own, then the bass and treble enhancers.
struct ToneFxPreset : ParamEqPreset {
    bool bass_on = true;
    float bass_gain = 4;       // dB
    float bass_gain_max = 20;  // dB, end of the slider
    float bass_freq = 90;      // Hz
    bool bass_fix_mode = true;
    float bass_efficiency = 21;
    float bass_threshold = -24;  // dB
    float bass_attack = 100;     // dB/s
    float bass_release = 6;      // dB/s
    bool treble_on = true;
    float treble_value = 4;       // dB
    float treble_value_max = 20;  // dB, end of the slider
    float treble_range = 14;

    static constexpr auto Fields() {
        return FieldTable{
            ParamEqPreset::Fields(),
            Field{"bass_on", &ToneFxPreset::bass_on},
            Field{"bass_gain", &ToneFxPreset::bass_gain}.Range(0, 20).Smooth(),
            Field{"bass_gain_max", &ToneFxPreset::bass_gain_max}.Range(0, 20).Expert(),
            Field{"bass_freq", &ToneFxPreset::bass_freq}.Range(20, 20000).Expert(),
            Field{"bass_fix_mode", &ToneFxPreset::bass_fix_mode}.Expert(),
            Field{"bass_efficiency", &ToneFxPreset::bass_efficiency}.Range(0, 100).Expert(),
            Field{"bass_threshold", &ToneFxPreset::bass_threshold}.Range(-30, 30).Expert(),
            Field{"bass_attack", &ToneFxPreset::bass_attack}.Range(0.1, 320).Expert(),
            Field{"bass_release", &ToneFxPreset::bass_release}.Range(0.1, 320).Expert(),
            Field{"treble_on", &ToneFxPreset::treble_on},
            Field{"treble_value", &ToneFxPreset::treble_value}.Range(0, 20).Smooth(),
            Field{"treble_value_max", &ToneFxPreset::treble_value_max}.Range(0, 20).Expert(),
            Field{"treble_range", &ToneFxPreset::treble_range}.Range(0, 100).Expert(),
        };
    }
};

/// The width enhancer (`enh_`), and the stereo limiter (`lim_`) and cleaner (`clean_`) of each of the six bands.
struct StereoFxPreset {
    bool on = true;
    bool enh_on = true;
    float enh_width = 0;  // %
    float enh_attack = 1;
    float enh_release = 1;
    float enh_threshold = -60;  // dB
    float enh_thresLR = -40;    // dB
    bool lim_on = true;
    PerProcessBand lim_threshold = Each(50);  // %
    PerProcessBand lim_attack = Each(3000);   // dB/s
    PerProcessBand lim_release = Each(50);    // dB/s
    bool clean_on = true;
    PerProcessBand clean_threshold = Each(50);  // %
    PerProcessBand clean_release = Each(50);    // dB/s

    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &StereoFxPreset::on},
            Field{"enh_on", &StereoFxPreset::enh_on},
            Field{"enh_width", &StereoFxPreset::enh_width}.Range(0, 100).Smooth(),
            Field{"enh_attack", &StereoFxPreset::enh_attack}.Range(0, 100).Expert(),
            Field{"enh_release", &StereoFxPreset::enh_release}.Range(0, 100).Expert(),
            Field{"enh_threshold", &StereoFxPreset::enh_threshold}.Range(-100, 0).Expert(),
            Field{"enh_thresLR", &StereoFxPreset::enh_thresLR}.Range(-100, 0).Expert(),
            Field{"lim_on", &StereoFxPreset::lim_on},
            Field{"lim_threshold", &StereoFxPreset::lim_threshold}.Range(0, 100).SmoothWithin(25),
            Field{"lim_attack", &StereoFxPreset::lim_attack}.Range(1, 32000).Expert(),
            Field{"lim_release", &StereoFxPreset::lim_release}.Range(1, 320).Expert(),
            Field{"clean_on", &StereoFxPreset::clean_on}.Expert(),
            Field{"clean_threshold", &StereoFxPreset::clean_threshold}.Range(0, 100).Expert(),
            Field{"clean_release", &StereoFxPreset::clean_release}.Range(0, 320).Expert(),
        };
    }
};

}  // namespace vantik
