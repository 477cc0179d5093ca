#include "dsp/stages/band_stereo_fx.h"

#include <algorithm>

namespace vantik::dsp {
namespace {

constexpr float kDbPerPercent = -0.5f;
constexpr float kCutAbovePercent = 99.9f;

/// No block starts with a lower gain, and it is the end of the limiter's meter: -50 dB.
constexpr float kLowestGain = 0.0031622777f;

// Values with which the gain of a mid signal stays at 1.
constexpr float kMidThreshold = 10000;
constexpr float kMidAttack = 0.1f;
constexpr float kMidRelease = 100;

/// `side` in the side lanes, and one value in all the mid lanes.
BandLanes WithMid(float mid, const BandLanes& side) {
    return Select(Less(PerChannel<kBandLanes>(0, 1), BandLanes::Ones()), BandLanes::Constant(mid), side);
}

/// Writes the reduction of each band, and the largest hold and the mean peak of all, in percent.
void ReportPercent(const CBandStereoFx::Meters& meters, float (*toPercent)(float gain), BandPeakPercent& bands,
                   PeakPercent& overall) {
    const auto shown = [](float percent) { return std::clamp(percent, 0.0f, 100.0f); };
    float peakSum = 0;
    for (std::size_t band = 0; band < kProcessBands; ++band) {
        const float peak = toPercent(meters.Peak(band));
        bands.hold[band] = shown(toPercent(meters.Hold(band)));
        bands.pk[band] = shown(peak);
        peakSum += peak;
    }
    overall.hold = std::ranges::max(bands.hold);
    overall.pk = shown(peakSum / kProcessBands);
}

}  // namespace

CBandStereoFx::Settings CBandStereoFx::Prepare(const StereoFxPreset& preset, Role role, const StageContext& context) {
    const bool limiter = role == Role::Limiter;
    const BandLanes percent = WithMid(0, PerBand(limiter ? preset.lim_threshold : preset.clean_threshold));
    return {
        .on = preset.on && (limiter ? preset.lim_on : preset.clean_on) && context.processing,
        .role = role,
        .threshold = WithMid(kMidThreshold, DbToLinear(percent * kDbPerPercent)),
        .attack = limiter ? WithMid(kMidAttack, FallFactor(PerBand(preset.lim_attack))) : BandLanes::Zero(),
        .release = WithMid(kMidRelease, RiseFactor(PerBand(limiter ? preset.lim_release : preset.clean_release))),
        .cut = Less(BandLanes::Constant(kCutAbovePercent), percent),
        .ballistics = Ballistics::Rising(context.timing),
    };
}

void CBandStereoFx::Report(const Meters& meters, Role role, StereoFxVu& vu) {
    if (role == Role::Limiter) {
        const auto decibelScale = [](float gain) { return std::abs(LinearToDb(gain) / kDbPerPercent); };
        ReportPercent(meters, decibelScale, vu.lim_bdvu, vu.lim_vu);
    } else {
        const auto linearScale = [](float gain) { return 100 - 100 * gain; };
        ReportPercent(meters, linearScale, vu.clean_bdvu, vu.clean_vu);
    }
}

void CBandStereoFx::Process(BandBlock block, bool midSide, const Settings& settings, Meters& meters) noexcept {
    if (!settings.on) {
        meters = {};
        return;
    }
    gain_ = Select(settings.cut, BandLanes::Zero(), gain_.max(kLowestGain));
    const BandLanes lowest = LimitSides(block, midSide, settings);
    meters.Update(lowest.max(settings.role == Role::Limiter ? kLowestGain : 0), settings.ballistics);
}

[[gnu::flatten]] BandLanes CBandStereoFx::LimitSides(BandBlock block, bool midSide, const Settings& settings) noexcept {
    auto detector = detector_;
    BandLanes gain = gain_;
    BandLanes lowest = BandLanes::Ones();
    for (BandLanes& frame : block) {
        // From left and right, the side is the whole difference: twice what the crossover's matrix delivers.
        const BandLanes sides = midSide ? frame : SumAndDifference(frame);
        const BandLanes level =
            settings.role == Role::Limiter ? detector.Step(sides) : LinkChannels(detector.Step(frame));

        const BandLanes target = settings.threshold / level.max(settings.threshold);
        gain = target.min(gain * settings.release).max(gain * settings.attack);
        lowest = lowest.min(gain);

        const BandLanes limited = sides * gain;
        frame = midSide ? limited : SumAndDifference(limited) * 0.5f;
    }
    detector_ = detector;
    gain_ = gain;
    return lowest;
}

}  // namespace vantik::dsp
