#pragma once

#include "dsp/filters/half_wave_detector.h"
#include "dsp/filters/iir_cascade.h"
#include "params/preset/effects.h"

namespace vantik::dsp {

/// Raises the bass, either by a fixed gain or only while it is weak. An eighth-order Linkwitz-Riley low-pass gives
/// the extra bass, and the signal that it joins gets the same turn of phase from an all-pass.
class CBassEnhancer {
    /// The low-pass in band 0, the all-pass in band 1.
    using Filter = CIirCascade<4, 4, double>;

public:
    struct Settings {
        bool on = false;
        bool fixed = true;
        Filter::Coefficients coefficients;
        float gainDb = 0;       ///< the fixed gain, or the most that weak bass gets
        float thresholdDb = 0;  ///< bass below it is weak
        float slope = 0;        ///< dB of gain for each dB below the threshold
        float attack = 1;       ///< factor per frame
        float release = 1;      ///< factor per frame
    };

    struct Meters {
        float gain = 1;
    };

    static Settings Prepare(const ToneFxPreset& preset);

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    float TargetFor(ConstBlock<4> bands, const Settings& settings) noexcept;
    void ScaleExtraBass(Block<4> bands, float target, const Settings& settings) noexcept;

    Filter filter_;
    CHalfWavePeakDetector<4> detector_;
    float gain_ = 1;
};

}  // namespace vantik::dsp
