#pragma once

#include "dsp/filters/block.h"
#include "params/preset/setup.h"

// Every stage has the same shape:
//
//   Settings    what the audio thread needs to know, as plain values that `Prepare` works out on the control thread
//   Meters      what it measures, as plain values; `Report` turns a copy of them into the model's readings
//   Process     one block, in place, on the audio thread: it never allocates, waits or throws
//   GetLatency  the stage's nominal delay in frames at the chain's rate, if it has any
namespace vantik::dsp {

/// What `Prepare` needs to know besides the stage's own part of the preset.
struct StageContext {
    SetupPreset setup;
    BlockTiming timing;
    bool processing = true;  ///< false while the chain rests in full bypass and is asked to stay there
};

/// A stage that the preset's mode or choice leaves out is prepared as it is for the full bypass: switched off, so
/// that it fades out.
inline StageContext OnlyIf(bool present, StageContext context) {
    context.processing &= present;
    return context;
}

/// Writes the ends of a stage's attack and release sliders into its meter record.
void ReportRateLimits(const auto& preset, auto& vu) noexcept {
    vu.attack_min_vu = preset.attack_min;
    vu.attack_max_vu = preset.attack_max;
    vu.release_min_vu = preset.release_min;
    vu.release_max_vu = preset.release_max;
}

}  // namespace vantik::dsp
