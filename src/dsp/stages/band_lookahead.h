#pragma once

#include <optional>

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/band_lanes.h"
#include "dsp/stages/lookahead_core.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/multiband.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Limits the peaks of each of the six bands to its own threshold, with a short look-ahead.
class CBandLookahead {
    using Core = CLookaheadCore<kBandLanes>;

public:
    struct Settings {
        bool on = false;
        /// While off it holds the signal back as far as it says, so that it fades between two sounds of the same
        /// delay; where the preset's mode leaves it out, it holds nothing back, and says so all the same.
        std::size_t offDelayFrames = 0;
        BandLanes fidelity = BandLanes::Zero();  ///< 0 to 1
        BandLanes preGain = BandLanes::Ones();   ///< brings the threshold to full scale
        Core::Settings core;
        BandLanes postGain = BandLanes::Ones();
        Ballistics ballistics;
    };

    using Meters = CGainMeter<kBandLanes>;

    /// `present`: the preset's mode has the stage.
    static Settings Prepare(const BandLookPreset& preset, bool present, const StageContext& context);
    static void Report(const Meters& meters, const BandLookPreset& preset, BandLookVu& vu);

    /// Counted whether or not the stage is on.
    static int GetLatency(const Settings& settings) noexcept { return static_cast<int>(settings.core.delayFrames); }

    /// `deviations` are the crossover's. `bandsComingIn`: the compressor before it is on its way back in, and brings
    /// peaks that the limiter, which held the bands as they came without it, has not met.
    void Process(BandBlock block, const BandLanes& deviations, bool bandsComingIn, const Settings& settings,
                 Meters& meters) noexcept;

    /// As it stands before its first frame, for a path that reads all the programme there has been again from there.
    /// Taken on from a sound whose mode leaves it out, it came in as from a rest, caught up on the first peaks at any
    /// speed and kept the depth they asked for: from Vexmor into TZ II 0.3 s after the start, two bands stood 8 and
    /// 13 dB deeper than their own run once heard.
    void StartOver() noexcept {
        fade_.SkipFade();
        handBackFloor_.reset();
        loudestUnheard_.reset();
        core_.SetGain(Less(BandLanes::Zero(), BandLanes::Ones()), BandLanes::Ones());
    }

    /// The limiter of each band, for a change that sets a new sound's from an old one's.
    Core& GetCore() noexcept { return core_; }
    const Core& GetCore() const noexcept { return core_; }

    static constexpr std::size_t kLongestDelayFrames = 961;

private:
    /// Lets the depth it caught up on unheard be heard only as fast as it could have pressed down from where the
    /// bands stood while it was off, and returns the lowest gain heard of each lane, of the core's `gains`, frame by
    /// frame.
    BandLanes HandBack(BandBlock wet, const Settings& settings, ConstBlock<kBandLanes> gains) noexcept;

    /// While it comes back unheard: takes in the peaks of `wet`, as the core meets them.
    void FollowLoudestUnheard(ConstBlock<kBandLanes> wet) noexcept;
    /// Keeps the core's gain no higher than the loudest peak met unheard lets it stand, seen as `view` sees peaks.
    void HoldUnderTheLoudestUnheard(LookaheadView view) noexcept;

    CFidelityShare<kBandLanes> fidelity_;
    CCeilingGlide<kBandLanes> ceiling_;
    CGainRamp<kBandLanes> preGain_;
    Core core_{kLongestDelayFrames};
    CGainRamp<kBandLanes> postGain_;
    /// On the way back from a rest: the deepest gain of each lane heard yet, falling at the attack from where the bands
    /// stood while it was off.
    std::optional<BandLanes> handBackFloor_;
    /// On the way back from a rest, while unheard: the loudest peak of each lane that the core has met.
    std::optional<BandLanes> loudestUnheard_;
    CSwitchFade<kBandLanes> fade_{kLongestDelayFrames, kLongestDelayFrames};
};

}  // namespace vantik::dsp
