#include "dsp/stages/final_limiter.h"

#include <limits>
#include <optional>

#include "dsp/filters/crossover.h"
#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

constexpr ResamplingFilter kClipFilter{2, 161, 20000.0 / (2 * kChainRateHz)};

/// The rate of the gain ramp, which the drive never outruns.
constexpr float kDriveRampDbPerSecond = 200;

CLookaheadCore<4>::Controls CoreControlsOf(const LimiterPreset& preset) {
    return {
        .latencyMs = preset.latency,
        .speed = preset.factor,
        .attackDbPerSecond = Lanes<4>::Constant(preset.attack),
        .releaseDbPerSecond = Lanes<4>::Constant(preset.rel_tab.at(static_cast<std::size_t>(preset.release))),
        .view = LookaheadView::UpToNewest,
    };
}

}  // namespace

CFinalLimiter::Settings CFinalLimiter::Prepare(const LimiterPreset& preset, const StageContext& context) {
    const float driveDb = (preset.drive_on ? preset.drive : 0) + preset.base_drive;
    const float thresholdDb = preset.lookahead_on ? preset.threshold + preset.base_thres : 0;
    return {
        .drive = DbToLinear(driveDb),
        // A drive that rises faster than the look-ahead may lower its gain is not caught in time: the overs reach the
        // clipper, which turns them into distortion. So with the look-ahead on, the drive rises at its attack.
        .driveRisePerFrame = RiseFactor(std::min(FollowedRiseDbPerSecond(preset), kDriveRampDbPerSecond)),
        .belowThreshold = DbToLinear(-thresholdDb),
        .driveLess = COffsetGlide<2>::Prepare(StereoFrame::Constant(preset.driveless), preset.driveless_on,
                                              context.setup.changespeed, context.timing),
        .lookahead = {.on = preset.lookahead_on,
                      .core = Core::Prepare(CoreControlsOf(preset), kLongestLookaheadFrames),
                      .outputGain = DbToLinear(thresholdDb + (preset.overdrive_on ? preset.overdrive : 0))},
        .post = PreparePost(preset),
        .clip = preset.clip_on && !preset.post_on,
        .clipAfterDecimation = preset.cliplow_on,
        .ballistics = Ballistics::Rising(context.timing),
    };
}

float CFinalLimiter::FollowedRiseDbPerSecond(const LimiterPreset& preset) noexcept {
    return preset.lookahead_on ? preset.attack : std::numeric_limits<float>::infinity();
}

CFinalLimiter::Post CFinalLimiter::PreparePost(const LimiterPreset& preset) {
    Post post{
        .on = preset.post_on,
        .inputGain = DbToLinear(-preset.post_thres),
        .outputGain = DbToLinear(preset.post_thres),
        .filter = static_cast<std::size_t>(preset.post_filter),
    };
    if (post.on) {
        const float parameter = preset.post_window == HilbertWindow::Kaiser ? preset.post_param_k : preset.post_param_s;
        DesignHilbert(post.taps, kPostDelayFrames.at(post.filter), preset.post_window, parameter);
    }
    return post;
}

void CFinalLimiter::Report(const Meters& meters, const LimiterPreset& preset, LimiterVu& vu) {
    (meters.lookaheadRuns ? meters.lookahead : CGainMeter<2>{}).Report(vu.lkatt);
    meters.post.at(static_cast<std::size_t>(preset.post_filter)).Report(vu.post);
    meters.clip.Report(vu.over);
    vu.gain.hold = vu.lkatt.hold + vu.post.hold + vu.over.hold;
    vu.gain.pk = vu.lkatt.pk + vu.post.pk + vu.over.pk;
    vu.show_lk = preset.lookahead_on;
}

int CFinalLimiter::GetLatency(const Settings& settings) noexcept {
    const std::size_t postFrames = settings.post.on ? kPostDelayFrames[settings.post.filter] : 0;
    return static_cast<int>(settings.lookahead.core.delayFrames + kClipFilter.PastFrames() + postFrames);
}

int CFinalLimiter::GetIdleLatency(const Settings& settings) noexcept {
    // `Limit` skips a section that is off, and its delay with it.
    const std::size_t lookaheadFrames = settings.lookahead.on ? 0 : settings.lookahead.core.delayFrames;
    const std::size_t clipFrames = settings.clip ? 0 : kClipFilter.PastFrames();
    return static_cast<int>(lookaheadFrames + clipFrames);
}

CFinalLimiter::CFinalLimiter()
    : postLimiters_(kPostDelayFrames.begin(), kPostDelayFrames.end()),
      clipInterpolator_(kClipFilter),
      clipDecimator_(kClipFilter, CDecimator::Keep::First) {}

void CFinalLimiter::Process(StereoBlock block, const Inputs& inputs, const Settings& settings,
                            Meters& meters) noexcept {
    if (inputs.processing) {
        meters.lookaheadRuns = settings.lookahead.on;
        Limit(block, inputs, settings, meters);
        return;
    }
    // In full bypass the processed sound is not heard, but the limiter goes on with it, unmetered, so that it is warm
    // and the processed sound continuous when the bypass fades back to it. Otherwise the drive and the delay would come
    // in at once, through a look-ahead and a clipper that hold a stale or empty past, and the processed sound would
    // enter the fade with a burst of distortion. It costs in full bypass what it costs otherwise.
    Meters unmetered;
    Limit(block, inputs, settings, unmetered);
    meters.lookaheadRuns = false;
    meters.post[settings.post.filter] = meters.clip = {};
}

void CFinalLimiter::Limit(StereoBlock block, const Inputs& inputs, const Settings& settings, Meters& meters) noexcept {
    CGainMeter<2>& postMeter = meters.post[settings.post.filter];
    Drive(block, settings);
    Scale(block, driveLess_.Step(inputs.voice, settings.driveLess));
    NoteLoudnessStep(inputs.loudnessGain);
    loudnessGain_.Apply(block, inputs.loudnessGain);

    if (settings.lookahead.on) {
        meters.lookahead.Update(LimitPeaks(block, settings.lookahead, inputs.peaksRise), settings.ballistics);
    } else {
        core_.StopWatching();
        // A cut or a rise met while it is off would be met by nothing, and kept until it next comes back, where its
        // stale ceiling would let the gain rise fast over the programme that follows.
        cutFrom_.reset();
        cutFramesLeft_ = 0;
        risingFrom_.reset();
    }

    if (settings.post.on) {
        postMeter.Update(LimitEnvelope(block, settings.post), settings.ballistics);
    } else {
        postMeter = {};
    }

    if (settings.clip) {
        meters.clip.Update(ClipOversampled(block), settings.ballistics);
        if (settings.clipAfterDecimation) {
            Clip(block, 1);
        }
    } else {
        meters.clip = {};
    }
}

void CFinalLimiter::Drive(StereoBlock block, const Settings& settings) noexcept {
    if (drive_ == 0) {
        drive_ = settings.drive;
        belowThreshold_ = settings.belowThreshold;
    }
    if (drive_ == settings.drive && belowThreshold_ == settings.belowThreshold) [[likely]] {
        Scale(block, StereoFrame::Constant(drive_ * belowThreshold_));
        return;
    }
    const float rampRise = RiseFactor(kDriveRampDbPerSecond);
    const auto toward = [](float now, float target, float rise, float fall) {
        return now < target ? std::min(now * rise, target) : std::max(now * fall, target);
    };
    float drive = drive_;
    float belowThreshold = belowThreshold_;
    for (auto& frame : block) {
        drive = toward(drive, settings.drive, settings.driveRisePerFrame, 1 / rampRise);
        belowThreshold = toward(belowThreshold, settings.belowThreshold, rampRise, 1 / rampRise);
        frame *= drive * belowThreshold;
    }
    drive_ = drive;
    belowThreshold_ = belowThreshold;
}

StereoFrame CFinalLimiter::LimitPeaks(StereoBlock block, const Lookahead& settings, StereoFrame peaksRise) noexcept {
    CBlockBuffer<4> buffer;
    const auto doubled = buffer.First(block.size());
    DuplicateIntoBands(block, doubled);
    std::optional<Core::Settings> falling = MeetingPeaksComingIn(settings.core, peaksRise, block.size());
    const bool meetingCut = cutFrom_.has_value();
    if (meetingCut) {
        if (!falling) falling = settings.core;
        MeetCutComingIn(*falling, block.size());
    }
    const StereoFrame lowestGain = BandOf(core_.Process(doubled, falling ? *falling : settings.core), 0);
    // A rise never slows by itself before it turns round.
    if (meetingCut && !cutFrom_) core_.LimitSteps(settings.core);
    ExtractBand(doubled, 0, block);
    coreOutputGain_.Apply(block, settings.outputGain);
    return lowestGain;
}

std::optional<CFinalLimiter::Core::Settings> CFinalLimiter::MeetingPeaksComingIn(const Core::Settings& own,
                                                                                 StereoFrame peaksRise,
                                                                                 std::size_t frames) noexcept {
    if (!(peaksRise > 1).any()) {
        // A fall begun fast would go on so until it turns round.
        if (risingFrom_) core_.LimitFall(own.attack);
        risingFrom_.reset();
        return std::nullopt;
    }
    if (!risingFrom_) risingFrom_ = core_.Gain();
    // A stage before it switched back on brings its make-up in within its 20 ms fade. At its own attack, 50 dB/s
    // in most presets, the look-ahead took a quarter of a second to come down from where it stood while the stage
    // was off, and the programme came in 3.6 dB over both the run with the stage on all along and the one with it
    // left off. So it falls fast to meet those peaks, but never further than its gain before, lowered by as much as
    // the stage raises them: left to meet every peak of a loud word at once, it would go deeper than its own run,
    // which at its own attack meets them only in part.
    Core::Settings falling = own;
    Lanes<4> rise;
    rise << peaksRise, peaksRise;
    const Lanes<4> floor = *risingFrom_ / rise;
    const Lanes<4> fast = own.attack.min(FallFactor(kSettlingDbPerSecond));
    const Lanes<4> reach = (floor / core_.Gain()).pow(1.0f / static_cast<float>(std::max<std::size_t>(frames, 1)));
    falling.attack = Select(Less(floor, core_.Gain()), fast.max(reach.min(own.attack)), own.attack);
    core_.LimitFall(falling.attack);
    return falling;
}

void CFinalLimiter::NoteLoudnessStep(float asked) noexcept {
    // Switched back on, the loudness control comes in at the cut it kept, and its gain here ramps there at 200 dB/s.
    // While the control was off and heard at unity, the look-ahead had pressed the louder programme down; rising at
    // its own release (50 dB/s in most presets) it took the programme 6.3 dB under both the run with the control on
    // all along and the run with it left off, for a fifth of a second. So it rises as the cut comes in, up to its
    // gain before raised by as much as the cut. The control's own moves, a few dB a second, are far less than this
    // step in a block.
    constexpr float kJumpDb = 1;
    constexpr float kMarginSeconds = 0.01f;
    if (asked < lastLoudnessGain_ * DbToLinear(-kJumpDb)) {
        if (!cutFrom_) {
            cutFrom_ = core_.Gain();
            cut_ = 1;
        }
        cut_ *= lastLoudnessGain_ / asked;
        const float seconds = LinearToDb(cut_) / kDriveRampDbPerSecond + kMarginSeconds;
        cutFramesLeft_ = static_cast<std::size_t>(seconds * kChainRateHz);
    }
    lastLoudnessGain_ = asked;
}

void CFinalLimiter::MeetCutComingIn(Core::Settings& settings, std::size_t frames) noexcept {
    const Core::Settings own = settings;
    const Lanes<4> ceiling = (*cutFrom_ * cut_).min(1);
    const Lanes<4> reach = (ceiling / core_.Gain()).pow(1.0f / static_cast<float>(std::max<std::size_t>(frames, 1)));
    // As fast as the loudness gain's ramp brings the cut in, so that the two move frame by frame together.
    const Lanes<4> fast = own.release.max(RiseFactor(kDriveRampDbPerSecond));
    settings.release = Select(Less(core_.Gain(), ceiling), own.release.max(fast.min(reach)), own.release);
    core_.LimitSteps(settings);
    cutFramesLeft_ -= std::min(cutFramesLeft_, frames);
    if (cutFramesLeft_ == 0) cutFrom_.reset();
}

StereoFrame CFinalLimiter::LimitEnvelope(StereoBlock block, const Post& settings) noexcept {
    postInputGain_.Apply(block, settings.inputGain);
    const StereoFrame lowestGain = postLimiters_[settings.filter].Process(block, settings.taps);
    postOutputGain_.Apply(block, settings.outputGain);
    return lowestGain;
}

StereoFrame CFinalLimiter::ClipOversampled(StereoBlock block) noexcept {
    CBlockBuffer<2, kClipFilter.factor * kMaxBlockFrames> buffer;
    const auto oversampled = buffer.First(kClipFilter.factor * block.size());
    clipInterpolator_.Process(block, oversampled);
    const float peak = std::max(PeakOf(oversampled).maxCoeff(), 1.0f);
    Clip(oversampled, 1);
    clipDecimator_.Process(oversampled, block);
    return StereoFrame::Constant(1 / peak);
}

}  // namespace vantik::dsp
