#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ranges>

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
    using Edges = std::array<float, Bands - 1>;
    /// How far the edges move at once, as a knob turned: a step within it swaps the filters under their memory
    /// without a sound.
    static constexpr float kCleanStep = 1.03f;
    /// A longer step glides, by this factor every `kGlideFrames`: 20 Hz to 20 kHz in some 230 ms.
    static constexpr float kGlideStep = 1.02f;
    static constexpr std::size_t kGlideFrames = 64;
    /// For 100 ms after a glide the balance of the bands follows this many times as fast.
    static constexpr std::size_t kQuickFrames = 9600;
    static constexpr float kQuickBalance = 50;

    struct Settings {
        bool on = false;
        bool midSide = false;  ///< the bands carry mid and side
        bool linked = false;   ///< both channels of a band count as the louder one for the balance
        int listen = 0;        ///< from 1 on, the only band that is heard
        float fidelityCoefficient = 0;
        Ballistics ballistics;
        Edges edgesHz{};  ///< where the edges go, as the filters take them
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
            .edgesHz = Clamped(preset.freq),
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
            SkipGlide();  // back on, nothing heard glides from where the edges stood
            return;
        }
        if (settings.midSide) {
            ToMidSide(stereo);
        }
        SplitGliding(stereo, bands, settings);
        meters.in.Update(PeakOf(bands), settings.ballistics);

        FollowBalance(bands, settings);
        if (settings.linked) {
            fidelity_.Link();
        }
        if (!standby) {
            meters.deviations = fidelity_.Deviations();
        }
    }

    /// Settings that come in while the split is not heard take their edges at once, without a glide.
    void SkipGlide() noexcept { heard_ = false; }

    /// The smoothed levels of the bands that their balance is measured on.
    const Lanes<kLanes>& BalanceLevels() const noexcept { return fidelity_.Levels(); }

    /// The balance forgets what it has read, for a split that reads a stretch apart and weighs only that.
    void ForgetBalance() noexcept { fidelity_.Forget(); }

    /// The balance as it would stand had each band come `gain` times as loud all along before the last `frames`
    /// frames, when its levels stood at `earlier`: what the split has heard since is left as it is, and only what is
    /// left in the levels of before scales, so that a move the balance has made since is not taken twice. The
    /// deviations standing in `meters`, which hold through a pause, move as far as the balance does. Returns that
    /// move, in dB.
    Lanes<kLanes> CarryBalance(const Lanes<kLanes>& earlier, std::int64_t frames, const Lanes<kLanes>& gain,
                               const Settings& settings, Meters& meters) noexcept {
        const Lanes<kLanes> before = fidelity_.Deviations();
        const float kept = static_cast<float>(
            std::exp(static_cast<double>(frames) * std::log1p(-static_cast<double>(settings.fidelityCoefficient))));
        fidelity_.Lift(earlier, kept, gain);
        if (settings.linked) fidelity_.Link();
        const Lanes<kLanes> moved = fidelity_.Deviations() - before;
        meters.deviations += moved;
        return moved;
    }

    /// Where the filters' edges stand as they glide; none while the split has not run since it was last off.
    const Edges* HeardEdges() const noexcept { return heard_ ? &heardHz_ : nullptr; }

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
    static Edges Clamped(const Edges& hz) noexcept {
        Edges clamped;
        std::ranges::transform(hz, clamped.begin(), ClampCrossoverHz);
        return clamped;
    }

    /// Whether every edge of `from` lies within a clean step of `to`.
    static bool WithinCleanStep(const Edges& from, const Edges& to) noexcept {
        return std::ranges::all_of(std::views::iota(std::size_t{0}, from.size()), [&](std::size_t edge) {
            const float ratio = to[edge] / from[edge];
            return !std::isfinite(ratio) || (ratio <= kCleanStep && ratio >= 1 / kCleanStep);
        });
    }

    /// Alike, a wild value alike too, so that a glide towards one ends.
    static bool SameEdges(const Edges& a, const Edges& b) noexcept {
        return std::ranges::equal(a, b, [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); });
    }

    /// Moves each edge a glide's step towards `to`, or onto it where it is that close.
    static Edges StepTowards(const Edges& from, const Edges& to) noexcept {
        Edges next;
        for (std::size_t edge = 0; edge < from.size(); ++edge) {
            next[edge] = from[edge] * std::clamp(to[edge] / from[edge], 1 / kGlideStep, kGlideStep);
            if (!std::isfinite(next[edge])) next[edge] = to[edge];
        }
        return next;
    }

    /// A long step of the edges, taken at once, would turn the bands' phases under the running filters, and a fade
    /// from the old split to the new one would meet the two out of phase; so the edges glide there. A step within a
    /// clean one, from rest, is taken at once.
    void SplitGliding(ConstStereoBlock stereo, Block<kLanes> bands, const Settings& settings) noexcept {
        if (!heard_ || SameEdges(heardHz_, settings.edgesHz) ||
            (!gliding_ && WithinCleanStep(heardHz_, settings.edgesHz))) {
            heard_ = true;
            gliding_ = false;
            heardHz_ = settings.edgesHz;
            crossover_.Split(stereo, bands, settings.crossover);
            return;
        }
        gliding_ = true;
        quickFrames_ = kQuickFrames;
        for (std::size_t frame = 0; frame < stereo.size(); frame += kGlideFrames) {
            const std::size_t frames = std::min(kGlideFrames, stereo.size() - frame);
            if (!SameEdges(heardHz_, settings.edgesHz)) {
                heardHz_ = StepTowards(heardHz_, settings.edgesHz);
                glide_ = CCrossover<Bands>::Design(heardHz_);
            }
            const auto& coefficients = SameEdges(heardHz_, settings.edgesHz) ? settings.crossover : glide_;
            crossover_.Split(stereo.subspan(frame, frames), bands.subspan(frame, frames), coefficients);
        }
    }

    /// The balance of the bands follows the programme slowly, but a glide of the edges moves the programme from band
    /// to band at once: while it lasts, and for a while after, the balance moves fast, as it would have stood there.
    void FollowBalance(ConstBlock<kLanes> bands, const Settings& settings) noexcept {
        float coefficient = settings.fidelityCoefficient;
        if (quickFrames_ > 0) {
            coefficient = std::min(1.0f, coefficient * kQuickBalance);
            quickFrames_ -= std::min(quickFrames_, bands.size());
        }
        fidelity_.Follow(bands, coefficient);
    }

    CCrossover<Bands> crossover_;
    std::size_t quickFrames_ = 0;                       ///< how much longer the balance moves fast
    bool heard_ = false;                                ///< the filters have run
    Edges heardHz_{};                                   ///< where the filters' edges stand
    bool gliding_ = false;                              ///< the edges move towards the settings' in steps
    typename CCrossover<Bands>::Coefficients glide_{};  ///< where they stand
    CFidelityTracker<Bands> fidelity_;
};

}  // namespace vantik::dsp
