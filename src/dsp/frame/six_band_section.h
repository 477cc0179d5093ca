#pragma once

#include <cstdint>
#include <optional>

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/frame/preset_mode.h"
#include "dsp/stages/band_expander.h"
#include "dsp/stages/band_lookahead.h"
#include "dsp/stages/band_process.h"
#include "dsp/stages/band_stereo_fx.h"
#include "dsp/stages/crossover6.h"

namespace vantik::dsp {

/// The six-band crossover and the stages that work on its bands, in their order. It is itself a stage.
/// While no stage needs the crossover, the whole signal passes as one band through the side effects; a change between
/// the two fades from one to the other.
class CSixBandSection {
public:
    struct Settings {
        StagePresence present;
        bool split = false;               ///< the crossover is needed, and the chain processing
        CCrossover6::Settings crossover;  ///< as it runs while split or fading
        CBandExpander::Settings expander;
        CBandProcess::Settings process;
        CBandStereoFx::Settings sideLimiter;  ///< on the bands, or on the whole signal as one band
        CBandStereoFx::Settings sideCleaner;
        CBandLookahead::Settings lookahead;
        std::array<float, kProcessBands> centresHz;  ///< of the bands, between their crossovers
    };

    struct Meters {
        CCrossover6::Meters crossover;
        CBandExpander::Meters expander;
        CBandProcess::Meters process;
        CBandStereoFx::Meters sideLimiter;
        CBandStereoFx::Meters sideCleaner;
        CBandLookahead::Meters lookahead;
    };

    CSixBandSection();

    static Settings Prepare(const PresetRecord& preset, const StageContext& context);
    static int GetLatency(const Settings& settings);
    static void Report(const Meters& meters, const PresetRecord& preset, VuRecord& vu);

    /// See `CBandProcess::CarryGains`.
    void CarryGains(const Settings& from, const Settings& to, const BandLanes& inputGain, bool holdToDeepest = false,
                    float earlierFrames = 0) noexcept {
        if (from.crossover.midSide && !to.crossover.midSide) process_.ShareLanesToLeftRight();
        process_.CarryGains(from.process, to.process, inputGain, BandLanes::Ones(), holdToDeepest, earlierFrames);
    }

    /// See `CBandProcess::CarryGainsLeft`.
    void CarryGainsLeft(const Settings& settings, const BandLanes& inputGain, const BandLanes& moved,
                        const BandLanes& thresholdMove) noexcept {
        process_.CarryGainsLeft(settings.process, inputGain, moved, thresholdMove);
    }

    /// The smoothed band levels that the crossover measures the balance on.
    BandLanes BalanceLevels() const noexcept { return crossover_.BalanceLevels(); }

    /// The crossover's balance carried for bands that come in `inputGain` times as loud as it read them before the
    /// last `frames` frames, when its levels stood at `earlier` (`CBandSplit::CarryBalance`), along with the balance
    /// the compressor listens on at rest. Returns how many times higher each band's threshold stands on the balance
    /// carried than on the one before.
    BandLanes CarryBalance(const BandLanes& earlier, std::int64_t frames, const BandLanes& inputGain,
                           const Settings& settings, Meters& meters) noexcept {
        const BandLanes before = FidelityGains(meters.crossover.deviations, settings.process.fidelity);
        const BandLanes moved =
            crossover_.CarryBalance(earlier, frames, inputGain, settings.crossover, meters.crossover);
        listened_.deviations += moved;
        return FidelityGains(meters.crossover.deviations, settings.process.fidelity) / before;
    }

    /// See `CBandProcess::HoldToAttack`.
    void HoldToAttack(const CBandProcess::AttackReading& reading, const Settings& from, const Settings& to,
                      int frames) noexcept {
        process_.HoldToAttack(reading, from.process, to.process, frames);
    }

    /// See `CBandProcess::TakeAttack`.
    void TakeAttack(const CBandProcess::AttackReading& reading, const Settings& from, const Settings& to,
                    int frames) noexcept {
        process_.TakeAttack(reading, from.process, to.process, frames);
    }

    /// See `CBandProcess::StartOver`; the compressor alone.
    void StartOver() noexcept { process_.StartOver(); }

    BandLanes BandGains() const noexcept { return process_.Gains(); }

    /// See `CBandProcess::GlideGains`.
    void GlideGains(const Settings& settings, const BandLanes& inputGain, int frames) noexcept {
        process_.GlideGains(settings.process, inputGain, frames);
    }

    /// See `CBandProcess::ReadAsAfterFade`.
    void ReadAsAfterFade(const BandLanes& heldGain, const BandLanes& readGain) noexcept {
        process_.ReadAsAfterFade(heldGain, readGain);
    }

    /// True while the bands' compressor is heard whole in what the section passes: its share there is its own share
    /// within the split bands times the split bands' share against the whole band. Both switch together, at the
    /// bypass switch or where the compressor alone needs the crossover, but the split bands come in later by as long
    /// as the look-ahead holds the signal back, so the compressor's own fade would say it is heard while the bands
    /// still catch up unheard.
    bool IsCompressing() const noexcept { return CompressorShare() == 1; }

    /// The share of the compressor's effect in what the section passes at the end of the last block, 0 to 1.
    float CompressorShare() const noexcept { return fade_.Heard() * process_.Heard(); }

    const CCrossover6& GetCrossover() const noexcept { return crossover_; }

    /// The crossover alone reads `block`, which stays as it is, and the stages after it hear none of it: for filters
    /// that take in what a new sound would have given them before the bands read on. Audio thread.
    void SplitOnly(ConstStereoBlock block, bool standby, const Settings& settings) noexcept;

    CBandLookahead& GetLookahead() noexcept { return lookahead_; }
    const CBandLookahead& GetLookahead() const noexcept { return lookahead_; }

    /// `standby` is the input stage's verdict on this block, and `voice` the mono detector's.
    void Process(StereoBlock block, bool standby, bool voice, const Settings& settings, Meters& meters) noexcept;

    /// For settings that come in unheard: the crossover takes its new edges at once, and the bands follow edges
    /// from there on. Their gains at such a change are the carry's to set, not a moved crossover's.
    void SkipGlide() noexcept {
        crossover_.SkipGlide();
        followedHz_.reset();
    }

private:
    struct SideEffects {
        CBandStereoFx limiter;
        CBandStereoFx cleaner;
    };

    /// What the band stages do on a way through the section: run, or, on the whole band while the section rests,
    /// pass as the switched-off stages they are then, or nothing while the whole band is the dry side of a fade.
    enum class BandStages { Run, Rest, Skip };

    /// One of the two ways through the section. The whole band has side effects of its own, since both ways run
    /// while one fades into the other.
    struct Way {
        const CCrossover6::Settings& crossover;
        SideEffects& sides;
        BandStages bandStages;
    };

    void ProcessBands(StereoBlock block, bool standby, bool voice, Way way, const Settings& settings,
                      Meters& meters) noexcept;

    /// The crossover splits a copy of `block` into `bands`, on the settings' edges, and leaves `block` as it is.
    void SplitCopy(ConstStereoBlock block, BandBlock bands, bool standby, const Settings& settings,
                   CCrossover6::Meters& meters) noexcept;
    /// While the section rests for the compressor alone, switched off: it follows the bands unheard, split apart
    /// from a copy of the block, so that switched back on it comes in where it would stand had it run all along.
    /// Back from a rest of 3 s it came in where a moment of the programme sent its gains, up to 1.9 dB loud on
    /// speech.
    void ListenWhileResting(ConstStereoBlock block, bool standby, bool voice, const Settings& settings,
                            Meters& meters) noexcept;

    /// As the crossover's edges move, the bands' dynamics take on the state of the frequencies that each band now
    /// holds (`CBandProcess::FollowCrossovers`), from block to block while the bands run.
    void FollowEdges() noexcept;

    CCrossover6 crossover_;
    CBandExpander expander_;
    CBandProcess process_;
    SideEffects bandSides_;
    CBandLookahead lookahead_;
    SideEffects wholeSides_;
    /// At rest the section holds the signal back as far as the look-ahead says it does while off: the crossover
    /// adds nothing then. The band stages' filters and look-ahead catch up before the bands are heard.
    CSwitchFade<2> fade_{CBandLookahead::kLongestDelayFrames, CBandLookahead::kLongestDelayFrames};
    std::optional<Crossovers<kProcessBands>> followedHz_;  ///< the edges the bands' dynamics last followed
    /// The split the compressor listens to while the section rests: its balance stands through a pause, as the bands'
    /// does while they run, and takes up where theirs stood.
    CCrossover6::Meters listened_;
    bool listenedAtRest_ = false;  ///< since the bands last ran, so that they take its balance up
};

}  // namespace vantik::dsp
