#pragma once

#include "dsp/stages/bypass_crossfade.h"
#include "dsp/stages/stage_context.h"
#include "params/settings.h"
#include "params/vu.h"

namespace vantik::dsp {

/// Tells a mono programme, usually a voice, from a stereo one, and can fold it to true mono.
///
/// Each frame has a direction: 0 for equal channels, a quarter turn for opposite ones. The directions of a mono
/// programme keep close to one line. Every 20 ms their spread casts a vote, and enough votes change the verdict.
class CMonoDetect {
public:
    /// Angles are in radians.
    struct Settings {
        float centreRange = 0;  ///< directions within it feed the estimate of the centre
        float maxOffset = 0;
        float monoSpread = 0;
        float stereoSpread = 0;
        int votesToSwitch = 1;
        bool forceMono = false;
        float levelSmoothing = 0;  ///< per block
    };

    /// Where the programme lies in the stereo image, in radians.
    struct Image {
        float centre = 0;
        float offset = 0;  ///< of the frames from the centre
        float spread = 0;  ///< of the frames around centre + offset
    };

    struct Meters {
        Image image;
        int votes = 0;  ///< positive for mono
        bool mono = false;
    };

    static Settings Prepare(const MonoDetectSettings& detection, const StageContext& context);
    static void Report(const Meters& meters, const Settings& settings, MonoDetectVu& vu);

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    bool IsVoteDue(std::size_t frames) noexcept;
    void FoldToMono(StereoBlock block, bool wanted) noexcept;

    float level_ = 0;  ///< the peak level, smoothed over minutes
    std::size_t framesSinceVote_ = 0;
    CBypassCrossfade crossfade_;
};

}  // namespace vantik::dsp
