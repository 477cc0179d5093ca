#include "dsp/stages/bass_enhancer.h"

#include <algorithm>

#include "dsp/filters/crossover.h"

namespace vantik::dsp {

CBassEnhancer::Settings CBassEnhancer::Prepare(const ToneFxPreset& preset) {
    Settings settings{.on = preset.bass_on,
                      .fixed = preset.bass_fix_mode,
                      .coefficients = {},
                      .gainDb = preset.bass_gain,
                      .thresholdDb = preset.bass_threshold,
                      .slope = preset.bass_efficiency * 10,
                      .attack = FallFactor(preset.bass_attack),
                      .release = RiseFactor(preset.bass_release)};
    for (int section = 0; section < Filter::kSections; ++section) {
        const double damping = kButterworth4Damping[section % 2];
        settings.coefficients.Set(section, 0, DesignLowpass(preset.bass_freq, damping));
        settings.coefficients.Set(section, 1, section < 2 ? DesignAllpass(preset.bass_freq, damping) : Biquad{});
    }
    return settings;
}

void CBassEnhancer::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    if (!settings.on) {
        meters = {};
        return;
    }
    CBlockBuffer<4> feedBuffer;
    CBlockBuffer<4> bandBuffer;
    const auto feed = feedBuffer.First(block.size());
    const auto bands = bandBuffer.First(block.size());
    DuplicateIntoBands(block, feed);
    filter_.Process(feed, bands, settings.coefficients);

    if (settings.fixed) {
        gain_ = DbToLinear(settings.gainDb);
    }
    ScaleExtraBass(bands, settings.fixed ? gain_ : TargetFor(bands, settings), settings);
    SumBands(bands, block);
    meters.gain = gain_;
}

/// The gain for the level that the louder channel's bass has at the end of the block.
[[gnu::flatten]] float CBassEnhancer::TargetFor(ConstBlock<4> bands, const Settings& settings) noexcept {
    auto detector = detector_;
    Lanes<4> levels = Lanes<4>::Zero();
    for (const auto& frame : bands) {
        levels = detector.Step(frame);
    }
    detector_ = detector;
    // A level that is not a number would hold the gain on its way up for as long as it lasts: take full scale.
    const auto bass = BandOf(levels, 0);
    const float level = bass.hasNaN() ? 1.0f : bass.maxCoeff();
    const float shortfallDb = settings.thresholdDb - LinearToDb(level);
    return DbToLinear(std::min(std::max(settings.slope * shortfallDb, 0.0f), settings.gainDb));
}

/// Scales the low-pass band to what must be added to the all-pass band, with the gain on its way to the target.
void CBassEnhancer::ScaleExtraBass(Block<4> bands, float target, const Settings& settings) noexcept {
    float gain = gain_;
    std::size_t frame = 0;
    for (; frame < bands.size() && gain != target; ++frame) {
        gain = gain > target ? std::max(gain * settings.attack, target) : std::min(gain * settings.release, target);
        bands[frame].head<2>() *= gain - 1;
    }
    Scale(bands.subspan(frame), PerBand(std::array{gain - 1, 1.0f}));
    gain_ = gain;
}

}  // namespace vantik::dsp
