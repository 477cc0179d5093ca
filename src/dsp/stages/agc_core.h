#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <type_traits>

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/iir_cascade.h"
#include "dsp/filters/offset_glide.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/power_curve.h"
#include "dsp/stages/settling_gains.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/agc.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// The leveller inside both AGCs, for the two channels of one band or of two. Between a drive and a post gain, it
/// slowly turns down what lies above the threshold; its own gain never exceeds 0 dB.
template <std::size_t Bands>
class CAgcCore {
    static constexpr int kLanes = kLanesFor<Bands>;
    using Values = Lanes<kLanes>;

    /// The gain law has no memory, so it takes several frames at a time.
    static constexpr int kCurveLanes = 16;

    using Highpass = CIirCascade<kLanes, kButterworth4Damping.size(), double>;

public:
    using Controls = AgcControls<std::conditional_t<Bands == 1, float, std::array<float, Bands>>>;

    /// Speeds the attack up while the programme is getting louder.
    struct AutoAttack {
        AutoAttMode mode;
        bool symmetric;      ///< while it is getting quieter too
        Values baseRate;     ///< dB/s
        Values extraRate;    ///< dB/s, at the full trend
        Values start;        ///< dB of trend
        Values inverseSpan;  ///< 1 / dB
        Values gainAverage;  ///< this and the next two: smoothing per block
        Values inputAverage;
        Values inputReference;
    };

    struct Settings {
        bool on;
        bool listening;  ///< the detector reads the programme while the leveller is off, where the preset has it
        bool matrixed;   ///< the lanes carry mid and side
        bool highpassOn;
        typename Highpass::Coefficients highpass;  ///< keeps deep bass out of the lowest band's detector
        Values drive;
        Values postGain;
        typename CHalfWaveDetector<kLanes>::Mode detector;
        int voiceHalfWaves;
        Values threshold;
        typename COffsetGlide<kLanes>::Settings voiceOffset;
        Values ratio;  ///< the exponent of the gain law, which `curve` holds for its frames
        CPowerCurve<kCurveLanes> curve;
        bool gateOn;
        Values gate;
        Values deadBandUp;
        Values deadBandDown;
        Values attack;   ///< factor per frame
        Values release;  ///< factor per frame
        Values sustainFrames;
        AutoAttack autoAttack;
        Ballistics levelBallistics;
        Ballistics gainBallistics;
    };

    /// A new value is what an AGC that is off shows.
    struct Meters {
        CLevelMeter<kLanes> input;
        CGainMeter<kLanes> gain;
        CLevelMeter<kLanes> output;
        Values gated = Values::Ones();  ///< 1 or 0

        bool IsGated(std::size_t band) const noexcept { return BandOf(gated, band).maxCoeff() > 0; }
    };

    static Settings Prepare(const Controls& controls, const StageContext& context);

    /// 1 in each lane whose side chain reads the programme and sets its gain alike under both, on or off, else 0:
    /// there a gain carried over keeps its course, and there is nothing for a new sound's leveller to hear again.
    static Values SameLanes(const Settings& a, const Settings& b) noexcept;

    /// Takes the gains and the levels read from `carried` in the lanes where `lanes` is 1, so that a lane whose law
    /// does not change keeps them to the bit when the others have read the programme again. Audio thread.
    void KeepLanes(const CAgcCore& carried, const Values& lanes) noexcept;

    /// Writes what the meter records of the two AGCs share.
    static void Report(const Meters& meters, const Controls& controls, auto& vu) {
        meters.input.Report(vu.in);
        meters.gain.Report(vu.gain);
        meters.output.Report(vu.out);
        ReportRateLimits(controls, vu);
        vu.vu_on = controls.on;
    }

    /// Moves the gains from where the settings `from` hold them to where `to` would hold them on the same programme,
    /// for a new sound that takes on this state. Audio thread.
    void CarryGains(const Settings& from, const Settings& to) noexcept;

    /// For a new sound whose AGC is of the other kind from the old one's: takes on the gains that `other` holds with
    /// its settings `from`, carried over to where this one's law with `to` puts the same programme, and leaves its
    /// automatic attack's trends flat. A band of the two-band AGC reads the wide one's level; the wide one reads the
    /// louder band's. Audio thread.
    template <std::size_t OtherBands>
    void TakeOver(const CAgcCore<OtherBands>& other, const typename CAgcCore<OtherBands>::Settings& from,
                  const Settings& to) noexcept {
        constexpr int kOtherLanes = CAgcCore<OtherBands>::kLanes;
        for (int lane = 0; lane < static_cast<int>(Bands) * 2; ++lane) {
            const int channel = lane % 2;
            std::optional<float> level;
            for (int source = channel; source < static_cast<int>(OtherBands) * 2 && source < kOtherLanes; source += 2) {
                if (OtherBands == 1 || Bands == 1 || source == lane) {
                    const auto found = other.LevelRead(source, from);
                    if (found && (!level || *found > *level)) level = found;
                }
            }
            gain_[lane] = to.ratio[lane] == 0 ? RestingGain(lane, to)
                          : level             ? GainAtLevel(*level, to.threshold[lane] / to.drive[lane], to.ratio[lane])
                                              : 1;
        }
        gainAverage_ = gain_;
        inputReference_ = inputAverage_;
    }

    /// The level each lane has read while it was not gated, averaged over the last seconds, after the drive: 0 in a
    /// lane that has read nothing.
    const Values& LevelsRead() const noexcept { return inputAverage_; }

    /// What the leveller passes in each lane, from its drive to its post gain: 1 while it is off.
    Values Passing(const Settings& settings) const noexcept {
        return settings.on ? PassingOn(settings) : Values(Values::Ones());
    }

    /// What the leveller passes with its effect heard whole, switched on or not: off, its gain is the one it follows
    /// unheard.
    Values PassingOn(const Settings& settings) const noexcept { return settings.drive * gain_ * settings.postGain; }

    /// While the leveller is off: its side chain follows the block as it would were the leveller on, and nothing
    /// reaches the sound. So the gain stands where it would had the leveller run all along, and the level read
    /// stands for the programme now: a leveller switched on, or a new preset's, comes in from there. Its gain kept
    /// from the start instead stood for no programme at all, and an AGC off from the start and then switched on came
    /// in 8 dB loud on speech; carried from the level alone, as loud, since in a pause the level falls at once and
    /// the gain only at its release.
    void Listen(ConstBlock<kLanes> block, const Values& thresholdGain, bool voice, const Settings& settings) noexcept;

    /// `thresholdGain` moves each lane's threshold for this block.
    void Process(Block<kLanes> block, const Values& thresholdGain, bool voice, const Settings& settings,
                 Meters& meters) noexcept;

private:
    template <std::size_t>
    friend class CAgcCore;

    static constexpr float kStartGain = 0.4466836f;  // -7 dB

    /// Where a lane whose law never asks for less than unity (a ratio of 0) stands once it has run a while on the
    /// settings: risen from where it starts to within its dead band of unity, and never moved since, whatever the
    /// programme. Carried to unity instead, a band at a ratio of 0 and a dead band of 5 dB came in 5 dB louder than
    /// in the preset's own run, and for good; a slow AGC above it made that heard in every pause.
    static float RestingGain(int lane, const Settings& settings) noexcept {
        return std::clamp(settings.deadBandDown[lane], kStartGain, 1.0f);
    }

    /// The programme's level at this leveller's input in one lane, as log2 of the linear one, before the drive of
    /// `settings`: the average of the levels read while the lane was not gated, over the last seconds. A gain is a
    /// poor witness of it: it lags by its own rates, stands still in its dead band and under the gate, and at unity
    /// tells nothing; carried from the gain, a new preset with other rates came in up to 12 dB off its own level.
    /// Before the average has read anything, the gain is all there is.
    std::optional<float> LevelRead(int lane, const Settings& settings) const noexcept {
        constexpr float kNothingRead = 1e-6f;
        if (inputAverage_[lane] > kNothingRead) return std::log2(inputAverage_[lane] / settings.drive[lane]);
        return LevelOfGain(gain_[lane], settings.threshold[lane] / settings.drive[lane], settings.ratio[lane]);
    }

    void Follow(ConstBlock<kLanes> block, Block<kLanes> sideChain, const Values& thresholdGain, bool voice,
                const Settings& settings) noexcept;
    void Detect(ConstBlock<kLanes> block, Block<kLanes> levels, bool voice, const Settings& settings) noexcept;
    void UpdateGate(ConstBlock<kLanes> levels, const Settings& settings) noexcept;
    void AverageInput(ConstBlock<kLanes> levels, const AutoAttack& settings) noexcept;
    Values AttackFactor(const Settings& settings) const noexcept;
    [[gnu::flatten]] static void LevelsToTargets(Block<kLanes> levels, const Values& threshold,
                                                 const Settings& settings) noexcept;
    [[gnu::flatten]] void FollowTargets(Block<kLanes> targets, const Settings& settings) noexcept;

    /// `whenOpen` in the lanes that are not gated.
    Values UnlessGated(const Values& whenOpen, const Values& whenGated) const noexcept {
        return Select(Less(Values::Zero(), gated_), whenGated, whenOpen);
    }

    Highpass highpass_;
    CGainRamp<kLanes> detectorDrive_;
    CGainRamp<kLanes> audioDrive_;
    CGainRamp<kLanes> postGain_;
    CHalfWaveDetector<kLanes> detector_;
    COffsetGlide<kLanes> voiceOffset_;

    std::size_t framesSinceGateDecision_ = 0;
    Values gateWindowPeak_ = Values::Zero();
    Values gated_ = Values::Ones();

    Values inputAverage_ = Values::Zero();
    Values inputReference_ = Values::Zero();
    Values gainAverage_ = Values::Constant(kStartGain);

    Values gain_ = Values::Constant(kStartGain);
    Values sustainLeft_ = Values::Zero();  ///< frames
};

/// Makes `agc`, carried over, take on `reheard`, which has read the programme again, but for the lanes where `lanes`
/// is 1: those keep the gains and the levels read that `agc` held, so that a lane whose law does not change keeps
/// them to the bit. Audio thread.
template <class Agc, class LaneMask>
void TakeReheard(Agc& agc, const Agc& reheard, const LaneMask& lanes) noexcept {
    const auto carried = agc.Leveller();
    agc = reheard;
    agc.KeepLanes(carried, lanes);
}

extern template class CAgcCore<1>;
extern template class CAgcCore<2>;

}  // namespace vantik::dsp
