/*
 * Gathers the parameters of all the processing stages in one value that can be copied, compared
 * and walked as JSON. Each stage is a record with defaults and a field table of its own; the table
 * here nests those records under their keys.
 */
#pragma once

#include <type_traits>

#include "params/field.h"
#include "params/preset/agc.h"
#include "params/preset/effects.h"
#include "params/preset/multiband.h"
#include "params/preset/output.h"
#include "params/preset/setup.h"

namespace vantik {

/// Every parameter that a user stores and loads, one object for each stage. A new record is the default preset.
struct PresetRecord {
    SetupPreset setup;
    AgcPreset agc;
    AgcWidePreset agcwide;
    ToneFxPreset tonefx;
    StereoFxPreset stereofx;
    BandExpPreset bandexp;
    BandProcessPreset bandprocess;
    BandLookPreset bandlook;
    BandLimPreset bandlim;
    ParamEqPreset parameq;
    BassClipPreset bassclip;
    LimiterPreset limiter;
    R128Preset r128;

    // A stage without a row here is skipped by the JSON writer and by MakeDifferent. When the
    // target starts as null, the rows also set the order of the members written.
    static constexpr auto Fields() {
        return FieldTable{
            Field{"setup", &PresetRecord::setup},
            Field{"agc", &PresetRecord::agc},
            Field{"agcwide", &PresetRecord::agcwide},
            Field{"tonefx", &PresetRecord::tonefx},
            Field{"stereofx", &PresetRecord::stereofx},
            Field{"bandexp", &PresetRecord::bandexp},
            Field{"bandprocess", &PresetRecord::bandprocess},
            Field{"bandlook", &PresetRecord::bandlook},
            Field{"bandlim", &PresetRecord::bandlim},
            Field{"parameq", &PresetRecord::parameq},
            Field{"bassclip", &PresetRecord::bassclip},
            Field{"limiter", &PresetRecord::limiter},
            Field{"r128", &PresetRecord::r128},
        };
    }
};

// Stops the build when a stage gains a string, a vector or anything else that owns memory.
static_assert(std::is_trivially_copyable_v<PresetRecord>);

/// True when any parameter differs, expert ones included.
bool PresetDiffers(const PresetRecord& a, const PresetRecord& b);

}  // namespace vantik
