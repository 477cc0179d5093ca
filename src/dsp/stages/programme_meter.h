#pragma once

#include <cmath>

#include "dsp/filters/peak_hold_meter.h"
#include "params/vu/shapes.h"

namespace vantik::dsp {

/// Writes the peak and the hold line of each channel in dB.
inline void ReportChannels(const CLevelMeter<2>& meter, PeakHoldStereo& vu) {
    for (const int channel : {0, 1}) {
        vu.hold[channel] = LinearToDb(meter.Holds()[channel]);
        vu.pk[channel] = LinearToDb(meter.Peaks()[channel]);
    }
}

/// The meter of the chain's input and of its output: peak, hold line and smoothed power of each channel.
/// It is a plain value that lives among the `Meters`.
class CProgrammeMeter {
public:
    struct Settings {
        Ballistics ballistics;
        float smoothing = 0;  ///< per block; the power covers 99 % of a step in about a second
    };

    static Settings Prepare(BlockTiming timing) {
        return {Ballistics::Falling(timing), static_cast<float>(std::log(100.0) * timing.Seconds())};
    }

    /// Returns the block's peaks.
    StereoFrame Process(ConstStereoBlock block, const Settings& settings) noexcept {
        const StereoFrame peaks = PeakOf(block);
        peaks_.Update(peaks, settings.ballistics);
        meanSquare_ += (EnergyOf(block) / static_cast<float>(block.size()) - meanSquare_) * settings.smoothing;
        return peaks;
    }

    void Report(VuPeakHoldStereo& vu) const {
        ReportChannels(peaks_, vu);
        vu.vu = {PowerToDb(meanSquare_[0]), PowerToDb(meanSquare_[1])};
    }

private:
    CLevelMeter<2> peaks_;
    StereoFrame meanSquare_ = StereoFrame::Zero();
};

}  // namespace vantik::dsp
