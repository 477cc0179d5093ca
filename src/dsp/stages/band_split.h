#pragma once

#include <cstddef>

#include "dsp/filters/crossover.h"
#include "dsp/filters/fidelity_tracker.h"
#include "dsp/filters/peak_hold_meter.h"
#include "dsp/stages/stage_context.h"

namespace vantik::dsp {

/// The way into and out of a multi-band section: it splits the signal, meters the bands on both sides, measures their
/// balance, and adds them up again.
template <std::size_t Bands>
class CBandSplit {
public:
    static constexpr int kLanes = kLanesFor<Bands>;
    static constexpr int kNominalLatencyFrames = 4;

    struct Settings {
        bool on = false;
        bool midSide = false;  ///< the bands carry mid and side
        bool linked = false;   ///< both channels of a band count as the louder one for the balance
        int listen = 0;        ///< from 1 on, the only band that is heard
        float fidelityCoefficient = 0;
        Ballistics ballistics;
        typename CCrossover<Bands>::Coefficients crossover;
    };

    struct Meters {
        CLevelMeter<kLanes> in;
        CLevelMeter<kLanes> out;
        Lanes<kLanes> deviations = Lanes<kLanes>::Zero();  ///< of `CFidelityTracker`, for the stages of the section
    };

    /// From a preset object that has `freq`, `listen` and `fidelity_speed`.
    static Settings Prepare(const auto& preset, bool needed, bool linked, const StageContext& context) {
        const bool on = needed && context.processing;
        return {
            .on = on,
            .midSide = on && context.setup.band_matricing,
            .linked = linked,
            .listen = preset.listen,
            .fidelityCoefficient = SettlingCoefficient(preset.fidelity_speed),
            .ballistics = Ballistics::Falling(context.timing),
            .crossover = CCrossover<Bands>::Design(preset.freq),
        };
    }

    /// Uses `stereo` up. While off, the first band carries the whole signal. In `standby` the deviations stay.
    void Split(StereoBlock stereo, Block<kLanes> bands, bool standby, const Settings& settings,
               Meters& meters) noexcept {
        if (!settings.on) {
            Samples(bands).setZero();
            ReplaceBand(bands, 0, stereo);
            meters = {};
            return;
        }
        if (settings.midSide) {
            ToMidSide(stereo);
        }
        crossover_.Split(stereo, bands, settings.crossover);
        meters.in.Update(PeakOf(bands), settings.ballistics);

        fidelity_.Follow(bands, settings.fidelityCoefficient);
        if (settings.linked) {
            fidelity_.Link();
        }
        if (!standby) {
            meters.deviations = fidelity_.Deviations();
        }
    }

    static void Recombine(ConstBlock<kLanes> bands, StereoBlock stereo, const Settings& settings,
                          Meters& meters) noexcept {
        if (!settings.on) {
            ExtractBand(bands, 0, stereo);
            return;
        }
        meters.out.Update(PeakOf(bands), settings.ballistics);
        if (settings.listen >= 1 && settings.listen <= static_cast<int>(Bands)) {
            ExtractBand(bands, settings.listen - 1, stereo);
        } else {
            SumBands(bands, stereo);
        }
        if (settings.midSide) {
            ToLeftRight(stereo);
        }
    }

    static int GetLatency(const Settings& settings) noexcept { return settings.on ? kNominalLatencyFrames : 0; }

    /// Into a meter record that has `splitin` and `splitout`.
    static void Report(const Meters& meters, auto& vu) noexcept {
        meters.in.Report(vu.splitin);
        meters.out.Report(vu.splitout);
    }

private:
    CCrossover<Bands> crossover_;
    CFidelityTracker<Bands> fidelity_;
};

}  // namespace vantik::dsp
