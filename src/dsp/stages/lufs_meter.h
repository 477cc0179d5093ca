#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/filters/iir_cascade.h"
#include "dsp/filters/resampler.h"
#include "params/settings.h"
#include "params/value_history.h"

namespace vantik::dsp {

/// Measures loudness and true peak after ITU-R BS.1770. Its readings move in steps of 100 ms.
class CLufsMeter {
public:
    struct Settings {
        std::size_t longTermBlocks = 1;  ///< gating blocks of 400 ms, one step apart
    };

    struct Reading {
        float loudness = -70;  ///< LUFS
        float truePeak = -70;  ///< dBTP

        float PeakToLoudness() const noexcept { return truePeak - loudness; }
    };

    struct Meters {
        Reading momentary;
        Reading shortTerm;
        Reading longTerm;

        const Reading& Of(Bs1770VuType window) const noexcept;
    };

    CLufsMeter();

    static Settings Prepare(const R128Settings& station);

    /// Writes the loudness figures that the input's and the output's meter records share.
    static void Report(const Meters& meters, Bs1770VuType userWindow, auto& vu) {
        vu.bs_moment = meters.momentary.loudness;
        vu.bs_short = meters.shortTerm.loudness;
        vu.bs_long = meters.longTerm.loudness;
        vu.bs_user = meters.Of(userWindow).loudness;
        vu.bs_psr = meters.shortTerm.PeakToLoudness();
        vu.bs_plr = meters.longTerm.PeakToLoudness();
    }

    void Process(ConstStereoBlock block, const Settings& settings, Meters& meters) noexcept;

    /// The course of the long-term loudness. It changes only when `CompletedSteps` does.
    const CValueHistory& History() const noexcept { return history_; }
    std::uint64_t CompletedSteps() const noexcept { return completedSteps_; }

private:
    using KWeighting = CIirCascade<2, 2, float>;

    /// 100 ms of signal.
    struct Step {
        double energy = 0;      ///< the sum of its K-weighted squares
        double meanSquare = 0;  ///< of the gating block that ends with it
        float truePeak = 0;
    };

    static constexpr std::size_t kKeptSteps = 1200;

    void CompleteStep(const Settings& settings, Meters& meters) noexcept;
    const Step& StepsAgo(std::size_t age) const noexcept;
    double MeanAbove(double gate, std::size_t blocks) const noexcept;
    double GatedMean(std::size_t blocks) const noexcept;
    float TruePeakOver(std::size_t steps) const noexcept;

    KWeighting::Coefficients weightingCoefficients_;
    KWeighting weighting_;
    CInterpolator oversampler_;
    Step current_;
    std::size_t currentFrames_ = 0;
    std::uint64_t completedSteps_ = 0;
    std::array<Step, kKeptSteps> steps_;  ///< a ring, indexed by the count of steps
    CValueHistory history_;
};

}  // namespace vantik::dsp
