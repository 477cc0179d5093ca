#pragma once

#include <array>

#include "params/enums.h"
#include "params/field.h"

namespace vantik {

/// The clipper of the low band.
struct BassClipPreset {
    bool on = true;
    float freq = 190;      // Hz
    float drive = 0;       // dB, added to base_drive
    float base_drive = 0;  // dB
    float threshold = -3;  // dB, added to base_thres
    float base_thres = 0;  // dB
    float postgain = 0;    // dB

    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &BassClipPreset::on}.Smooth(),
            Field{"freq", &BassClipPreset::freq}.Range(20, 22000).Expert(),
            Field{"drive", &BassClipPreset::drive}.Range(-10, 10).Smooth(),
            Field{"base_drive", &BassClipPreset::base_drive}.Range(-50, 10).Expert(),
            Field{"threshold", &BassClipPreset::threshold}.Range(-8, 8).Smooth(),
            Field{"base_thres", &BassClipPreset::base_thres}.Range(-20, 20).Expert(),
            Field{"postgain", &BassClipPreset::postgain}.Range(-30, 30).Expert(),
        };
    }
};

/// The final limiter, which always runs, and its post stage (`post_`).
struct LimiterPreset {
    bool lookahead_on = true;  // threshold and over-drive act only in this mode
    bool drive_on = true;
    float drive = 0;       // dB, added to base_drive
    float base_drive = 0;  // dB
    float threshold = 0;   // dB, added to base_thres
    float base_thres = 0;  // dB
    float latency = 2;     // ms
    float attack = 50;     // dB/s; 32000 is immediate
    LimRelease release = LimRelease::Slow;
    bool overdrive_on = true;
    float overdrive = 0;                      // dB
    float factor = 4;                         // shape of the gain ramp
    std::array<float, 5> rel_tab = Each(50);  // dB/s for each value of release
    bool driveless_on = false;
    float driveless = 0;  // dB, drive reduction of the voice smoother
    bool post_on = true;
    float post_thres = 0;  // dB
    LimHilbertFilter post_filter = LimHilbertFilter::Taps1001;
    HilbertWindow post_window = HilbertWindow::Sinc;
    float post_param_s = 2;  // of the sinc window
    float post_param_k = 6;  // of the Kaiser window
    bool clip_on = true;     // the clippers act only without the post stage
    bool cliplow_on = true;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"lookahead_on", &LimiterPreset::lookahead_on}.Expert(),
            Field{"drive_on", &LimiterPreset::drive_on}.Smooth(),
            Field{"drive", &LimiterPreset::drive}.Range(-20, 20).SmoothWithin(3),
            Field{"base_drive", &LimiterPreset::base_drive}.Range(-20, 20).Expert(),
            Field{"threshold", &LimiterPreset::threshold}.Range(-20, 20).Smooth(),
            Field{"base_thres", &LimiterPreset::base_thres}.Range(-20, 20).Expert(),
            Field{"latency", &LimiterPreset::latency}.Range(0.5, 10),
            Field{"attack", &LimiterPreset::attack}.Range(1, 32000).Expert(),
            Field{"release", &LimiterPreset::release}.Smooth(),
            Field{"overdrive_on", &LimiterPreset::overdrive_on}.Smooth(),
            Field{"overdrive", &LimiterPreset::overdrive}.Range(0, 4).Smooth(),
            Field{"factor", &LimiterPreset::factor}.Range(1, 8).Expert(),
            Field{"rel_tab", &LimiterPreset::rel_tab}.Range(1, 32000).Expert(),
            Field{"driveless_on", &LimiterPreset::driveless_on}.Smooth(),
            Field{"driveless", &LimiterPreset::driveless}.Range(-4, 0).Smooth(),
            Field{"post_on", &LimiterPreset::post_on}.Expert(),
            Field{"post_thres", &LimiterPreset::post_thres}.Range(-30, 30).Expert(),
            Field{"post_filter", &LimiterPreset::post_filter}.Expert(),
            Field{"post_window", &LimiterPreset::post_window}.Expert(),
            Field{"post_param_s", &LimiterPreset::post_param_s}.Range(0.1, 20).Expert(),
            Field{"post_param_k", &LimiterPreset::post_param_k}.Range(0.1, 10).Expert(),
            Field{"clip_on", &LimiterPreset::clip_on}.Expert(),
            Field{"cliplow_on", &LimiterPreset::cliplow_on}.Expert(),
        };
    }
};

/// The preset's own loudness target.
struct R128Preset {
    bool on = false;
    float target = -14;    // LUFS
    float attack = 0.7f;   // dB/s
    float release = 0.4f;  // dB/s

    static constexpr auto Fields() {
        return FieldTable{
            Field{"on", &R128Preset::on}.Smooth(),
            Field{"target", &R128Preset::target}.Range(-36, 0).Smooth(),
            Field{"attack", &R128Preset::attack}.Range(0.01, 10).Expert(),
            Field{"release", &R128Preset::release}.Range(0.01, 10).Expert(),
        };
    }
};

}  // namespace vantik
