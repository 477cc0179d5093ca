#pragma once

#include "dsp/filters/switch_fade.h"
#include "dsp/stages/agc_core.h"

namespace vantik::dsp {

/// Levels the programme as one band. A preset runs either this or `CAgc`.
class CAgcWide {
    using Core = CAgcCore<1>;

public:
    using Settings = Core::Settings;
    using Meters = Core::Meters;

    static Settings Prepare(const AgcWidePreset& preset, const StageContext& context) {
        return Core::Prepare(preset, context);
    }

    static void Report(const Meters& meters, const AgcWidePreset& preset, AgcWideVu& vu);

    /// See `CAgc::CarryGains`.
    void CarryGains(const Settings& from, const Settings& to) noexcept {
        core_.CarryGains(from, to);
        if (from.listening) fade_.TakeOverRunning();
    }

    /// See `CAgcCore::TakeOver`: from the two-band AGC, which ran until now while this one rested.
    template <class Other>
    void TakeOver(const Other& other, const typename Other::Settings& from, const Settings& to) noexcept {
        core_.TakeOver(other.Leveller(), from.core, to);
        fade_.TakeOverRunning();
    }

    const Core& Leveller() const noexcept { return core_; }

    static Lanes<2> SameLanes(const Settings& a, const Settings& b) noexcept { return Core::SameLanes(a, b); }

    /// See `CAgcCore::KeepLanes`.
    void KeepLanes(const Core& carried, const Lanes<2>& lanes) noexcept { core_.KeepLanes(carried, lanes); }

    /// See `CAgc::Rehear`.
    void Rehear(ConstStereoBlock block, bool voice, const Settings& settings) noexcept;

    /// See `CAgc::StartOver`.
    void StartOver() noexcept { core_ = {}; }

    /// See `CAgcCore::Passing`.
    Lanes<2> Passing(const Settings& settings) const noexcept { return core_.Passing(settings); }

    /// See `CAgcCore::PassingOn`.
    Lanes<2> PassingOn(const Settings& settings) const noexcept { return core_.PassingOn(settings); }

    /// The share of its effect heard: 0 at rest, 1 on, between while it ramps in or out after a switch.
    float Heard() const noexcept { return fade_.Heard(); }

    /// `voice` is the mono detector's verdict.
    void Process(StereoBlock block, bool voice, const Settings& settings, Meters& meters) noexcept;

private:
    /// See `CAgc::Listen`.
    void Listen(StereoBlock copy, bool voice, const Settings& settings) noexcept;

    Core core_;
    CSwitchFade<2> fade_;  // no delay, as the two-band one has it
};

}  // namespace vantik::dsp
