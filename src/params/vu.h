#pragma once

#include <type_traits>

#include "params/field.h"
#include "params/vu/stages.h"

namespace vantik {

/// The stages (`has_`) and panels (`show_`) that the preset's mode offers.
struct SetupVu {
    bool has_tonefx = false;
    bool has_bandexp = false;
    bool has_bandlook = false;
    bool has_bandlim = false;
    bool has_bassclip = false;
    bool show_stereolink = false;
    bool show_2bagc = false;
    bool show_agcwide = false;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"has_tonefx", &SetupVu::has_tonefx},     Field{"has_bandexp", &SetupVu::has_bandexp},
            Field{"has_bandlook", &SetupVu::has_bandlook}, Field{"has_bandlim", &SetupVu::has_bandlim},
            Field{"has_bassclip", &SetupVu::has_bassclip}, Field{"show_stereolink", &SetupVu::show_stereolink},
            Field{"show_2bagc", &SetupVu::show_2bagc},     Field{"show_agcwide", &SetupVu::show_agcwide},
        };
    }
};

struct MonoDetectVu {
    bool active = false;  // mono is detected
    float avgpan = 0;     // degrees
    int vucount = 0;      // % of the count that switches
    float pan = 0;        // degrees
    float dev = 0;        // degrees

    static constexpr auto Fields() {
        return FieldTable{
            Field{"active", &MonoDetectVu::active},    Field{"avgpan", &MonoDetectVu::avgpan},
            Field{"vucount", &MonoDetectVu::vucount},  Field{"pan", &MonoDetectVu::pan}.Expert(),
            Field{"dev", &MonoDetectVu::dev}.Expert(),
        };
    }
};

struct DelayVu {
    bool show = false;  // the diversity delay is offered

    static constexpr auto Fields() { return FieldTable{Field{"show", &DelayVu::show}}; }
};

struct SettingsVu {
    MonoDetectVu monodetect;
    DelayVu delay;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"monodetect", &SettingsVu::monodetect},
            Field{"delay", &SettingsVu::delay},
        };
    }
};

/// Every meter that a client shows. The stage chain fills it; clients only read it.
struct VuRecord {
    SetupVu setup;
    InputVu in;
    AgcVu agc;
    AgcWideVu agcwide;
    ToneFxVu tonefx;
    StereoFxVu stereofx;
    BandExpVu bandexp;
    BandProcessVu bandprocess;
    BandLookVu bandlook;
    BandLimVu bandlim;
    BassClipVu bassclip;
    LimiterVu limiter;
    OutputVu out;
    R128Vu r128;
    SettingsVu settings;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"setup", &VuRecord::setup},       Field{"in", &VuRecord::in},
            Field{"agc", &VuRecord::agc},           Field{"agcwide", &VuRecord::agcwide},
            Field{"tonefx", &VuRecord::tonefx},     Field{"stereofx", &VuRecord::stereofx},
            Field{"bandexp", &VuRecord::bandexp},   Field{"bandprocess", &VuRecord::bandprocess},
            Field{"bandlook", &VuRecord::bandlook}, Field{"bandlim", &VuRecord::bandlim},
            Field{"bassclip", &VuRecord::bassclip}, Field{"limiter", &VuRecord::limiter},
            Field{"out", &VuRecord::out},           Field{"r128", &VuRecord::r128},
            Field{"settings", &VuRecord::settings},
        };
    }
};

static_assert(std::is_trivially_copyable_v<VuRecord>);

}  // namespace vantik
