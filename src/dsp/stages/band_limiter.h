#pragma once

#include <optional>
#include <vector>

#include "dsp/filters/gain_ramp.h"
#include "dsp/filters/hilbert.h"
#include "dsp/filters/resampler.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/band_split.h"
#include "params/preset/multiband.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// The three-band limiter: it splits the signal by a crossover of its own and limits the envelope of each band, with
/// no attack and no release. The low and the middle band are limited at reduced rates, which keeps their distortion
/// below 2 and 8 kHz.
class CBandLimiter {
    using Split = CBandSplit<kLimiterBands>;
    static constexpr int kLanes = Split::kLanes;

public:
    struct Settings {
        bool switchedOn = false;                          ///< in the preset; without it the meters stay as they were
        bool on = false;                                  ///< switched on, in the chain, and the chain processing
        Split::Settings split;                            ///< as it runs while the limiter is on or fading
        Lanes<kLanes> fidelity = Lanes<kLanes>::Zero();   ///< 0 to 1
        Lanes<kLanes> inputGain = Lanes<kLanes>::Ones();  ///< brings the threshold to full scale
        Lanes<kLanes> outputGain = Lanes<kLanes>::Ones();
        Ballistics ballistics;
    };

    struct Meters {
        Split::Meters split;
        CGainMeter<kLanes> gain;
    };

    static Settings Prepare(const BandLimPreset& preset, const StageContext& context);
    static void Report(const Meters& meters, BandLimVu& vu);
    static int GetLatency(const Settings& settings) noexcept;

    CBandLimiter();

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

    /// For settings that come in unheard: the split takes its new edges at once.
    void SkipGlide() noexcept { split_.SkipGlide(); }

    /// On its way in during the last block, how many times as loud as it takes them in its effect brings out the
    /// peaks, in each channel, over the way in so far; 1 at other times. Its make-up comes in within the fade, far
    /// faster than a limiter after it falls at its own attack.
    StereoFrame PeaksRise() const noexcept { return rise_; }

private:
    /// The way of one band: down to its own rate, through the limiter, up again, and into line with the others.
    class CBandPath {
    public:
        explicit CBandPath(const std::optional<ResamplingFilter>& filter);

        /// Returns the lowest gain of each channel.
        StereoFrame Limit(Block<kLanes> bands, std::size_t band) noexcept;

    private:
        std::size_t factor_;
        std::size_t paddingFrames_;
        std::vector<float> taps_;
        std::optional<CDecimator> decimator_;
        CHilbertLimiter limiter_;
        std::optional<CInterpolator> interpolator_;
        CDelayLine<2> padding_;
    };

    void LimitBands(Block<kLanes> bands, const Settings& settings, Meters& meters) noexcept;

    Split split_;
    CFidelityShare<kLanes> fidelity_;
    CCeilingGlide<kLanes> ceiling_;
    CGainRamp<kLanes> inputGain_;
    std::array<CBandPath, kLimiterBands> paths_;
    CGainRamp<kLanes> outputGain_;
    CSwitchFade<2> fade_;  // no dry delay: while off, the limiter adds none

    /// Its input, held back as far as its effect, so that the two are compared frame for frame; filled only on the
    /// way in, which lasts longer unheard than that delay.
    CDelayLine<2> aligned_;
    std::size_t wayInFrames_ = 0;
    StereoFrame wetPeak_ = StereoFrame::Zero();
    StereoFrame dryPeak_ = StereoFrame::Zero();
    StereoFrame rise_ = StereoFrame::Ones();
};

}  // namespace vantik::dsp
