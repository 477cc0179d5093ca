#pragma once

#include <array>
#include <optional>
#include <vector>

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/hilbert.h"
#include "dsp/filters/offset_glide.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/resampler.h"
#include "dsp/stages/lookahead_core.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/output.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// The last dynamics stage. It drives the signal into a look-ahead limiter, and catches what that lets through either
/// by its envelope (the post stage) or with a clipper at twice the rate.
class CFinalLimiter {
    /// Two lanes fill no register, so the core limits the signal twice over, which is faster.
    using Core = CLookaheadCore<4>;

    /// The delay of the post stage for each value of `LimHilbertFilter`.
    static constexpr std::array<std::size_t, 8> kPostDelayFrames{126, 188, 250, 374, 500, 1000, 2000, 4000};

public:
    struct Lookahead {
        bool on = false;
        Core::Settings core;
        float outputGain = 1;  ///< back to the threshold, plus the over-drive
    };

    struct Post {
        bool on = false;
        float inputGain = 1;  ///< brings the threshold to full scale
        float outputGain = 1;
        std::size_t filter = 0;

        /// Held by value, so that the audio thread never reads taps that the control thread could replace or free.
        std::array<float, HilbertTapCount(kPostDelayFrames.back())> taps{};
    };

    struct Settings {
        float drive = 1;
        /// The most the drive may rise in one frame: no faster than the look-ahead's gain can fall to meet it.
        float driveRisePerFrame = 1;
        float belowThreshold = 1;  ///< brings the threshold to full scale; the look-ahead's output gain takes it back
        COffsetGlide<2>::Settings driveLess;
        Lookahead lookahead;
        Post post;
        bool clip = false;
        bool clipAfterDecimation = false;
        Ballistics ballistics;
    };

    struct Meters {
        bool lookaheadRuns = false;  ///< while it does not, its meter rests with its gain and is not shown
        CGainMeter<2> lookahead;
        std::array<CGainMeter<2>, kPostDelayFrames.size()> post;  ///< one for each filter, like the histories
        CGainMeter<2> clip;
    };

    /// What the rest of the chain says in this block.
    struct Inputs {
        bool processing = true;  ///< false while the chain rests in full bypass
        bool voice = false;      ///< the mono detector's decision
        float loudnessGain = 1;  ///< the loudness control's gain, from the block before
        /// How many times as loud a stage before it, on its way back in, brings in the peaks it took in, in each
        /// channel; 1 while none comes in.
        StereoFrame peaksRise = StereoFrame::Ones();
    };

    static Settings Prepare(const LimiterPreset& preset, const StageContext& context);
    static void Report(const Meters& meters, const LimiterPreset& preset, LimiterVu& vu);

    /// The fastest rise of level, in dB/s, that the look-ahead lowers its gain in time for: its attack, while it runs.
    static float FollowedRiseDbPerSecond(const LimiterPreset& preset) noexcept;

    /// Counts the look-ahead and the clipper whether or not they are switched on.
    static int GetLatency(const Settings& settings) noexcept;
    /// The part of `GetLatency` that holds the sound back by nothing: the look-ahead's length while it is off, and the
    /// clipper's filters where the clipper does not run, with the post stage on or the clipper off.
    static int GetIdleLatency(const Settings& settings) noexcept;

    CFinalLimiter();

    void Process(StereoBlock block, const Inputs& inputs, const Settings& settings, Meters& meters) noexcept;

    /// The look-ahead, for a change that sets a new sound's from an old one's.
    Core& GetCore() noexcept { return core_; }
    const Core& GetCore() const noexcept { return core_; }

    /// The next block takes its drive at once, for settings that come in while the limiter is not heard. Audio thread.
    void SkipGlide() noexcept { drive_ = 0; }

private:
    static constexpr std::size_t kLongestLookaheadFrames = 2916;

    static Post PreparePost(const LimiterPreset& preset);

    /// `Process` with the meters that it updates.
    void Limit(StereoBlock block, const Inputs& inputs, const Settings& settings, Meters& meters) noexcept;

    // Each returns the lowest gain that it applied to each channel.
    StereoFrame LimitPeaks(StereoBlock block, const Lookahead& settings, StereoFrame peaksRise) noexcept;
    StereoFrame LimitEnvelope(StereoBlock block, const Post& settings) noexcept;
    StereoFrame ClipOversampled(StereoBlock block) noexcept;

    /// The look-ahead's settings for a block in which a stage before it comes in `peaksRise` times as loud, if any.
    std::optional<Core::Settings> MeetingPeaksComingIn(const Core::Settings& own, StereoFrame peaksRise,
                                                       std::size_t frames) noexcept;

    /// Notes a cut of the loudness control's that comes in at once, as it does where the control is switched back on.
    void NoteLoudnessStep(float asked) noexcept;

    /// Lets the look-ahead in `settings` rise fast after such a cut, no higher than its gain before raised by as much.
    void MeetCutComingIn(Core::Settings& settings, std::size_t frames) noexcept;

    /// Applies the drive and the gain to the threshold. The drive rises to a new setting at the rate the settings
    /// allow and falls at the gain ramp's; the gain to the threshold moves at the gain ramp's, in step with the
    /// look-ahead's output gain, which takes it back.
    void Drive(StereoBlock block, const Settings& settings) noexcept;

    float drive_ = 0;  ///< the drive the last block ended on; 0 before the first, which takes its setting at once
    float belowThreshold_ = 0;  ///< the same for the gain to the threshold
    COffsetGlide<2> driveLess_;
    CGainRamp<2> loudnessGain_;  ///< far faster than the loudness control, but a switched-off one jumps back to 1
    Core core_{kLongestLookaheadFrames};
    /// The look-ahead's gain as a stage before it began to come in louder; none at other times.
    std::optional<Lanes<4>> risingFrom_;
    float lastLoudnessGain_ = 1;  ///< as the block before asked for it
    /// The look-ahead's gain as the loudness control's cut came in at once, and how far the cut fell since.
    std::optional<Lanes<4>> cutFrom_;
    float cut_ = 1;
    std::size_t cutFramesLeft_ = 0;
    CGainRamp<2> coreOutputGain_{1};
    CGainRamp<2> postInputGain_;
    std::vector<CHilbertLimiter> postLimiters_;  ///< one for each filter; those not chosen keep their histories
    CGainRamp<2> postOutputGain_;
    CInterpolator clipInterpolator_;
    CDecimator clipDecimator_;
};

}  // namespace vantik::dsp
