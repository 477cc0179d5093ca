#include "dsp/stages/agc_core.h"

#include <algorithm>

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

constexpr std::size_t kGatePeriodFrames = 1536;  // 16 ms

/// A level further below the threshold than this counts as no further: 40 dB.
constexpr float kMaxHeadroom = 100;

/// An automatic attack that starts and stops at the same trend is a step.
constexpr float kStepSlope = 1e30f;

Lanes<2> ToLanes(float value) {
    return Lanes<2>::Constant(value);
}

Lanes<4> ToLanes(const PerAgcBand& values) {
    return PerBand(values);
}

template <class AutoAttack>
AutoAttack PrepareAutoAttack(const auto& controls, BlockTiming timing) {
    const auto span = (ToLanes(controls.autoatt_stop) - ToLanes(controls.autoatt_start)).eval();
    return {.mode = (span > 0).any() ? controls.autoatt_mode : AutoAttMode::Off,
            .symmetric = controls.autoatt_sym,
            .baseRate = ToLanes(controls.attack),
            .extraRate = ToLanes(controls.autoatt_max),
            .start = ToLanes(controls.autoatt_start),
            .inverseSpan = span.inverse().min(kStepSlope).max(-kStepSlope),
            .gainAverage = SettlingCoefficient(ToLanes(controls.avg_speed_gain), timing.Seconds()),
            .inputAverage = SettlingCoefficient(ToLanes(controls.avg_speed_in), timing.Seconds()),
            .inputReference = SettlingCoefficient(ToLanes(controls.ref_speed_in), timing.Seconds())};
}

/// A fourth-order Butterworth high-pass in the lowest band; any other band passes.
template <class Highpass>
typename Highpass::Coefficients DesignDetectorHighpass(float hz) {
    typename Highpass::Coefficients coefficients;
    for (int section = 0; section < Highpass::kSections; ++section) {
        coefficients.Set(section, Biquad{});
        coefficients.Set(section, 0, DesignHighpass(hz, kButterworth4Damping[section]));
    }
    return coefficients;
}

}  // namespace

template <std::size_t Bands>
auto CAgcCore<Bands>::Prepare(const Controls& controls, const StageContext& context) -> Settings {
    const SetupPreset& setup = context.setup;
    const bool linked = setup.stereo_link || (setup.agc_matricing && setup.preset_mode == PresetMode::Tz3);
    const Values ratio = ToLanes(controls.ratio) * 0.01f;
    return {.on = controls.on && context.processing,
            .listening = context.processing,
            .matrixed = setup.agc_matricing,
            .highpassOn = controls.hp_on,
            .highpass = DesignDetectorHighpass<Highpass>(controls.hp_freq),
            .drive = controls.drive_on ? DbToLinear(ToLanes(controls.drive)) : Values(Values::Ones()),
            .postGain = DbToLinear(ToLanes(controls.postgain)),
            .detector = {controls.peak_mode, linked, std::clamp(controls.nbperiod, 1, kMaxHalfWaves)},
            .voiceHalfWaves = setup.smoothagc_on ? std::clamp(controls.smooth_agc, 1, kMaxHalfWaves) : 1,
            .threshold = DbToLinear(ToLanes(controls.threshold)),
            .voiceOffset = COffsetGlide<kLanes>::Prepare(ToLanes(controls.voicethres), setup.smoothagc_on,
                                                         setup.changespeed, context.timing),
            .ratio = ratio,
            .curve = CPowerCurve<kCurveLanes>(ratio.template replicate<kCurveLanes / kLanes, 1>()),
            .gateOn = controls.gate_on,
            .gate = DbToLinear(ToLanes(controls.gate)),
            .deadBandUp = DbToLinear(ToLanes(controls.vantik)),
            .deadBandDown = DbToLinear(-ToLanes(controls.vantik)),
            .attack = FallFactor(ToLanes(controls.attack)),
            .release = RiseFactor(ToLanes(controls.release)),
            .sustainFrames = MsToFrames(ToLanes(controls.sustain)),
            .autoAttack = PrepareAutoAttack<AutoAttack>(controls, context.timing),
            .levelBallistics = Ballistics::Falling(context.timing),
            .gainBallistics = Ballistics::Rising(context.timing)};
}

template <std::size_t Bands>
auto CAgcCore<Bands>::SameLanes(const Settings& a, const Settings& b) noexcept -> Values {
    const AutoAttack& p = a.autoAttack;
    const AutoAttack& q = b.autoAttack;
    const bool shared = a.listening == b.listening && a.matrixed == b.matrixed && a.highpassOn == b.highpassOn &&
                        a.detector.peak == b.detector.peak && a.detector.linked == b.detector.linked &&
                        a.detector.halfWaves == b.detector.halfWaves && a.voiceHalfWaves == b.voiceHalfWaves &&
                        a.gateOn == b.gateOn && p.mode == q.mode && p.symmetric == q.symmetric;
    if (!shared) return Values::Zero();
    const auto same = [](const Values& x, const Values& y) { return (x == y).template cast<float>(); };
    return same(a.drive, b.drive) * same(a.threshold, b.threshold) * same(a.voiceOffset.target, b.voiceOffset.target) *
           same(a.ratio, b.ratio) * same(a.gate, b.gate) * same(a.deadBandUp, b.deadBandUp) * same(a.attack, b.attack) *
           same(a.release, b.release) * same(a.sustainFrames, b.sustainFrames) * same(p.baseRate, q.baseRate) *
           same(p.extraRate, q.extraRate) * same(p.start, q.start) * same(p.inverseSpan, q.inverseSpan) *
           same(p.gainAverage, q.gainAverage) * same(p.inputAverage, q.inputAverage) *
           same(p.inputReference, q.inputReference);
}

template <std::size_t Bands>
void CAgcCore<Bands>::KeepLanes(const CAgcCore& carried, const Values& lanes) noexcept {
    const auto keep = [&](Values& mine, const Values& theirs) { mine = (lanes > 0).select(theirs, mine); };
    keep(gain_, carried.gain_);
    keep(gainAverage_, carried.gainAverage_);
    keep(inputAverage_, carried.inputAverage_);
    keep(inputReference_, carried.inputReference_);
    keep(sustainLeft_, carried.sustainLeft_);
}

template <std::size_t Bands>
void CAgcCore<Bands>::CarryGains(const Settings& from, const Settings& to) noexcept {
    // The detector reads the signal after the drive, so a level it holds moves with the drive.
    const Values fromScale = from.threshold / from.drive;
    const Values toScale = to.threshold / to.drive;
    Values carried = gain_;
    for (int lane = 0; lane < kLanes; ++lane) {
        // A lane at a ratio of 0 follows no level: its course depends on its dead band alone.
        if (to.ratio[lane] == 0) {
            const bool sameCourse = from.ratio[lane] == 0 && from.deadBandDown[lane] == to.deadBandDown[lane];
            if (!sameCourse) carried[lane] = RestingGain(lane, to);
            continue;
        }
        const auto level = LevelRead(lane, from);
        if (!level) continue;
        // Under the same law a gain stays where it stands, or stopped: the average level is not where the gain stands
        // from moment to moment, in a pause or on a word, and set from it a new sound on the same settings came in
        // up to 6.5 dB off the old one on speech. Moved by as much as the law differs at that level instead, the
        // gain kept the old preset's course, and a third more loads between presets left the bounds of their own runs
        // on speech than set where the new law puts the level.
        const bool sameLaw = fromScale[lane] == toScale[lane] && from.ratio[lane] == to.ratio[lane];
        if (!sameLaw) carried[lane] = GainAtLevel(*level, toScale[lane], to.ratio[lane]);
    }
    // The automatic attack reads the gain against its average, so that moves along; the levels read move with the
    // drive.
    gainAverage_ = (carried == gain_).select(gainAverage_, gainAverage_ * carried / gain_.max(kLevelFloor));
    gain_ = carried;
    inputAverage_ *= to.drive / from.drive;
    inputReference_ *= to.drive / from.drive;
}

template <std::size_t Bands>
void CAgcCore<Bands>::Process(Block<kLanes> block, const Values& thresholdGain, bool voice, const Settings& settings,
                              Meters& meters) noexcept {
    meters.input.Update(PeakOf(block), settings.levelBallistics);

    CBlockBuffer<kLanes> sideChainBuffer;
    const auto sideChain = sideChainBuffer.First(block.size());
    Follow(block, sideChain, thresholdGain, voice, settings);

    audioDrive_.Apply(block, settings.drive);
    Samples(block) *= Samples(sideChain);
    postGain_.Apply(block, settings.postGain);

    meters.gated = gated_;
    meters.gain.Update(LowestGainOf(sideChain), settings.gainBallistics);
    meters.output.Update(PeakOf(block), settings.levelBallistics);
}

template <std::size_t Bands>
void CAgcCore<Bands>::Listen(ConstBlock<kLanes> block, const Values& thresholdGain, bool voice,
                             const Settings& settings) noexcept {
    CBlockBuffer<kLanes> sideChainBuffer;
    Follow(block, sideChainBuffer.First(block.size()), thresholdGain, voice, settings);
}

/// The side chain holds each frame's level, then its target gain, then its gain.
template <std::size_t Bands>
void CAgcCore<Bands>::Follow(ConstBlock<kLanes> block, Block<kLanes> sideChain, const Values& thresholdGain, bool voice,
                             const Settings& settings) noexcept {
    Detect(block, sideChain, voice, settings);
    UpdateGate(sideChain, settings);
    AverageInput(sideChain, settings.autoAttack);
    const Values threshold = settings.threshold * thresholdGain * voiceOffset_.Step(voice, settings.voiceOffset);
    LevelsToTargets(sideChain, threshold, settings);
    FollowTargets(sideChain, settings);
    gainAverage_ += (MeanOf(sideChain) - gainAverage_) * settings.autoAttack.gainAverage;
}

template <std::size_t Bands>
void CAgcCore<Bands>::Detect(ConstBlock<kLanes> block, Block<kLanes> levels, bool voice,
                             const Settings& settings) noexcept {
    if (settings.highpassOn) {
        highpass_.Process(block, levels, settings.highpass);
    } else {
        Samples(levels) = Samples(block);
    }
    detectorDrive_.Apply(levels, settings.drive);

    auto mode = settings.detector;
    if (voice) {
        mode.halfWaves = std::max(mode.halfWaves, settings.voiceHalfWaves);
    }
    detector_.Follow(levels, levels, mode);
}

/// A lane is gated when its level has stayed below the gate for a whole period.
template <std::size_t Bands>
void CAgcCore<Bands>::UpdateGate(ConstBlock<kLanes> levels, const Settings& settings) noexcept {
    framesSinceGateDecision_ += levels.size();
    if (!settings.gateOn) {
        // The count waits one block short, so that a gate that is switched on decides at once.
        framesSinceGateDecision_ = std::min(framesSinceGateDecision_, kGatePeriodFrames - levels.size());
        gated_.setZero();
        return;
    }
    const Values peak = PeakOf(levels);
    gateWindowPeak_ = gateWindowPeak_.max(peak);
    if (framesSinceGateDecision_ >= kGatePeriodFrames) {
        framesSinceGateDecision_ -= kGatePeriodFrames;
        gated_ = (gateWindowPeak_ < settings.gate).template cast<float>();
        gateWindowPeak_ = peak;
    }
}

template <std::size_t Bands>
void CAgcCore<Bands>::AverageInput(ConstBlock<kLanes> levels, const AutoAttack& settings) noexcept {
    const Values level = MeanOf(levels);
    inputReference_ += UnlessGated((level - inputReference_) * settings.inputReference, Values::Zero());
    inputAverage_ += UnlessGated((level - inputAverage_) * settings.inputAverage, Values::Zero());
}

template <std::size_t Bands>
auto CAgcCore<Bands>::AttackFactor(const Settings& settings) const noexcept -> Values {
    const AutoAttack& automatic = settings.autoAttack;
    if (automatic.mode == AutoAttMode::Off) return settings.attack;
    const bool byGain = automatic.mode == AutoAttMode::Gain;
    const Values& above = byGain ? gainAverage_ : inputReference_;
    const Values& below = byGain ? gain_ : inputAverage_;
    Values trend = QuickLinearToDb(above / below.max(kLevelFloor * kLevelFloor));
    if (automatic.symmetric) {
        trend = trend.abs();
    }
    const Values share = ((trend - automatic.start) * automatic.inverseSpan).max(0).min(1);
    // The factor lies so close to 1 that the quick conversion's last bit would show in the rate.
    return FallFactor(automatic.baseRate + automatic.extraRate * share);
}

template <std::size_t Bands>
void CAgcCore<Bands>::LevelsToTargets(Block<kLanes> levels, const Values& threshold,
                                      const Settings& settings) noexcept {
    constexpr int kFramesPerStep = kCurveLanes / kLanes;
    const Lanes<kCurveLanes> thresholds = threshold.template replicate<kFramesPerStep, 1>();
    for (std::size_t frame = 0; frame < levels.size(); frame += kFramesPerStep) {
        Eigen::Map<Lanes<kCurveLanes>> step(levels[frame].data());
        step = settings.curve.Evaluate((thresholds / step).min(kMaxHeadroom));
    }
}

/// Replaces each target by the gain on its way there. The gain stands still inside the dead band around the target
/// and while the lane is gated, and it rises only once the target has not lain below it for the sustain time.
template <std::size_t Bands>
void CAgcCore<Bands>::FollowTargets(Block<kLanes> targets, const Settings& settings) noexcept {
    const Values zero = Values::Zero();
    const Values attack = UnlessGated(AttackFactor(settings), Values::Ones());
    const Values release = UnlessGated(settings.release, Values::Ones());
    const Values sustain = settings.sustainFrames;
    Values gain = gain_;
    Values sustainLeft = sustainLeft_.min(sustain + 1);
    for (Values& frame : targets) {
        const Values target = frame;
        sustainLeft -= 1;
        const Values fallsAbove = target * settings.deadBandUp;
        const Values risesBelow = Select(Less(zero, sustainLeft), zero, target * settings.deadBandDown);
        sustainLeft = Select(Less(target, gain), sustain, sustainLeft);

        const Values risen = Select(Less(gain, risesBelow), (gain * release).min(target.min(1)), gain);
        gain = Select(Less(fallsAbove, gain), (gain * attack).max(target), risen);
        frame = gain;
    }
    gain_ = gain;
    sustainLeft_ = sustainLeft.max(zero);
}

template class CAgcCore<1>;
template class CAgcCore<2>;

}  // namespace vantik::dsp
