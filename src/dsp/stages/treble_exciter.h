#pragma once

#include "dsp/filters/delay_line.h"
#include "params/preset/effects.h"

namespace vantik::dsp {

/// Brightens the sound: a difference filter picks out the treble, a sine folds it, and the result joins the signal.
/// A new amount glides in over at most 20 ms, where a step would click.
class CTrebleExciter {
public:
    struct Settings {
        bool on = false;
        float amount = 0;
        float shape = 0;  ///< the filter is drive (1 - z^-2)(z^-1 - shape)
        float drive = 0;
    };

    static Settings Prepare(const ToneFxPreset& preset);

    void Process(StereoBlock block, const Settings& settings) noexcept;

private:
    static constexpr std::size_t kPastFrames = 3;

    CDelayLine<2> input_{kPastFrames};
    float amount_ = -1;  ///< the amount heard, which glides to a new one; negative before the first block
};

}  // namespace vantik::dsp
