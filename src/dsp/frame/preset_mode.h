#pragma once

#include "params/preset.h"
#include "params/vu.h"

namespace vantik::dsp {

/// The stages that a preset's mode puts into the chain; all others are always there.
struct StagePresence {
    bool toneFx = false;
    bool wideAgc = false;  ///< in place of the two-band one
    bool bandExpander = false;
    bool bandLookahead = false;
    bool bandLimiter = false;
};

StagePresence PresenceIn(const PresetRecord& preset);

/// Runs `process(meters)` for a stage that the preset's mode or choice may leave out. A stage that is left out still
/// runs, to fade its effect out, but on a copy of its meters: the meter record hides its readings then, and they stay
/// at what they were when it left. A copy costs a few hundred bytes a block.
template <typename Meters>
void MeterWhilePresent(bool present, Meters& meters, auto process) noexcept {
    if (present) {
        process(meters);
    } else {
        Meters hidden = meters;
        process(hidden);
    }
}

/// Clears what a preset's `setup` asks for but its mode does not offer, and tells the clients what it does offer.
void ApplyPresetMode(PresetRecord& preset, SetupVu& vu);

}  // namespace vantik::dsp
