#pragma once

#include "params/preset.h"

namespace vantik {

/// What the preset manager needs of the owner of the model: a way to the audio chain.
class CPresetHost {
public:
    /// Makes the values the model's live preset and hands them to the chain.
    virtual void SetPreset(const PresetRecord& preset) = 0;

    /// Has the chain take the model's settings and preset at once. Called only before audio runs.
    virtual void UpdateSettings() = 0;

    /// Has the chain take them at its next opportunity.
    virtual void UpdateSettingsDeferred() = 0;

protected:
    ~CPresetHost() = default;
};

}  // namespace vantik
