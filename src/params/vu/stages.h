#pragma once

#include <array>

#include "params/bands.h"
#include "params/field.h"
#include "params/vu/shapes.h"

namespace vantik {

struct InputVu {
    VuPeakHoldStereo vu;
    bool standby = false;  // the input gate is closed
    PeakHoldStereo vuout;  // after the high-pass filter
    float bs_moment = 0;   // LUFS
    float bs_short = 0;    // LUFS
    float bs_long = 0;     // LUFS
    float bs_user = 0;     // LUFS, of the window that the settings choose
    float bs_psr = 0;      // peak to short-term loudness
    float bs_plr = 0;      // peak to long-term loudness

    static constexpr auto Fields() {
        return FieldTable{
            Field{"vu", &InputVu::vu},
            Field{"standby", &InputVu::standby},
            Field{"vuout", &InputVu::vuout},
            Field{"bs_moment", &InputVu::bs_moment}.Expert(),
            Field{"bs_short", &InputVu::bs_short}.Expert(),
            Field{"bs_long", &InputVu::bs_long},
            Field{"bs_user", &InputVu::bs_user},
            Field{"bs_psr", &InputVu::bs_psr}.Expert(),
            Field{"bs_plr", &InputVu::bs_plr}.Expert(),
        };
    }
};

using AgcRateLimitsVu = RateLimitsVu<1, 32000, 1, 320>;

struct AgcVu : AgcRateLimitsVu {
    AgcPeakHold in;
    std::array<bool, kAgcBands> gated{};
    AgcStereoPeakHold fidel;
    AgcStereoPeakHold mes_in;
    AgcPeakHold in_avg;
    AgcPeakHold gain;
    AgcPeakHold out;
    AgcPeakHold gain_avg;
    AgcStereoPeakHold attack_vu;  // dB/s
    bool vu_on = false;           // the stage is running
    float vu_freq = 0;            // Hz, the crossover

    static constexpr auto Fields() {
        return FieldTable{
            Field{"in", &AgcVu::in},
            Field{"gated", &AgcVu::gated},
            Field{"fidel", &AgcVu::fidel}.Expert(),
            Field{"mes_in", &AgcVu::mes_in}.Expert(),
            Field{"in_avg", &AgcVu::in_avg}.Expert(),
            Field{"gain", &AgcVu::gain},
            Field{"out", &AgcVu::out},
            Field{"gain_avg", &AgcVu::gain_avg}.Expert(),
            Field{"attack_vu", &AgcVu::attack_vu}.Expert(),
            RateLimitsVu::Fields(),
            Field{"vu_on", &AgcVu::vu_on},
            Field{"vu_freq", &AgcVu::vu_freq},
        };
    }
};

struct AgcWideVu : AgcRateLimitsVu {
    PeakHold in;
    bool gated = false;
    PeakHoldStereo mes_in;
    PeakHold in_avg;
    PeakHold gain;
    PeakHold out;
    PeakHold gain_avg;
    PeakHoldStereo attack_vu;  // dB/s
    bool vu_on = false;        // the stage is running

    static constexpr auto Fields() {
        return FieldTable{
            Field{"in", &AgcWideVu::in},
            Field{"gated", &AgcWideVu::gated},
            Field{"mes_in", &AgcWideVu::mes_in}.Expert(),
            Field{"in_avg", &AgcWideVu::in_avg}.Expert(),
            Field{"gain", &AgcWideVu::gain},
            Field{"out", &AgcWideVu::out},
            Field{"gain_avg", &AgcWideVu::gain_avg}.Expert(),
            Field{"attack_vu", &AgcWideVu::attack_vu}.Expert(),
            RateLimitsVu::Fields(),
            Field{"vu_on", &AgcWideVu::vu_on},
        };
    }
};

struct ToneFxVu {
    float bass_vu = 0;              // dB
    float bass_gain_max_vu = 0;     // dB, end of the slider
    float treble_value_max_vu = 0;  // dB, end of the slider

    static constexpr auto Fields() {
        return FieldTable{
            Field{"bass_vu", &ToneFxVu::bass_vu},
            Field{"bass_gain_max_vu", &ToneFxVu::bass_gain_max_vu},
            Field{"treble_value_max_vu", &ToneFxVu::treble_value_max_vu},
        };
    }
};

struct StereoFxVu {
    PeakPercent enh_vu;
    BandPeakPercent lim_bdvu;
    PeakPercent lim_vu;
    BandPeakPercent clean_bdvu;
    PeakPercent clean_vu;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"enh_vu", &StereoFxVu::enh_vu},
            Field{"lim_bdvu", &StereoFxVu::lim_bdvu},
            Field{"lim_vu", &StereoFxVu::lim_vu},
            Field{"clean_bdvu", &StereoFxVu::clean_bdvu}.Expert(),
            Field{"clean_vu", &StereoFxVu::clean_vu}.Expert(),
        };
    }
};

struct BandExpVu {
    BandPeakHold down;
    BandPeakHold up;
    BandPeakHold mes_in;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"down", &BandExpVu::down},
            Field{"up", &BandExpVu::up},
            Field{"mes_in", &BandExpVu::mes_in}.Expert(),
        };
    }
};

struct BandProcessVu : RateLimitsVu<5, 5000, 1, 400> {
    BandPeakHold splitin;
    BandStereoPeakHold fidel;
    BandPeakHold splitout;
    std::array<bool, kProcessBands> gated{};
    BandPeakHold in;
    BandPeakHold gain_avg;
    BandPeakHold gain;
    bool vu_on = false;                   // the stage is running
    Crossovers<kProcessBands> vu_freq{};  // Hz

    static constexpr auto Fields() {
        return FieldTable{
            Field{"splitin", &BandProcessVu::splitin},
            Field{"fidel", &BandProcessVu::fidel}.Expert(),
            Field{"splitout", &BandProcessVu::splitout},
            Field{"gated", &BandProcessVu::gated},
            Field{"in", &BandProcessVu::in},
            Field{"gain_avg", &BandProcessVu::gain_avg}.Expert(),
            Field{"gain", &BandProcessVu::gain},
            RateLimitsVu::Fields(),
            Field{"vu_on", &BandProcessVu::vu_on},
            Field{"vu_freq", &BandProcessVu::vu_freq},
        };
    }
};

struct BandLookVu : RateLimitsVu<1, 32000, 1, 32000> {
    BandPeakHold gain;
    BandStereoPeakHold fidel;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"gain", &BandLookVu::gain},
            Field{"fidel", &BandLookVu::fidel}.Expert(),
            RateLimitsVu::Fields(),
        };
    }
};

struct BandLimVu {
    BandLimPeakHold splitin;
    BandLimPeakHold splitout;
    BandLimPeakHold in;
    BandLimStereoPeakHold fidel;
    BandLimPeakHold gain;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"splitin", &BandLimVu::splitin}, Field{"splitout", &BandLimVu::splitout},
            Field{"in", &BandLimVu::in}.Expert(),  Field{"fidel", &BandLimVu::fidel}.Expert(),
            Field{"gain", &BandLimVu::gain},
        };
    }
};

struct BassClipVu {
    PeakHold gain;

    static constexpr auto Fields() { return FieldTable{Field{"gain", &BassClipVu::gain}}; }
};

struct LimiterVu {
    PeakHold gain;
    PeakHold lkatt;
    PeakHold post;
    PeakHold over;
    bool show_lk = false;  // the look-ahead controls are offered

    static constexpr auto Fields() {
        return FieldTable{
            Field{"gain", &LimiterVu::gain},          Field{"lkatt", &LimiterVu::lkatt}.Expert(),
            Field{"post", &LimiterVu::post}.Expert(), Field{"over", &LimiterVu::over}.Expert(),
            Field{"show_lk", &LimiterVu::show_lk},
        };
    }
};

struct OutputVu {
    VuPeakHoldStereo vu;

    static constexpr auto Fields() { return FieldTable{Field{"vu", &OutputVu::vu}}; }
};

/// The loudness control. Each `_pk` is the true peak, in dBTP, of the window of the same name.
struct R128Vu {
    bool vu_on = false;   // the control is active
    float vu_target = 0;  // LUFS, the target in force
    float bs_moment = 0;  // LUFS
    float bs_short = 0;   // LUFS
    float bs_long = 0;    // LUFS
    float bs_user = 0;    // LUFS, of the window that the settings choose
    float gain = 0;       // dB
    float bs_psr = 0;     // peak to short-term loudness
    float bs_plr = 0;     // peak to long-term loudness
    float bs_moment_pk = 0;
    float bs_short_pk = 0;
    float bs_long_pk = 0;
    float bs_user_pk = 0;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"vu_on", &R128Vu::vu_on},
            Field{"vu_target", &R128Vu::vu_target},
            Field{"bs_moment", &R128Vu::bs_moment}.Expert(),
            Field{"bs_short", &R128Vu::bs_short}.Expert(),
            Field{"bs_long", &R128Vu::bs_long},
            Field{"bs_user", &R128Vu::bs_user},
            Field{"gain", &R128Vu::gain},
            Field{"bs_psr", &R128Vu::bs_psr}.Expert(),
            Field{"bs_plr", &R128Vu::bs_plr}.Expert(),
            Field{"bs_moment_pk", &R128Vu::bs_moment_pk}.Expert(),
            Field{"bs_short_pk", &R128Vu::bs_short_pk}.Expert(),
            Field{"bs_long_pk", &R128Vu::bs_long_pk}.Expert(),
            Field{"bs_user_pk", &R128Vu::bs_user_pk},
        };
    }
};

}  // namespace vantik
