// The carry of the six bands' gains across a change: where a new sound takes on the state of the old one, what the
// old gains, levels and readings say is moved onto the new laws, lanes and crossovers, so that the new bands come in
// where their own run would stand. None of it runs between changes; the steady road is in band_process.cpp.

#include "dsp/stages/band_process.h"

#include <algorithm>
#include <numbers>
#include <optional>

#include "dsp/stages/lane_powers.h"
#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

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

}  // namespace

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

}  // namespace vantik::dsp
