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

/// Clears what a preset's `setup` asks for but its mode does not offer, and tells the clients what it does offer.
void ApplyPresetMode(PresetRecord& preset, SetupVu& vu);

}  // namespace vantik::dsp
