#include "dsp/stages/input_stage.h"

#include <algorithm>
#include <cmath>

namespace vantik::dsp {

CInputStage::Settings CInputStage::Prepare(const SettingsRecord& station, const StageContext& context) {
    // The gate's peak falls by a factor of ln(100) x 10 x T over a block of 256 frames, about 18.2 dB, and at the
    // same rate per second in blocks of any other length.
    constexpr double kReferenceBlockSeconds = 256.0 / kChainRateHz;
    const double referenceDecay = std::log(100.0) * 10 * kReferenceBlockSeconds;
    const double blocksOfReference = context.timing.Seconds() / kReferenceBlockSeconds;
    return {.gain = DbToLinear(station.gain.in),
            .gateThreshold = DbToLinear(context.setup.gate),
            .gateDecay = static_cast<float>(std::pow(referenceDecay, blocksOfReference)),
            .level = CProgrammeMeter::Prepare(context.timing),
            .loudness = CLufsMeter::Prepare(station.r128)};
}

void CInputStage::Report(const Meters& meters, const SettingsRecord& station, InputVu& vu) {
    meters.level.Report(vu.vu);
    vu.standby = meters.standby;
    CLufsMeter::Report(meters.loudness, station.r128.vutype, vu);
}

void CInputStage::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    gain_.Apply(block, settings.gain);
    const StereoFrame peaks = meters.level.Process(block, settings.level);
    loudness_.Process(block, settings.loudness, meters.loudness);

    gateLevel_ = std::max(gateLevel_ * settings.gateDecay, peaks.maxCoeff());
    meters.standby = gateLevel_ < settings.gateThreshold;
}

}  // namespace vantik::dsp
