#pragma once

#include <array>

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/offset_glide.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/power_curve.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/attack_glide.h"
#include "dsp/stages/band_lanes.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/multiband.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// The six-band levelling compressor. It pulls each band toward its threshold with the gain
/// (threshold / level) ^ ratio, never above 1, and rests on its average gain while the band is under the gate.
class CBandProcess {
    using Detector = CHalfWaveDetector<kBandLanes>;
    using Glide = COffsetGlide<kBandLanes>;

public:
    /// How the gain moves toward its target. The attack has a glide of its own.
    struct Motion {
        BandLanes release = BandLanes::Ones();         ///< factor per frame
        BandLanes sustainRelease = BandLanes::Ones();  ///< the same, for the sustain after each attack
        BandLanes sustainFrames = BandLanes::Zero();
        BandLanes deadBandUp = BandLanes::Ones();  ///< the gain stays while the target is within these factors of it
        BandLanes deadBandDown = BandLanes::Ones();
    };

    struct Gate {
        BandLanes threshold = BandLanes::Zero();  ///< 0 while the gate is off
        float coefficient = 0;                    ///< per frame, of the gate's level; 0 while it is off
        bool toAverage = true;                    ///< or else the gain stays where it is
    };

    struct Settings {
        bool on = false;
        /// The gains follow the programme while the compressor is off: the bands it is given are split.
        bool listening = false;
        BandLanes drive = BandLanes::Ones();
        Detector::Mode detector;
        int voiceHalfWaves = 1;
        BandLanes threshold = BandLanes::Ones();
        BandLanes fidelity = BandLanes::Zero();  ///< 0 to 1
        BandLanes ratio = BandLanes::Zero();     ///< the exponent of the gain law, which `curve` holds
        CPowerCurve<kBandLanes> curve;
        Gate gate;
        Motion motion;
        BandLanes averageCoefficient = BandLanes::Zero();  ///< per block
        BandLanes outputGain = BandLanes::Ones();
        Glide::Settings voiceThreshold;
        CAttackGlide::Settings attack;
        Glide::Settings voiceMix;
        Ballistics levelBallistics;
        Ballistics gainBallistics;
    };

    struct Meters {
        CLevelMeter<kBandLanes> in;
        CGainMeter<kBandLanes> gain;
        CLaneMask<kBandLanes> gated = Less(BandLanes::Zero(), BandLanes::Ones());
    };

    static Settings Prepare(const BandProcessPreset& preset, const StageContext& context);
    static void Report(const Meters& meters, const BandProcessPreset& preset, BandProcessVu& vu);

    /// Moves the gains from where the settings `from` hold them to where `to` would hold them on the same programme,
    /// for a new sound that takes on this state, whose bands come in `inputGain` times as loud as the old sound's.
    /// The level is read back from the old gain through the old law, or where that gain rests at unity, under its
    /// threshold, the level the detector usually read outside the gate, but never above the loudest it read in the last
    /// seconds: a gain still releasing from where it started, or from a louder passage long gone, says a level the
    /// programme no longer has. A gain that is releasing is also carried from where it last stood on its law and
    /// released at the new rates for the time since, up to the new law at the level read now, since in a pause the old
    /// gain rises at the old release over the old ratio and says nothing of the new rates. `thresholdMove` is how many
    /// times higher each band's threshold stands on the new sound's balance than on the old one's. Audio thread.
    /// With `holdToDeepest`, each gain also stands no higher than the deepest the old gain stood on its law in the
    /// last second or two, carried so and released since at the rates of `to`: for a new sound that is not heard
    /// until long after the load, whose own run would still be letting go of louder words before it. Heard at once
    /// in a crossfade, a light law's deepest held heavy bands loaded in a pause 4.2 dB under their own run, since
    /// their slower attack had never gone as deep. `earlierFrames` is how long before now the carried gains take up
    /// the programme again, for bands that then read the end of it: they are let go from the deepest for that much
    /// less time, and read the rest of the way themselves.
    void CarryGains(const Settings& from, const Settings& to, const BandLanes& inputGain,
                    const BandLanes& thresholdMove = BandLanes::Ones(), bool holdToDeepest = false,
                    float earlierFrames = 0) noexcept;

    /// For bands whose two lanes of each band change from mid and side to left and right: each new lane hears both old
    /// ones, so both take the old lanes' gains blended by how much of the programme each carried, and the levels of
    /// the two summed. Taken lane for lane, the left lane took the mid's, which in a programme in anti-phase reads
    /// nothing and rests on its gate. Audio thread, before `CarryGains`.
    void ShareLanesToLeftRight() noexcept;

    /// Whether the two settings press the bands by the same law, over the same share of the balance.
    static bool SameLaws(const Settings& a, const Settings& b) noexcept {
        return (a.threshold == b.threshold).all() && (a.drive == b.drive).all() && (a.ratio == b.ratio).all() &&
               (a.fidelity == b.fidelity).all();
    }

    /// As `CarryGains` on the same settings, for bands that have heard their input `inputGain` times as loud for a
    /// while already, and whose gains have moved `moved` times since: a gain that moved the way the carry takes it
    /// goes only as much further as it has not moved yet, and one that moved as far or further stays. The step of
    /// the thresholds by `thresholdMove` is taken whole, since the gains have not heard it. Where the input comes in
    /// quieter, the detector takes what it still holds as read at that level. Audio thread.
    void CarryGainsLeft(const Settings& settings, const BandLanes& inputGain, const BandLanes& moved,
                        const BandLanes& thresholdMove = BandLanes::Ones()) noexcept;

    /// How deep gains at a law's own rates go on a stretch of programme read apart from the bands, from unity: the
    /// gain at the stretch's end and what is left there of the sustain after its last attack.
    struct AttackReading {
        Detector detector;
        BandLanes gain = BandLanes::Ones();
        BandLanes sustainLeft = BandLanes::Zero();
        /// Whether it reads as the compressor itself does, with its dead band and its gate, under which the gain
        /// rests on its average; with the gate's level and that average here.
        bool gated = false;
        BandLanes gateLevel = BandLanes::Zero();
        BandLanes averageGain = BandLanes::Ones();
    };

    /// `reading` stands where a path's compressor does before its first frame, for a stretch that starts there, and
    /// reads as it does. Audio thread.
    static void StartReadingOver(AttackReading& reading) noexcept {
        reading.detector = {};
        reading.gain = reading.averageGain = BandLanes::Constant(kStartGain);
        reading.sustainLeft = reading.gateLevel = BandLanes::Zero();
        reading.gated = true;
    }

    /// `reading` follows `bands`, the crossover's bands before the drive, as the compressor on `settings` would hear
    /// them `levelGain` times as loud, at its slower attack, and with neither dead band nor gate unless it is
    /// `gated`. Audio thread.
    static void ReadAttack(AttackReading& reading, ConstBlock<kBandLanes> bands, const BandLanes& levelGain,
                           const Settings& settings) noexcept;

    /// Where the law of `to` differs from that of `from`, each gain stands no higher than `reading` left it, released
    /// since at the rates of `to` for `frames` frames: gains carried from a law that released fast since the last
    /// word say nothing of the louder words before it, which a slower law still holds. Audio thread.
    void HoldToAttack(const AttackReading& reading, const Settings& from, const Settings& to, int frames) noexcept;

    /// As `HoldToAttack`, for a reading of all the programme there has been from where bands start: each gain whose
    /// law differs stands where it left them, higher or lower, since that reading follows what the law of `to` has
    /// heard, where a carry through the two laws knows only the level it reads now. Audio thread.
    void TakeAttack(const AttackReading& reading, const Settings& from, const Settings& to, int frames) noexcept;

    /// Forgets the levels and gains it has read, and stands as a path's compressor does before its first frame, its
    /// switch and glides apart, so that a reading of the programme from that frame on leaves it where its own run
    /// stands. Audio thread.
    void StartOver() noexcept;

    /// Where each band's gain stands, or goes to over a step to moved crossovers.
    BandLanes Gains() const noexcept { return gain_ * remapLeft_; }

    /// How much of each old band's frequencies each band holds once the crossovers have moved: `[band][old band]`.
    using BandShares = std::array<std::array<float, kProcessBands>, kProcessBands>;

    /// As the crossovers move: each band takes on the gains that held the frequencies it now holds, each old band
    /// weighted by how loud it was there, and what was kept of their levels: the loudest and the usual level, the
    /// gate's level and the last level read, which only a carry before the next block reads, since the detector reads
    /// that block's levels afresh. A band that kept its own gain held other frequencies at it: with every crossover
    /// moved up a quarter of the range, the lowest band took in all of a voice at the gain of the bass, and speech
    /// came out 3 dB over for a second. The gain heard moves there frame by frame over the next 512 frames, or over
    /// what a glide under way had left if that is longer, since a step at the block's edge clicked under a tone.
    /// Audio thread, before the block's `Process`.
    void FollowCrossovers(const BandShares& shares) noexcept;

    /// The share of the compressor's effect in what it passes at the end of the last block, 0 to 1: 1 between
    /// switches while on, less on its way in or out.
    float Heard() const noexcept { return fade_.Heard(); }

    /// As `CarryGains` on the same settings, for bands heard on air whose input moves by `inputGain` over the next
    /// `frames` frames, as a stage before them fades in or out: the gain heard moves to the carried one by an even
    /// step in dB each frame over those frames, with what is left of a step to moved crossovers, since a step at the
    /// block's edge clicked under a tone. Audio thread, before the block's `Process`.
    void GlideGains(const Settings& settings, const BandLanes& inputGain, int frames) noexcept;

    /// For bands heard on air whose input falls as a stage before them fades in or out: the detector takes what it
    /// has read as `heldGain` times as loud, as the input has moved since, and reads the next block `readGain` times
    /// as loud, as the input will stand at the fade's end, so that the gains carried for that level are not pressed
    /// back down by half waves read louder than it. Audio thread, before the block's `Process`.
    void ReadAsAfterFade(const BandLanes& heldGain, const BandLanes& readGain) noexcept {
        detector_.Scale(heldGain);
        readGain_ = readGain;
    }

    /// `deviations` are the crossover's, and `voice` is the mono detector's decision. Off, where `settings` have it
    /// listening, the compressor follows the bands unheard and changes nothing: its gains stand where they would had
    /// it run all along, and switched back on it comes in from there at its own rates. That costs what it costs on.
    void Process(BandBlock block, const BandLanes& deviations, bool voice, const Settings& settings,
                 Meters& meters) noexcept;

private:
    static constexpr float kStartGain = 0.446683592f;  // -7 dB
    /// A step of the gains to moved crossovers is spread over this many frames, the longest block: spread over a
    /// short block, the edges dragged slowly under a tone left 6 dB more above 6 kHz (-75 against -81 dBFS).
    static constexpr int kRemapFrames = static_cast<int>(kMaxBlockFrames);
    /// The loudest level read is kept for one to two of these: longer than a pause in speech, so that a gain that
    /// fell on the last word is not read as too high, and short enough that a gain still releasing from a passage
    /// that has ended is seen for what it is.
    static constexpr int kLoudestWindowFrames = static_cast<int>(2 * kChainRateHz);
    /// The law reads a level no further under the threshold than this, as a ratio: 40 dB.
    static constexpr float kLargestLevelRatio = 100;

    /// What holds for the length of one block.
    struct BlockValues {
        BandLanes threshold;
        BandLanes attack;
        BandLanes gateInput;
    };

    void Shape(BandBlock block, const BandLanes& deviations, bool voice, const Settings& settings,
               Meters& meters) noexcept;
    template <bool Remapping>
    void Compress(BandBlock block, ConstBlock<kBandLanes> levels, const BlockValues& values, const Settings& settings,
                  Meters& meters) noexcept;
    /// The law: the gain that pulls `level` toward `threshold`, before the ceiling of unity.
    static BandLanes Wanted(const CPowerCurve<kBandLanes>& curve, const BandLanes& threshold,
                            const BandLanes& level) noexcept;
    /// The rest of `ReadAttack` for a `gated` reading, on the detector's `levels` before the drive.
    static void ReadGated(AttackReading& reading, ConstBlock<kBandLanes> levels, const BandLanes& levelGain,
                          const BandLanes& attack, const BandLanes& scale, const Settings& settings) noexcept;
    /// Moves `gain` one frame toward `target` at `motion`'s rates and `attack`, and keeps `sustainLeft`; returns the
    /// lanes that released.
    static CLaneMask<kBandLanes> Step(BandLanes& gain, BandLanes& sustainLeft, const BandLanes& target,
                                      const CLaneMask<kBandLanes>& gated, const BandLanes& attack,
                                      const Motion& motion) noexcept;
    void MoveGain(const BandLanes& target, const CLaneMask<kBandLanes>& gated, const BandLanes& attack,
                  const Motion& motion) noexcept;
    /// The gain released at `motion`'s rates for `frames` frames, the first `sustainFrames` of them in the sustain.
    static BandLanes Released(const Motion& motion, const BandLanes& sustainFrames, const BandLanes& frames) noexcept;
    /// Keeps the loudest level the detector read, after the drive and outside the gate, in this window and the one
    /// before it.
    void KeepLoudest(const BandLanes& loudest, int frames) noexcept;
    /// The level the detector usually reads outside the gate, linear; 0 where it has read nothing.
    BandLanes UsualLevel() const noexcept {
        return Select(Less(BandLanes::Zero(), usualWeight_), (usualPower_ / usualWeight_.max(kLevelFloor)).sqrt(),
                      BandLanes::Zero());
    }

    CGainRamp<kBandLanes> drive_;
    Detector detector_;
    BandLanes readGain_ = BandLanes::Ones();  ///< for the next block's levels, see `ReadAsAfterFade`
    BandLanes gateLevel_ = BandLanes::Zero();
    BandLanes gain_ = BandLanes::Constant(kStartGain);
    BandLanes averageGain_ = BandLanes::Constant(kStartGain);
    BandLanes sustainLeft_ = BandLanes::Zero();
    /// The gain when it last stood on its law (falling, resting at its target or in the dead band), and the frames
    /// it has risen toward a higher target since.
    BandLanes lawGain_ = BandLanes::Constant(kStartGain);
    BandLanes risingFrames_ = BandLanes::Zero();
    BandLanes levelNow_ = BandLanes::Zero();  ///< the detector's, at the end of the last block
    BandLanes loudestNow_ = BandLanes::Zero();
    BandLanes loudestBefore_ = BandLanes::Zero();
    /// The level the detector usually reads outside the gate: the power of each block's loudest, averaged over some
    /// seconds and weighed by `usualWeight_`, which is 0 while nothing has been read.
    BandLanes usualPower_ = BandLanes::Zero();
    BandLanes usualWeight_ = BandLanes::Zero();
    int windowLeft_ = kLoudestWindowFrames;
    /// The deepest the gain heard stood on its law in the window of `loudestNow_`, and the frames since.
    BandLanes deepestNow_ = BandLanes::Ones();
    BandLanes deepestFrames_ = BandLanes::Zero();
    CGainRamp<kBandLanes> outputGain_;
    Glide voiceThreshold_;
    CAttackGlide attack_;
    Glide voiceMix_;
    CGainRamp<kBandLanes> voiceMixRamp_;
    CSwitchFade<kBandLanes> fade_;
    /// Where the crossovers moved, what is left of the gain's step to the frequencies each band now holds, and the
    /// frames over which it is still spread.
    BandLanes remapLeft_ = BandLanes::Ones();
    int remapFrames_ = 0;
};

// Both roads of the compressor take the law and the step, the steady one frame by frame in its audio loop: inline, so
// that the loop keeps them in its body.

inline BandLanes CBandProcess::Wanted(const CPowerCurve<kBandLanes>& curve, const BandLanes& threshold,
                                      const BandLanes& level) noexcept {
    return curve.Evaluate((threshold / level).min(kLargestLevelRatio));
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

}  // namespace vantik::dsp
