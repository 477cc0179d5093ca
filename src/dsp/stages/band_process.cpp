#include "dsp/stages/band_process.h"

#include <algorithm>

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/stages/crossover6.h"
#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

constexpr float kGateCoefficient = 4.797052e-4f;  // covers 99 % of a step in 0.1 s
constexpr double kLevelMeterDbPerSecond = 200;

CBandProcess::Motion MotionOf(const BandProcessPreset& preset, PresetMode mode) {
    const bool sustains = preset.sustain_on && mode != PresetMode::Vexmor;
    const BandLanes deadBandDb = PerBandIf(preset.vantik_on, preset.vantik);
    return {
        .release = RiseFactor(PerBand(preset.release)),
        .sustainRelease = RiseFactor(PerBand(preset.releasesustain)),
        .sustainFrames = MsToFrames(PerBandIf(sustains, preset.sustain)),
        .deadBandUp = DbToLinear(deadBandDb),
        .deadBandDown = DbToLinear(-deadBandDb),
    };
}

CBandProcess::Gate GateOf(const BandProcessPreset& preset) {
    if (!preset.gate_on) return {};
    return {DbToLinear(PerBand(preset.gate)), kGateCoefficient, preset.gate_to_avg};
}

}  // namespace

CBandProcess::Settings CBandProcess::Prepare(const BandProcessPreset& preset, const StageContext& context) {
    const auto& [setup, timing, processing] = context;
    const bool smooth = setup.smoothband_on;
    const auto& voiceAttack = smooth && preset.voiceattack_on ? preset.voiceattack : preset.attack;
    return {
        .on = preset.on && processing,
        .drive = DbToLinear(PerBandIf(preset.drive_on, preset.drive)),
        .detector = {.peak = preset.peak_mode,
                     .linked = CCrossover6::LinksChannels(setup),
                     .halfWaves = std::clamp(preset.nbperiod, 1, kMaxHalfWaves)},
        .voiceHalfWaves = smooth ? std::clamp(preset.smooth_band, 1, kMaxHalfWaves) : 1,
        .threshold = DbToLinear(PerBand(preset.base_thres) + PerBandIf(preset.threshold_on, preset.threshold)),
        .fidelity = PerBandIf(preset.fidelity_on, preset.fidelity) / 100,
        .ratio = PerBand(preset.ratio) / 100,
        .curve = CPowerCurve<kBandLanes>(PerBand(preset.ratio) / 100),
        .gate = GateOf(preset),
        .motion = MotionOf(preset, setup.preset_mode),
        .averageCoefficient = SettlingCoefficient(PerBand(preset.avg_speed_gain), timing.Seconds()),
        .outputGain = DbToLinear(PerBand(preset.postgain) + PerBandIf(preset.mix_on, preset.mix)),
        .voiceThreshold = Glide::Prepare(PerBand(preset.voicethres), smooth, setup.changespeed, timing),
        .attack = CAttackGlide::Prepare(PerBand(preset.attack), PerBand(voiceAttack), setup.changespeed, timing),
        .voiceMix = Glide::Prepare(PerBand(preset.voicemix), smooth, setup.changespeed, timing),
        .levelBallistics = Ballistics::Falling(timing, kLevelMeterDbPerSecond),
        .gainBallistics = Ballistics::Rising(timing),
    };
}

void CBandProcess::Report(const Meters& meters, const BandProcessPreset& preset, BandProcessVu& vu) {
    for (int band = 0; band < std::ssize(vu.gated); ++band) {
        vu.gated[band] = meters.gated[2 * band] || meters.gated[2 * band + 1];
    }
    meters.in.Report(vu.in);
    meters.gain.Report(vu.gain);
    ReportRateLimits(preset, vu);
}

void CBandProcess::KeepLoudest(const BandLanes& loudest, int frames) noexcept {
    // The usual level is the power of each block's loudest, averaged over some seconds: the loud words weigh most,
    // as they do in where the gain stands, and the pauses under the gate not at all.
    const float keep = std::exp(-static_cast<float>(frames) / static_cast<float>(kLoudestWindowFrames));
    const auto read = Less(BandLanes::Constant(kLevelFloor), loudest);
    usualPower_ = Select(read, usualPower_ * keep + (1 - keep) * loudest.square(), usualPower_);
    usualWeight_ = Select(read, usualWeight_ * keep + (1 - keep), usualWeight_);
    loudestNow_ = loudestNow_.max(loudest);
    // Only a gain that stands on its law says a level: one still letting go says the louder words before.
    const BandLanes heard = Select(Less(risingFrames_, BandLanes::Ones()), Gains(), BandLanes::Ones());
    const auto deeper = Less(heard, deepestNow_);
    deepestNow_ = Select(deeper, heard, deepestNow_);
    deepestFrames_ = Select(deeper, BandLanes::Zero(), deepestFrames_ + static_cast<float>(frames));
    windowLeft_ -= frames;
    if (windowLeft_ > 0) return;
    loudestBefore_ = loudestNow_;
    loudestNow_.setZero();
    deepestNow_.setOnes();
    deepestFrames_.setZero();
    windowLeft_ += kLoudestWindowFrames;
}

void CBandProcess::Process(BandBlock block, const BandLanes& deviations, bool voice, const Settings& settings,
                           Meters& meters) noexcept {
    const auto ran = fade_.Process(
        block, settings.on, settings.listening,
        [&](BandBlock wet) {
            if (!fade_.Settling()) return Shape(wet, deviations, voice, settings, meters);
            Settings fast = settings;
            // Its attacks are fast already.
            fast.motion.release = Quickened(settings.motion.release, fade_.CatchUp());
            fast.motion.sustainRelease = Quickened(settings.motion.sustainRelease, fade_.CatchUp());
            fast.motion.sustainFrames.setZero();
            Shape(wet, deviations, voice, fast, meters);
        },
        // Back from a rest of 3 s, gains that stood still and then caught up at the speed of a stage back from
        // rest came in where a pause in that moment sent them, up to 2.7 dB loud on speech.
        [&](BandBlock copy) {
            Meters unheard;
            Shape(copy, deviations, voice, settings, unheard);
        });
    if (!ran.worked) meters = {};
    if (!ran.worked && !ran.listened) {
        // What was read before the rest says nothing of the programme after it.
        loudestNow_.setZero();
        loudestBefore_.setZero();
        deepestNow_.setOnes();
        deepestFrames_.setZero();
        usualPower_.setZero();
        usualWeight_.setZero();
    }
}

void CBandProcess::Shape(BandBlock block, const BandLanes& deviations, bool voice, const Settings& settings,
                         Meters& meters) noexcept {
    drive_.Apply(block, settings.drive);

    Detector::Mode mode = settings.detector;
    mode.halfWaves = std::max(mode.halfWaves, voice ? settings.voiceHalfWaves : 1);
    BandBuffer levelBuffer;
    const auto levels = levelBuffer.First(block.size());
    detector_.Follow(block, levels, mode);
    if (Differ<kBandLanes>(readGain_, BandLanes::Ones())) {
        for (auto& level : levels) level = (level * readGain_).max(kLevelFloor);
        readGain_.setOnes();
    }
    const BandLanes loudest = PeakOf(levels);
    meters.in.Update(loudest, settings.levelBallistics);

    const BandLanes threshold = settings.threshold * FidelityGains(deviations, settings.fidelity);
    const BlockValues values{
        .threshold = threshold * voiceThreshold_.Step(voice, settings.voiceThreshold),
        .attack = attack_.Step(voice, settings.attack),
        .gateInput = LinkChannels(loudest),
    };
    if (remapFrames_ > 0) {
        Compress<true>(block, levels, values, settings, meters);
    } else {
        Compress<false>(block, levels, values, settings, meters);
    }
    if (!block.empty()) levelNow_ = levels[block.size() - 1];
    // Under the gate the gain rests on its average rather than following the level, so what it reads there says
    // nothing of where the gain stands.
    KeepLoudest(Select(meters.gated, BandLanes::Zero(), loudest), static_cast<int>(block.size()));

    outputGain_.Apply(block, settings.outputGain);
    // The voice mix glides a step a block; the ramp moves to each block's step at 200 dB/s, faster than the glide, so
    // the gain never jumps between frames, where a large block would hear the steps as a buzz.
    voiceMixRamp_.Apply(block, voiceMix_.Step(voice, settings.voiceMix));
}

inline void CBandProcess::MoveGain(const BandLanes& target, const CLaneMask<kBandLanes>& gated, const BandLanes& attack,
                                   const Motion& motion) noexcept {
    const auto releasing = Step(gain_, sustainLeft_, target, gated, attack, motion);
    lawGain_ = Select(releasing, lawGain_, gain_);
    risingFrames_ = Select(releasing, risingFrames_ + 1, BandLanes::Zero());
}

template <bool Remapping>
[[gnu::flatten]] void CBandProcess::Compress(BandBlock block, ConstBlock<kBandLanes> levels, const BlockValues& values,
                                             const Settings& settings, Meters& meters) noexcept {
    // Where the crossovers moved, the gain moves to the frequencies its band now holds by an even step in dB each
    // frame, and a gate that holds the gain holds it where that takes it.
    BandLanes remapStep = BandLanes::Ones();
    std::size_t remapped = 0;
    const BandLanes heading = gain_ * remapLeft_;
    if constexpr (Remapping) {
        const BandLanes logLeft = remapLeft_.log();
        remapStep = (logLeft / static_cast<float>(remapFrames_)).exp();
        remapped = std::min(block.size(), static_cast<std::size_t>(remapFrames_));
        remapFrames_ -= static_cast<int>(remapped);
        // What is left keeps the same step per frame.
        const float shareLeft =
            static_cast<float>(remapFrames_) / (static_cast<float>(remapFrames_) + static_cast<float>(remapped));
        remapLeft_ = remapFrames_ > 0 ? BandLanes((logLeft * shareLeft).exp()) : BandLanes::Ones();
    }
    const BandLanes gatedTarget = settings.gate.toAverage ? averageGain_ : heading;
    BandLanes gainSum = BandLanes::Zero();
    BandLanes lowestGain = BandLanes::Ones();
    for (std::size_t frame = 0; frame < block.size(); ++frame) {
        if constexpr (Remapping) {
            if (frame < remapped) gain_ *= remapStep;
        }
        gateLevel_ += (values.gateInput - gateLevel_) * settings.gate.coefficient;
        const auto gated = Less(gateLevel_, settings.gate.threshold);
        const BandLanes wanted = Wanted(settings.curve, values.threshold, levels[frame]);
        // The remap alone moves a gain that the gate holds: moved toward where the remap goes at its own rates too,
        // it would go past it.
        const BandLanes held = Remapping && !settings.gate.toAverage ? gain_ : gatedTarget;
        MoveGain(Select(gated, held, wanted), gated, values.attack, settings.motion);

        block[frame] *= gain_;
        gainSum += gain_;
        lowestGain = lowestGain.min(gain_);
    }
    meters.gated = Less(gateLevel_, settings.gate.threshold);
    meters.gain.Update(lowestGain, settings.gainBallistics);

    const BandLanes meanGain = gainSum / static_cast<float>(block.size());
    averageGain_ += (meanGain - averageGain_) * Select(meters.gated, BandLanes::Zero(), settings.averageCoefficient);
}

}  // namespace vantik::dsp
