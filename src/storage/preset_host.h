#pragma once

#include "params/preset.h"

namespace vantik {

/// What the preset manager needs of the owner of the model: a way to the audio chain.
class CPresetHost {
public:
    /// Makes the values, fitted to their mode, the model's live preset and hands them to the chain.
    virtual void SetPreset(const PresetRecord& preset) = 0;

    /// The values without the switches that their mode does not offer. Stored values are compared with the live ones
    /// in this form, or a preset that nobody has touched would count as edited.
    virtual PresetRecord FittedToMode(PresetRecord preset) const = 0;

    /// Hands the model's settings and preset to the chain, for its next chunk.
    virtual void UpdateSettings() = 0;

    /// Has the state saved a while from now, as after a change: the storage has lost what it held, or a save must be
    /// tried again. Does nothing while the update thread does not run.
    virtual void RequestSave() = 0;

protected:
    ~CPresetHost() = default;
};

}  // namespace vantik
