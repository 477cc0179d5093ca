#pragma once

#include "dsp/filters/fidelity_tracker.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/filters/two_way_split.h"
#include "dsp/stages/agc_core.h"

namespace vantik::dsp {

/// Levels the programme in two bands. The gains act between the two halves of a Linkwitz-Riley crossover.
class CAgc {
    using Core = CAgcCore<kAgcBands>;

public:
    struct Settings {
        Core::Settings core;
        CTwoWaySplit::Coefficients crossover;
        bool fidelityLinked;
        float fidelitySmoothing;  ///< per frame
        Lanes<4> fidelityShare;
        float splitHz;  ///< between the two bands
    };

    struct Meters {
        Core::Meters core;
        Lanes<4> deviations = Lanes<4>::Zero();  ///< dB of each band over the mean of both
    };

    static Settings Prepare(const AgcPreset& preset, const StageContext& context);
    static int GetLatency() { return 4; }
    static void Report(const Meters& meters, const AgcPreset& preset, AgcVu& vu);

    /// See `CAgcCore::CarryGains`. Where the old settings had it off, its detector read the programme all the same,
    /// and the gain it is carried to stands for the programme now: it comes in at its own rates from there, not at
    /// the speed of a stage back from rest, which a pause in the time unheard would send to its highest gain.
    void CarryGains(const Settings& from, const Settings& to) noexcept {
        core_.CarryGains(from.core, to.core);
        if (from.core.listening) fade_.TakeOverRunning();
    }

    /// See `CAgcCore::TakeOver`: from the wide AGC, which ran until now while this one rested.
    template <class Other>
    void TakeOver(const Other& other, const typename Other::Settings& from, const Settings& to) noexcept {
        core_.TakeOver(other.Leveller(), from, to.core);
        fade_.TakeOverRunning();
    }

    const Core& Leveller() const noexcept { return core_; }

    /// See `CAgcCore::SameLanes`; the crossover and the band balance, which all lanes share, count too.
    static Lanes<4> SameLanes(const Settings& a, const Settings& b) noexcept {
        const bool shared = a.splitHz == b.splitHz && a.fidelityLinked == b.fidelityLinked &&
                            a.fidelitySmoothing == b.fidelitySmoothing && (a.fidelityShare == b.fidelityShare).all();
        return shared ? Core::SameLanes(a.core, b.core) : Lanes<4>::Zero();
    }

    /// See `CAgcCore::KeepLanes`; the lanes are those of the two bands.
    void KeepLanes(const Core& carried, const Lanes<4>& lanes) noexcept { core_.KeepLanes(carried, lanes); }

    /// Reads a stretch of programme heard before, as an AGC that is off listens, so that a new sound's AGC, carried
    /// over from the old one's state, stands where its own detector and law put the programme: the old state cannot
    /// tell what another crossover, detector, dead band, gate or band balance would have read. Nothing is heard.
    /// Audio thread.
    void Rehear(ConstStereoBlock block, bool standby, bool voice, const Settings& settings) noexcept;

    /// Forgets all it has heard and stands as a path's AGC does before its first frame, its switch apart, so that a
    /// reading of the programme from that frame on leaves it where its own run stands. Audio thread.
    void StartOver() noexcept {
        split_ = {};
        balance_ = {};
        core_ = {};
    }

    /// See `CAgcCore::Passing`; the lanes are those of the two bands.
    Lanes<4> Passing(const Settings& settings) const noexcept { return core_.Passing(settings.core); }

    /// See `CAgcCore::PassingOn`.
    Lanes<4> PassingOn(const Settings& settings) const noexcept { return core_.PassingOn(settings.core); }

    /// The share of its effect heard: 0 at rest, 1 on, between while it ramps in or out after a switch.
    float Heard() const noexcept { return fade_.Heard(); }

    /// `standby` is the input stage's verdict on this block, and `voice` the mono detector's.
    void Process(StereoBlock block, bool standby, bool voice, const Settings& settings, Meters& meters) noexcept;

private:
    /// Runs the side chain over `copy`, a copy of the programme that it may change: the balance and the gains follow
    /// it as they would on, and nothing is heard. Both ways of listening come here: the block itself while the AGC
    /// is switched off, and a stretch heard before that `Rehear` reads again for a new sound.
    void Listen(StereoBlock copy, bool standby, bool voice, const Settings& settings) noexcept;
    void FollowBalance(ConstBlock<4> bands, bool standby, const Settings& settings, Meters& meters) noexcept;

    CTwoWaySplit split_;
    CFidelityTracker<kAgcBands> balance_;
    Core core_;
    CSwitchFade<2> fade_{static_cast<std::size_t>(GetLatency())};
};

}  // namespace vantik::dsp
