/*
 * Limits three bands separately and puts them back together with equal delay. Each block is split,
 * raised so that the threshold meets full scale, limited band by band, lowered again and
 * recombined, all inside a fade. While the limiter comes in, its output peaks are also compared
 * with its delayed input, which gives the rise reported to callers. The paths, the split and these
 * peaks keep state, so blocks must arrive in order.
 */
#include "dsp/stages/band_limiter.h"

namespace vantik::dsp {
namespace {

constexpr ResamplingFilter kLowBandFilter{16, 513, 2000.0 / kChainRateHz};
constexpr ResamplingFilter kMidBandFilter{4, 129, 8000.0 / kChainRateHz};

/// In frames of each band's own rate.
constexpr std::size_t kHilbertDelay = 35;

/// The nominal delay of a band before its padding. A resampled band really comes `factor - 1` frames earlier.
constexpr std::size_t PathFrames(const std::optional<ResamplingFilter>& filter) {
    // The low band takes 512 + 35 * 16 = 1072 frames, the middle one 128 + 35 * 4 = 268 and the
    // high one 35.
    return filter ? filter->taps - 1 + kHilbertDelay * filter->factor : kHilbertDelay;
}

// This must stay the longest path: each band's padding is this minus its own path in unsigned
// arithmetic, which would wrap below zero. The paddings are now 0, 804 and 1037 frames.
constexpr std::size_t kLatencyFrames = PathFrames(kLowBandFilter);

/// Under it, a channel taken in on the way in counts as silent: -100 dBFS.
constexpr float kSilentPeak = 1e-5f;

}  // namespace

CBandLimiter::Settings CBandLimiter::Prepare(const BandLimPreset& preset, const StageContext& context) {
    const SetupPreset& setup = context.setup;
    StageContext running = context;
    // The split is prepared as if the chain were processing, because it still runs while the
    // limiter fades out.
    running.processing = true;
    // The threshold is taken off before the limiter and put back after it: at -6 dB the bands go
    // in 6 dB louder and come out 6 dB quieter, apart from drive, post gain and mix.
    const Lanes<kLanes> thresholdDb = PerBand(preset.base_thres) + PerBandIf(preset.threshold_on, preset.threshold);
    return {
        .switchedOn = preset.on,
        .on = preset.on && context.processing,
        .split = Split::Prepare(preset, /*needed=*/true, setup.stereo_link && !setup.band_matricing, running),
        .fidelity = PerBandIf(preset.fidelity_on, preset.fidelity) / 100,
        .inputGain = DbToLinear(PerBandIf(preset.drive_on, preset.drive) - thresholdDb),
        .outputGain = DbToLinear(PerBand(preset.postgain) + thresholdDb + PerBandIf(preset.mix_on, preset.mix)),
        .ballistics = Ballistics::Rising(context.timing),
    };
}

void CBandLimiter::Report(const Meters& meters, BandLimVu& vu) {
    Split::Report(meters.split, vu);
    meters.gain.Report(vu.gain);
}

int CBandLimiter::GetLatency(const Settings& settings) noexcept {
    return settings.on ? Split::GetLatency(settings.split) + static_cast<int>(kLatencyFrames) : 0;
}

CBandLimiter::CBandLimiter()
    : paths_{CBandPath(kLowBandFilter), CBandPath(kMidBandFilter), CBandPath(std::nullopt)},
      fade_(0, Split::kNominalLatencyFrames + kLatencyFrames),
      aligned_(Split::kNominalLatencyFrames + kLatencyFrames) {}

void CBandLimiter::Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept {
    // Read before the fade advances, so it tells how the block begins.
    const bool comingIn = settings.on && fade_.Heard() < 1;
    std::optional<ConstBlock<2>> dry;
    if (comingIn) {
        // Must precede the fade, which works on the block in place and would leave no clean input
        // to compare with.
        dry = aligned_.Delay(block, Split::kNominalLatencyFrames + kLatencyFrames);
    } else {
        wayInFrames_ = 0;
        wetPeak_ = dryPeak_ = StereoFrame::Zero();
    }
    const bool ran = fade_.Process(block, settings.on, [&](StereoBlock wet) {
        CBlockBuffer<kLanes> buffer;
        const auto bands = buffer.First(wet.size());
        split_.Split(wet, bands, /*standby=*/false, settings.split, meters.split);

        // Needs the deviations the split has just measured. The ceiling is lowered after the input
        // gain and raised after the output gain, so the limiter meets the bands at the altered
        // level.
        ceiling_.Follow(FidelityGains(meters.split.deviations, fidelity_.Follow(settings.fidelity, wet.size())));
        inputGain_.Apply(bands, settings.inputGain);
        ceiling_.Lower(bands);
        LimitBands(bands, settings, meters);
        outputGain_.Apply(bands, settings.outputGain);
        ceiling_.Raise(bands);

        Split::Recombine(bands, wet, settings.split, meters.split);
        // Until its delay has passed, what it brings out was taken in before the way in began.
        if (dry && wayInFrames_ >= Split::kNominalLatencyFrames + kLatencyFrames) {
            wetPeak_ = wetPeak_.max(PeakOf(wet));
            dryPeak_ = dryPeak_.max(PeakOf(*dry));
        }
    });
    // Switched on but not running, the readings are cleared; switched off in the preset, they are
    // left alone.
    if (!ran && settings.switchedOn) meters = {};
    // Added after the fade, so the test inside it sees only the frames of earlier blocks.
    if (comingIn) wayInFrames_ += block.size();
    const bool heard = comingIn && fade_.Heard() > 0;
    // Peaks of 0.5 out and 0.25 in give 2, while a quieter output gives 1. The floor keeps silent
    // input from dividing by zero.
    rise_ = heard ? StereoFrame((wetPeak_ / dryPeak_.max(kSilentPeak)).max(1)) : StereoFrame::Ones();
}

void CBandLimiter::LimitBands(Block<kLanes> bands, const Settings& settings, Meters& meters) noexcept {
    Lanes<kLanes> lowestGain = Lanes<kLanes>::Ones();
    for (std::size_t band = 0; band < kLimiterBands; ++band) {
        // Each band owns two neighbouring lanes, one per channel: band 2 fills lanes 4 and 5.
        lowestGain.segment<2>(2 * band) = paths_[band].Limit(bands, band);
    }
    meters.gain.Update(lowestGain, settings.ballistics);
}

// The padding line is sized from a member declared before it, so that order matters. An empty
// filter leaves both resamplers empty, and the band is limited at the full rate.
CBandLimiter::CBandPath::CBandPath(const std::optional<ResamplingFilter>& filter)
    : factor_(filter ? filter->factor : 1),
      paddingFrames_(kLatencyFrames - PathFrames(filter)),
      taps_(HilbertTapCount(kHilbertDelay)),
      decimator_(filter),
      limiter_(kHilbertDelay),
      interpolator_(filter),
      padding_(paddingFrames_) {
    DesignHilbert(taps_, kHilbertDelay, HilbertWindow::Rect);
}

StereoFrame CBandLimiter::CBandPath::Limit(Block<kLanes> bands, std::size_t band) noexcept {
    CBlockBuffer<2> buffer;
    const auto signal = buffer.First(bands.size());
    ExtractBand(bands, band, signal);

    CBlockBuffer<2> reducedBuffer;
    // Without a decimator this is the signal itself, limited in place. Otherwise the block length
    // must be a multiple of the factor: 64 frames become 4 at a factor of 16.
    const auto reduced = decimator_ ? reducedBuffer.First(signal.size() / factor_) : signal;
    if (decimator_) {
        decimator_->Process(signal, reduced);
    }
    const StereoFrame lowestGain = limiter_.Process(reduced, taps_);
    if (interpolator_) {
        interpolator_->Process(reduced, signal);
    }

    ReplaceBand(bands, band, padding_.Delay(signal, paddingFrames_));
    return lowestGain;
}

}  // namespace vantik::dsp
