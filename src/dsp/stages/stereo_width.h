#pragma once

#include <span>

#include "dsp/filters/peak_hold_meter.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/effects.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Widens the image by raising the side signal, the more so the more the channels differ. What lies in the centre, or
/// in one channel alone, is left as it is.
class CStereoWidth {
public:
    struct Settings {
        bool on = false;
        float width = 0;         ///< the most that is added to the side's gain
        float channelFloor = 1;  ///< a quieter channel counts as this loud
        float lowestRatio = 0;   ///< of the weaker channel to the stronger, below which a sound is in one alone
        float rise = 1;          ///< factor per frame
        float fall = 1;          ///< factor per frame
        Ballistics ballistics;
    };

    struct Meters {
        CLevelMeter<2> addedSide;
    };

    static Settings Prepare(const StereoFxPreset& preset, const StageContext& context);
    static void Report(const Meters& meters, StereoFxVu& vu);

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    float Widen(StereoBlock block, const Settings& settings) noexcept;
    void FollowTargets(std::span<float> targets, const Settings& settings) noexcept;

    float sideGain_ = 1;
};

}  // namespace vantik::dsp
