#include "dsp/stages/band_process.h"

#include <algorithm>
#include <numbers>
#include <optional>

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/stages/crossover6.h"
#include "dsp/stages/lane_powers.h"
#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

constexpr float kGateCoefficient = 4.797052e-4f;  // covers 99 % of a step in 0.1 s
constexpr float kLargestLevelRatio = 100;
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

/// The gain that the law (`toScale` / level) ^ `toRatio` gives at the level at which (`fromScale` / level) ^
/// `fromRatio` gives `gain`, or else at `usual` (log2, before the drive of `from`), that level no louder than
/// `loudest` (linear, the same) where anything was read; where `loudest` is the quieter of it and the gain's own
/// level, and the two laws share their ratio, the gain moves by the step between them there. Where the two laws are the
/// same, or neither the gain nor `usual` says anything of the level, it stays as it is, to the bit.
float CarriedBandGain(float gain, float fromScale, float fromRatio, float toScale, float toRatio, float loudest,
                      std::optional<float> usual) noexcept {
    constexpr float kNothingRead = 1e-9f;
    if (fromScale == toScale && fromRatio == toRatio) return gain;
    const auto own = LevelOfGain(gain, fromScale, fromRatio);
    // A gain that rests at unity, under its law's threshold, says nothing of the level, and in a pause after a load
    // neither does what the new bands read since: they will meet the level they usually read once the programme comes
    // back.
    auto level = own ? own : usual;
    if (!level) return gain;
    if (loudest > kNothingRead && std::log2(loudest) < *level) {
        // Over the same ratio the gain itself says how far the band holds under the law at what the detector reads,
        // in its dead band or after an attack: set on the new law at that level, a band held 15.5 dB down in a quiet
        // passage went to unity on a gap of 0.0004 dB into it.
        const float read = std::log2(loudest);
        if (own && fromRatio == toRatio) {
            return std::min(1.0f, gain * GainAtLevel(read, toScale, toRatio) / GainAtLevel(read, fromScale, fromRatio));
        }
        level = read;
    }
    return GainAtLevel(*level, toScale, toRatio);
}

/// The level at which the law of `settings` leaves a band's gain at unity, before the band's drive and `levelGain`:
/// the gain is (scale / level) ^ ratio.
BandLanes LawScale(const CBandProcess::Settings& settings, const BandLanes& levelGain = BandLanes::Ones()) noexcept {
    return settings.threshold / (settings.drive * levelGain);
}

/// Whether a lane's law is the same over the two scales and ratios: a gain carried between them stays as it is.
bool SameLaw(const BandLanes& fromScale, const BandLanes& fromRatio, const BandLanes& toScale, const BandLanes& toRatio,
             int lane) noexcept {
    return fromScale[lane] == toScale[lane] && fromRatio[lane] == toRatio[lane];
}

CBandProcess::Gate GateOf(const BandProcessPreset& preset) {
    if (!preset.gate_on) return {};
    return {DbToLinear(PerBand(preset.gate)), kGateCoefficient, preset.gate_to_avg};
}

}  // namespace

inline BandLanes CBandProcess::Wanted(const CPowerCurve<kBandLanes>& curve, const BandLanes& threshold,
                                      const BandLanes& level) noexcept {
    return curve.Evaluate((threshold / level).min(kLargestLevelRatio));
}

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

void CBandProcess::ShareLanesToLeftRight() noexcept {
    const BandLanes usual = UsualLevel();
    for (int pair = 0; pair < kBandLanes; pair += 2) {
        const int other = pair + 1;
        const auto powers = LanePowers::OfLevels(usual[pair], usual[other]);
        if (powers.NothingRead()) continue;
        const auto blend = [&](BandLanes& gains) {
            gains[pair] = gains[other] = powers.Blend(gains[pair], gains[other]);
        };
        blend(gain_);
        blend(averageGain_);
        blend(lawGain_);
        blend(deepestNow_);
        const int louder = powers.first >= powers.second ? pair : other;
        for (BandLanes* held : {&sustainLeft_, &risingFrames_, &deepestFrames_}) {
            (*held)[pair] = (*held)[other] = (*held)[louder];
        }
        // Left is mid plus side, right mid less side: each hears the power of both.
        const auto sum = [&](BandLanes& levels) {
            levels[pair] = levels[other] = std::hypot(levels[pair], levels[other]);
        };
        sum(levelNow_);
        sum(loudestNow_);
        sum(loudestBefore_);
        sum(gateLevel_);
        usualWeight_[pair] = usualWeight_[other] = std::max(usualWeight_[pair], usualWeight_[other]);
        usualPower_[pair] = usualPower_[other] = powers.Total() * usualWeight_[pair];
    }
}

void CBandProcess::CarryGains(const Settings& from, const Settings& to, const BandLanes& inputGain,
                              const BandLanes& thresholdMove, bool holdToDeepest, float earlierFrames) noexcept {
    // The new sound is not heard yet: what is left of a step to moved crossovers is taken before its gains are
    // carried.
    gain_ *= remapLeft_;
    remapLeft_.setOnes();
    remapFrames_ = 0;
    // The bands are driven before their levels are read, and a band that comes in louder stands as far nearer the
    // threshold.
    const BandLanes fromScale = LawScale(from);
    const BandLanes toScale = LawScale(to, inputGain) * thresholdMove;
    // A gain releasing at the old rates may stand far under the law at the level the detector reads: on a steady
    // tone, bands at a ratio of 0.10 still on their way up from where they start read back tens of dB too loud, and
    // the new sound came in 6 dB under its own run and climbed for 3 s.
    const BandLanes loudest = loudestNow_.max(loudestBefore_) / from.drive;
    const BandLanes levelNow = levelNow_ / from.drive;
    // Where the new sound would stand had it run all along: it too fell onto its law where the old gain last stood on
    // the old one, and has released at its own rates since, but no further than its law at the level read now (or
    // its average, under the gate). In a pause after a word the old gain read back drifts at its own release over its
    // own ratio, and a slower drift left the new bands standing 3 dB deep 0.6 s after the load.
    const BandLanes released = Released(to.motion, to.motion.sustainFrames, risingFrames_);
    const auto gated = Less(gateLevel_, from.gate.threshold);
    const BandLanes usualLevel = (UsualLevel() / from.drive).max(kLevelFloor).log() / std::numbers::ln2_v<float>;
    for (int lane = 0; lane < kBandLanes; ++lane) {
        const auto usual = usualWeight_[lane] > 0 ? std::optional(usualLevel[lane]) : std::nullopt;
        const float carried = CarriedBandGain(gain_[lane], fromScale[lane], from.ratio[lane], toScale[lane],
                                              to.ratio[lane], loudest[lane], usual);
        // The average, on which a band rests under the gate, stands for the level the band usually read, not for the
        // loudest: a light band's average held in its dead band says a level louder than any read, and held to the
        // loudest it took a heavy law's depth at the loudest word, 14 dB under the new bands' own average, to which
        // their gains then fell in the pause after the load.
        averageGain_[lane] = CarriedBandGain(averageGain_[lane], fromScale[lane], from.ratio[lane], toScale[lane],
                                             to.ratio[lane], usual ? std::exp2(*usual) : loudest[lane], usual);
        if (SameLaw(fromScale, from.ratio, toScale, to.ratio, lane) || !(risingFrames_[lane] > 0)) {
            gain_[lane] = carried;
            continue;
        }
        const float fell = CarriedBandGain(lawGain_[lane], fromScale[lane], from.ratio[lane], toScale[lane],
                                           to.ratio[lane], loudest[lane], usual);
        const float law =
            gated[lane] ? averageGain_[lane]
                        : GainAtLevel(std::log2(std::max(levelNow[lane], kLevelFloor)), toScale[lane], to.ratio[lane]);
        gain_[lane] = std::max(carried, std::min({fell * released[lane], law, 1.0f}));
    }
    // A light law that lets go fast says nothing of the louder words a second before, which a heavy law is still
    // letting go of at its slower release: at a load while bypass rested, the new bands, carried from where the light
    // ones had caught up with the quieter words, came back 4 to 6 dB lighter than their own run and stayed so for
    // seconds, as both released at the same rate. The deepest the old gain stood on its law lately is carried onto
    // the new law as any gain is, and where asked, released from there at the new rates, the new gain stands no
    // higher than that.
    const BandLanes releasedSinceDeepest =
        Released(to.motion, to.motion.sustainFrames, (deepestFrames_ - earlierFrames).max(0.0f));
    for (int lane = 0; lane < kBandLanes; ++lane) {
        if (SameLaw(fromScale, from.ratio, toScale, to.ratio, lane)) continue;
        const auto usual = usualWeight_[lane] > 0 ? std::optional(usualLevel[lane]) : std::nullopt;
        deepestNow_[lane] = CarriedBandGain(deepestNow_[lane], fromScale[lane], from.ratio[lane], toScale[lane],
                                            to.ratio[lane], loudest[lane], usual);
        // Over the same ratio and release the old gain has let go of those words as the new one would.
        const bool sameCourse =
            from.ratio[lane] == to.ratio[lane] && from.motion.release[lane] == to.motion.release[lane];
        if (holdToDeepest && !gated[lane] && !sameCourse) {
            gain_[lane] = std::min(gain_[lane], deepestNow_[lane] * releasedSinceDeepest[lane]);
        }
    }
    lawGain_ = gain_;
    risingFrames_.setZero();
    // The new sound's detector reads its bands after its own drive.
    const BandLanes levelGain = to.drive * inputGain / from.drive;
    loudestNow_ *= levelGain;
    loudestBefore_ *= levelGain;
    levelNow_ *= levelGain;
    usualPower_ *= levelGain.square();
}

void CBandProcess::CarryGainsLeft(const Settings& settings, const BandLanes& inputGain, const BandLanes& moved,
                                  const BandLanes& thresholdMove) noexcept {
    const BandLanes before = Gains();
    CarryGains(settings, settings, inputGain, thresholdMove);
    // What the law moves by with the thresholds alone: the gains heard the louder input since, but on the balance
    // that stood before it, so they have taken none of this.
    const BandLanes balanceStep = thresholdMove.log() * settings.ratio;
    // Switched on under a tone, tone effects that raise it 11.7 dB into two bands had taken those bands 6.8 dB down
    // within 60 ms; carried by all of it from there, they stood 17.3 dB down and lifted back at their release, and
    // the tone dipped 6.1 dB. With a share of the balance, the lifted bands' thresholds rise as well: counted against
    // the whole step, a gain that had already fallen as far on the old balance would stay there, under its own run.
    for (int lane = 0; lane < kBandLanes; ++lane) {
        const float step = std::log(gain_[lane] / before[lane]) - balanceStep[lane];
        const float taken = std::log(moved[lane]);
        if (step * taken > 0) {
            const float left = std::copysign(std::max(0.0f, std::abs(step) - std::abs(taken)), step);
            gain_[lane] = std::min(1.0f, before[lane] * std::exp(left + balanceStep[lane]));
        }
    }
    lawGain_ = gain_;
    // Where the carry takes the level down, the detector takes the half waves it holds as read at the new level:
    // those of a bass band, some read before the new sound's AGC came back in and through the filters ahead of the
    // detector, held it 5 dB hot for 10 ms after the carry in "TZ II - NW 19", and it pressed the lowest band from
    // the gain carried for the new level 2.2 dB down, where it released for a second.
    detector_.Scale(inputGain.min(1));
}

void CBandProcess::ReadAttack(AttackReading& reading, ConstBlock<kBandLanes> bands, const BandLanes& levelGain,
                              const Settings& settings) noexcept {
    BandBuffer levelBuffer;
    const auto levels = levelBuffer.First(bands.size());
    reading.detector.Follow(bands, levels, settings.detector);
    // Of the two attacks, the one that goes less deep on a short peak.
    const BandLanes attack = settings.attack.normal.max(settings.attack.voice).cast<float>();
    const BandLanes scale = LawScale(settings, levelGain);
    if (reading.gated) {
        ReadGated(reading, levels, levelGain, attack, scale, settings);
        return;
    }
    // The compressor's own law and step, with no dead band and no gate.
    Motion motion = settings.motion;
    motion.deadBandUp.setOnes();
    motion.deadBandDown.setOnes();
    const auto ungated = Less(BandLanes::Zero(), BandLanes::Zero());
    BandLanes gain = reading.gain, sustainLeft = reading.sustainLeft;
    for (const auto& level : levels) {
        Step(gain, sustainLeft, Wanted(settings.curve, scale, level.max(kLevelFloor)), ungated, attack, motion);
    }
    reading.gain = gain;
    reading.sustainLeft = sustainLeft;
}

void CBandProcess::ReadGated(AttackReading& reading, ConstBlock<kBandLanes> levels, const BandLanes& levelGain,
                             const BandLanes& attack, const BandLanes& scale, const Settings& settings) noexcept {
    // Read without them, from light bands into heavy ones, the gains went 3 to 5 dB deeper than their own run's,
    // which the dead band holds still over small swings and the gate over the pauses between words.
    const BandLanes gateInput = LinkChannels(BandLanes(PeakOf(levels) * settings.drive * levelGain));
    BandLanes gain = reading.gain, sustainLeft = reading.sustainLeft, gateLevel = reading.gateLevel;
    BandLanes gainSum = BandLanes::Zero();
    for (const auto& level : levels) {
        gateLevel += (gateInput - gateLevel) * settings.gate.coefficient;
        const auto gated = Less(gateLevel, settings.gate.threshold);
        const BandLanes wanted = Wanted(settings.curve, scale, level.max(kLevelFloor));
        const BandLanes held = settings.gate.toAverage ? reading.averageGain : gain;
        Step(gain, sustainLeft, Select(gated, held, wanted), gated, attack, settings.motion);
        gainSum += gain;
    }
    if (!levels.empty()) {
        const BandLanes meanGain = gainSum / static_cast<float>(levels.size());
        reading.averageGain +=
            (meanGain - reading.averageGain) *
            Select(Less(gateLevel, settings.gate.threshold), BandLanes::Zero(), settings.averageCoefficient);
    }
    reading.gain = gain;
    reading.sustainLeft = sustainLeft;
    reading.gateLevel = gateLevel;
}

void CBandProcess::HoldToAttack(const AttackReading& reading, const Settings& from, const Settings& to,
                                int frames) noexcept {
    const BandLanes held =
        (reading.gain * Released(to.motion, reading.sustainLeft, BandLanes::Constant(static_cast<float>(frames))))
            .min(1);
    const BandLanes heard = Gains();
    const BandLanes fromScale = LawScale(from);
    const BandLanes toScale = LawScale(to);
    for (int lane = 0; lane < kBandLanes; ++lane) {
        if (SameLaw(fromScale, from.ratio, toScale, to.ratio, lane) || !(held[lane] < heard[lane])) continue;
        gain_[lane] = held[lane] / remapLeft_[lane];
        lawGain_[lane] = gain_[lane];
        risingFrames_[lane] = 0;
    }
}

void CBandProcess::TakeAttack(const AttackReading& reading, const Settings& from, const Settings& to,
                              int frames) noexcept {
    const BandLanes held =
        (reading.gain * Released(to.motion, reading.sustainLeft, BandLanes::Constant(static_cast<float>(frames))))
            .min(1);
    const BandLanes fromScale = LawScale(from);
    const BandLanes toScale = LawScale(to);
    for (int lane = 0; lane < kBandLanes; ++lane) {
        if (SameLaw(fromScale, from.ratio, toScale, to.ratio, lane)) continue;
        gain_[lane] = held[lane] / remapLeft_[lane];
        lawGain_[lane] = gain_[lane];
        risingFrames_[lane] = 0;
    }
}

void CBandProcess::StartOver() noexcept {
    detector_ = {};
    readGain_ = BandLanes::Ones();
    gateLevel_ = BandLanes::Zero();
    gain_ = averageGain_ = lawGain_ = BandLanes::Constant(kStartGain);
    sustainLeft_ = risingFrames_ = levelNow_ = BandLanes::Zero();
    loudestNow_ = loudestBefore_ = BandLanes::Zero();
    deepestNow_ = BandLanes::Ones();
    deepestFrames_ = BandLanes::Zero();
    usualPower_ = usualWeight_ = BandLanes::Zero();
    windowLeft_ = kLoudestWindowFrames;
    remapLeft_ = BandLanes::Ones();
    remapFrames_ = 0;
}

BandLanes CBandProcess::Released(const Motion& motion, const BandLanes& sustainFrames,
                                 const BandLanes& frames) noexcept {
    const BandLanes sustained = frames.min(sustainFrames);
    return (motion.sustainRelease.log() * sustained + motion.release.log() * (frames - sustained)).exp();
}

void CBandProcess::GlideGains(const Settings& settings, const BandLanes& inputGain, int frames) noexcept {
    const BandLanes heard = gain_;
    const int spreadOver = std::max(remapFrames_, frames);
    CarryGains(settings, settings, inputGain);
    remapLeft_ = Select(Less(BandLanes::Zero(), heard), gain_ / heard, BandLanes::Ones());
    gain_ = heard;
    remapFrames_ = spreadOver;
}

void CBandProcess::FollowCrossovers(const BandShares& shares) noexcept {
    constexpr float kNothingRead = 1e-12f;
    const BandLanes loudest = loudestNow_.max(loudestBefore_);
    // Where each gain is going, with what is left of the step to where the edges stood before.
    const BandLanes logGain = (gain_ * remapLeft_).log();
    const BandLanes logAverage = averageGain_.log();
    const BandLanes logLaw = lawGain_.log();
    // Levels add as powers, each old band's by the share of its frequencies that a band now holds.
    const auto powerSum = [&](const BandLanes& levels, int band, int channel) {
        float power = 0;
        for (int old = 0; old < static_cast<int>(kProcessBands); ++old) {
            const float level = levels[2 * old + channel];
            power += shares[band][old] * level * level;
        }
        return std::sqrt(power);
    };
    BandLanes gain = gain_, average = averageGain_, law = lawGain_, rising = risingFrames_, sustain = sustainLeft_;
    BandLanes level = levelNow_, now = loudestNow_, before = loudestBefore_, gate = gateLevel_;
    const BandLanes usualNow = UsualLevel();
    BandLanes usual = usualNow, usualWeight = usualWeight_;
    for (int band = 0; band < static_cast<int>(kProcessBands); ++band) {
        for (int channel = 0; channel < 2; ++channel) {
            const int lane = 2 * band + channel;
            // A gain counts as much as the power it held in this band: the loudest part of it sets where it stands.
            float weights = 0;
            std::array<float, kProcessBands> weight{};
            for (int old = 0; old < static_cast<int>(kProcessBands); ++old) {
                const float heard = loudest[2 * old + channel];
                weight[old] = shares[band][old] * heard * heard;
                weights += weight[old];
            }
            if (!(weights > kNothingRead)) {
                weights = 0;
                for (int old = 0; old < static_cast<int>(kProcessBands); ++old)
                    weights += weight[old] = shares[band][old];
            }
            if (!(weights > 0)) continue;
            const auto mean = [&](const BandLanes& values) {
                float sum = 0;
                for (int old = 0; old < static_cast<int>(kProcessBands); ++old) {
                    sum += weight[old] * values[2 * old + channel];
                }
                return sum / weights;
            };
            gain[lane] = std::exp(mean(logGain));
            average[lane] = std::exp(mean(logAverage));
            law[lane] = std::exp(mean(logLaw));
            rising[lane] = mean(risingFrames_);
            sustain[lane] = mean(sustainLeft_);
            level[lane] = powerSum(levelNow_, band, channel);
            now[lane] = powerSum(loudestNow_, band, channel);
            before[lane] = powerSum(loudestBefore_, band, channel);
            gate[lane] = powerSum(gateLevel_, band, channel);
            usual[lane] = powerSum(usualNow, band, channel);
            usualWeight[lane] = mean(usualWeight_);
        }
    }
    // The spare lanes repeat the top band.
    for (int lane = 2 * static_cast<int>(kProcessBands); lane < kBandLanes; ++lane) {
        const int top = lane % 2 + 2 * (static_cast<int>(kProcessBands) - 1);
        for (BandLanes* values :
             {&gain, &average, &law, &rising, &sustain, &level, &now, &before, &gate, &usual, &usualWeight}) {
            (*values)[lane] = (*values)[top];
        }
    }
    // The gain heard moves there frame by frame, over no fewer frames than a glide under way had left.
    remapLeft_ = Select(Less(BandLanes::Zero(), gain_), gain / gain_, BandLanes::Ones());
    remapFrames_ = std::max(remapFrames_, kRemapFrames);
    averageGain_ = average;
    lawGain_ = law;
    risingFrames_ = rising;
    sustainLeft_ = sustain;
    levelNow_ = level;
    loudestNow_ = now;
    loudestBefore_ = before;
    gateLevel_ = gate;
    usualWeight_ = usualWeight;
    usualPower_ = usual.square() * usualWeight;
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

/// One frame of a gain's way to its target. Under the gate there is no dead band.
inline CLaneMask<kBandLanes> CBandProcess::Step(BandLanes& gain, BandLanes& sustainLeft, const BandLanes& target,
                                                const CLaneMask<kBandLanes>& gated, const BandLanes& attack,
                                                const Motion& motion) noexcept {
    const BandLanes unity = BandLanes::Ones();
    const BandLanes countdown = (sustainLeft - 1).max(0).min(motion.sustainFrames);
    const BandLanes release = Select(Less(BandLanes::Zero(), countdown), motion.sustainRelease, motion.release);
    sustainLeft = Select(Less(target, gain), motion.sustainFrames, countdown);

    const auto attacking = Less(target, gain * Select(gated, unity, motion.deadBandDown));
    const auto releasing = Less(gain * Select(gated, unity, motion.deadBandUp), target);
    const BandLanes fallen = (gain * attack).max(target);
    const BandLanes risen = (gain * release).min(target.min(unity));
    gain = Select(attacking, fallen, Select(releasing, risen, gain));
    return releasing;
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
