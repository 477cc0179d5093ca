#include "dsp/frame/six_band_section.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {

using Role = CBandStereoFx::Role;

namespace {

/// The crossover at rest: the whole signal in the first band, as the left and right channels. Made on first use, by
/// the code of the CPU level that runs; the section's constructor is the first, so that the audio thread only reads.
const CCrossover6::Settings& WholeBand() noexcept {
    static const CCrossover6::Settings wholeBand{};
    return wholeBand;
}

/// The middle of each band on a log scale, from the lowest note heard to the highest.
std::array<float, kProcessBands> CentresOf(const Crossovers<kProcessBands>& crossovers) {
    std::array<float, kProcessBands> centres;
    for (std::size_t band = 0; band < kProcessBands; ++band) {
        const float below = band == 0 ? 20.0f : crossovers[band - 1];
        const float above = band + 1 == kProcessBands ? 20000.0f : crossovers[band];
        centres[band] = std::sqrt(below * above);
    }
    return centres;
}

}  // namespace

CSixBandSection::CSixBandSection() {
    WholeBand();
}

CSixBandSection::Settings CSixBandSection::Prepare(const PresetRecord& preset, const StageContext& context) {
    const auto crossover = CCrossover6::Prepare(preset, context);
    const StereoFxPreset& stereoFx = preset.stereofx;
    const StagePresence present = PresenceIn(preset);
    const bool split = CCrossover6::IsNeeded(preset) && context.processing;
    CBandProcess::Settings process = CBandProcess::Prepare(preset.bandprocess, context);
    // Off, the compressor follows the bands unheard while the chain processes: in place where they are split for
    // another stage, or else split apart for it alone while the section rests.
    process.listening = context.processing;
    return {.present = present,
            .split = split,
            .crossover = crossover,
            .expander = CBandExpander::Prepare(preset.bandexp, OnlyIf(present.bandExpander, context)),
            .process = process,
            .sideLimiter = CBandStereoFx::Prepare(stereoFx, Role::Limiter, context),
            .sideCleaner = CBandStereoFx::Prepare(stereoFx, Role::Cleaner, context),
            .lookahead = CBandLookahead::Prepare(preset.bandlook, present.bandLookahead, context),
            .centresHz = CentresOf(preset.bandprocess.freq)};
}

void CSixBandSection::FollowEdges() noexcept {
    const Crossovers<kProcessBands>* heard = crossover_.HeardEdges();
    if (!heard) {
        followedHz_.reset();
        return;
    }
    if (followedHz_ && *followedHz_ != *heard) {
        // Each band's frequencies as octaves from 20 Hz to 20 kHz; an old band's content is taken as spread evenly
        // over its octaves.
        const auto octaves = [](const Crossovers<kProcessBands>& edges, std::size_t band) {
            const float below = band == 0 ? 20.0f : std::clamp(edges[band - 1], 20.0f, 20000.0f);
            const float above = band + 1 == kProcessBands ? 20000.0f : std::clamp(edges[band], 20.0f, 20000.0f);
            return std::pair{std::log2(below), std::log2(std::max(above, below))};
        };
        CBandProcess::BandShares shares{};
        for (std::size_t band = 0; band < kProcessBands; ++band) {
            const auto [low, high] = octaves(*heard, band);
            for (std::size_t old = 0; old < kProcessBands; ++old) {
                const auto [oldLow, oldHigh] = octaves(*followedHz_, old);
                const float overlap = std::max(std::min(high, oldHigh) - std::max(low, oldLow), 0.0f);
                shares[band][old] = oldHigh > oldLow ? overlap / (oldHigh - oldLow) : 0.0f;
            }
        }
        process_.FollowCrossovers(shares);
    }
    followedHz_ = *heard;
}

int CSixBandSection::GetLatency(const Settings& settings) {
    const int split = settings.split ? CCrossover6::GetLatency(settings.crossover) : 0;
    return split + CBandLookahead::GetLatency(settings.lookahead);
}

void CSixBandSection::Report(const Meters& meters, const PresetRecord& preset, VuRecord& vu) {
    CCrossover6::Report(meters.crossover, preset.bandprocess, vu.bandprocess);
    CBandExpander::Report(meters.expander, vu.bandexp);
    CBandProcess::Report(meters.process, preset.bandprocess, vu.bandprocess);
    CBandStereoFx::Report(meters.sideLimiter, Role::Limiter, vu.stereofx);
    CBandStereoFx::Report(meters.sideCleaner, Role::Cleaner, vu.stereofx);
    CBandLookahead::Report(meters.lookahead, preset.bandlook, vu.bandlook);
}

void CSixBandSection::Process(StereoBlock block, bool standby, bool voice, const Settings& settings,
                              Meters& meters) noexcept {
    fade_.HoldDry(settings.lookahead.offDelayFrames);
    fade_.Process(
        block, settings.split,
        [&](StereoBlock wet) {
            ProcessBands(wet, standby, voice, {settings.crossover, bandSides_, BandStages::Run}, settings, meters);
        },
        [&](StereoBlock dry) {
            const BandStages stages = !settings.split && fade_.IsSilent() ? BandStages::Rest : BandStages::Skip;
            if (stages == BandStages::Rest && settings.process.listening)
                ListenWhileResting(dry, standby, voice, settings, meters);
            ProcessBands(dry, standby, voice, {WholeBand(), wholeSides_, stages}, settings, meters);
        });
}

void CSixBandSection::SplitOnly(ConstStereoBlock block, bool standby, const Settings& settings) noexcept {
    // A section that neither splits nor listens at rest leaves its crossover where it stands.
    if (!settings.split && !settings.process.listening) return;
    BandBuffer buffer;
    CCrossover6::Meters unheard;
    SplitCopy(block, buffer.First(block.size()), standby, settings, unheard);
}

void CSixBandSection::SplitCopy(ConstStereoBlock block, BandBlock bands, bool standby, const Settings& settings,
                                CCrossover6::Meters& meters) noexcept {
    CBlockBuffer<2> copyBuffer;
    const StereoBlock copy = copyBuffer.First(block.size());
    std::copy(block.begin(), block.end(), copy.begin());
    crossover_.Split(copy, bands, standby, settings.crossover, meters);
}

void CSixBandSection::ListenWhileResting(ConstStereoBlock block, bool standby, bool voice, const Settings& settings,
                                         Meters& meters) noexcept {
    BandBuffer buffer;
    const BandBlock bands = buffer.First(block.size());
    // The crossover's filters and balance follow the programme too, so that they are warm when the bands come back;
    // through a pause the compressor reads the balance that stood before it, as it does while the bands run.
    SplitCopy(block, bands, standby, settings, listened_);
    process_.Process(bands, listened_.deviations, voice, settings.process, meters.process);
    // Its gains follow the edges it hears now: edges moved during the rest are not moved again on the way back.
    followedHz_.reset();
    listenedAtRest_ = true;
}

void CSixBandSection::ProcessBands(StereoBlock block, bool standby, bool voice, Way way, const Settings& settings,
                                   Meters& meters) noexcept {
    BandBuffer buffer;
    const BandBlock bands = buffer.First(block.size());
    // While the bands fade in or out, theirs are the meters, and the crossover's balance stands through a pause.
    CCrossover6::Meters fading;
    CCrossover6::Meters& crossoverMeters = way.bandStages == BandStages::Skip ? fading : meters.crossover;
    // At rest the crossover's meters read nothing, the balance among them; back from a rest in a pause, the bands
    // take up the balance the compressor listened on.
    if (way.bandStages == BandStages::Run && std::exchange(listenedAtRest_, false)) {
        crossoverMeters.deviations = listened_.deviations;
    }
    crossover_.Split(block, bands, standby, way.crossover, crossoverMeters);
    const BandLanes& deviations = crossoverMeters.deviations;

    if (way.bandStages != BandStages::Skip) {
        MeterWhilePresent(settings.present.bandExpander, meters.expander, [&](CBandExpander::Meters& readings) {
            expander_.Process(bands, settings.expander, readings);
        });
        if (way.bandStages == BandStages::Run) {
            FollowEdges();
            listened_.deviations = deviations;  // a rest that begins in a pause listens on from this balance
        }
        // At rest, a compressor that listens heard its own split of the block, and passes the whole band unchanged.
        if (way.bandStages == BandStages::Run || !settings.process.listening) {
            process_.Process(bands, deviations, voice, settings.process, meters.process);
        }
    }
    // The bands' side effects stood still while the section rested: a side held down hard before would come back
    // narrowed for as long as their release takes, so they catch up while the bands are not heard yet.
    std::optional<CBandStereoFx::Settings> fastLimiter;
    std::optional<CBandStereoFx::Settings> fastCleaner;
    // The section settles only ever while the bands run.
    way.sides.limiter.Process(bands, way.crossover.midSide, MovingFastIf(fade_, settings.sideLimiter, fastLimiter),
                              meters.sideLimiter);
    way.sides.cleaner.Process(bands, way.crossover.midSide, MovingFastIf(fade_, settings.sideCleaner, fastCleaner),
                              meters.sideCleaner);
    if (way.bandStages == BandStages::Run) {
        MeterWhilePresent(settings.present.bandLookahead, meters.lookahead, [&](CBandLookahead::Meters& readings) {
            const bool bandsComingIn = settings.process.on && process_.Heard() < 1;
            lookahead_.Process(bands, deviations, bandsComingIn, settings.lookahead, readings);
        });
    } else if (way.bandStages == BandStages::Rest) {
        // What it holds back while off, the section holds back while it rests. Not called meanwhile, the look-ahead
        // would keep the last peaks it watched, and a new sound's settle would read them as live.
        if (settings.present.bandLookahead) meters.lookahead = {};
        lookahead_.GetCore().StopWatching();
    }
    CCrossover6::Recombine(bands, block, way.crossover, crossoverMeters);
}

}  // namespace vantik::dsp
