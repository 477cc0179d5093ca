/*
 * Scales the low band until its clip level is 1, meters its peak, clamps it and scales it back,
 * all inside the callback of the band split, while the upper band passes at unity gain.
 */
#include "dsp/stages/bass_clipper.h"

#include <limits>

namespace vantik::dsp {

CBassClipper::Settings CBassClipper::Prepare(const BassClipPreset& preset, const StageContext& context) {
    constexpr double kMeterDbPerSecond = 20;
    const float thresholdDb = preset.threshold + preset.base_thres;
    // The threshold cancels between the two gains: at -6 dB with 3 dB of drive, bass goes up 9 dB
    // and down 6, so unclipped bass keeps drive plus postgain.
    return {.on = preset.on && context.processing,
            .crossover = DesignCrossoverLr4(preset.freq),
            .inputGain = DbToLinear(preset.drive + preset.base_drive - thresholdDb),
            .outputGain = DbToLinear(thresholdDb + preset.postgain),
            .ballistics = Ballistics::Rising(context.timing, kMeterDbPerSecond)};
}

void CBassClipper::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    const bool ran = fade_.Process(block, settings.on, [&](StereoBlock wet) {
        split_.Process(wet, settings.crossover, [&](Block<4> bands) { ClipBass(bands, settings, meters); });
    });
    if (!ran) meters = {};
}

void CBassClipper::ClipBass(Block<4> bands, const Settings& settings, Meters& meters) noexcept {
    inputGain_.Apply(bands, PerBand(std::array{settings.inputGain, 1.0f}));
    // Read before the clamp, which would hide the overshoot: a peak of 2 gives 0.5, and anything
    // under 1 gives 1.
    meters.gain.Update(BandOf(PeakOf(bands), 0).max(1).inverse(), settings.ballistics);

    // The largest float leaves finite upper-band samples unchanged.
    const Lanes<4> ceiling = PerBand(std::array{1.0f, std::numeric_limits<float>::max()});
    for (auto& frame : bands) {
        frame = frame.min(ceiling).max(-ceiling);
    }
    outputGain_.Apply(bands, PerBand(std::array{settings.outputGain, 1.0f}));
}

}  // namespace vantik::dsp
