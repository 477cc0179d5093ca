#include "dsp/frame/six_band_section.h"

namespace vantik::dsp {

using Role = CBandStereoFx::Role;

namespace {

/// The crossover at rest: the whole signal in the first band, as the left and right channels.
const CCrossover6::Settings& WholeBand() noexcept {
    static const CCrossover6::Settings wholeBand{};  // made on first use, by the code of the CPU level that runs
    return wholeBand;
}

}  // namespace

CSixBandSection::Settings CSixBandSection::Prepare(const PresetRecord& preset, const StageContext& context) {
    const auto crossover = CCrossover6::Prepare(preset, context);
    const StereoFxPreset& stereoFx = preset.stereofx;
    const StagePresence present = PresenceIn(preset);
    return {.present = present,
            .split = CCrossover6::IsNeeded(preset) && context.processing,
            .crossover = crossover,
            .expander = CBandExpander::Prepare(preset.bandexp, OnlyIf(present.bandExpander, context)),
            .process = CBandProcess::Prepare(preset.bandprocess, context),
            .sideLimiter = CBandStereoFx::Prepare(stereoFx, Role::Limiter, crossover.midSide, context),
            .sideCleaner = CBandStereoFx::Prepare(stereoFx, Role::Cleaner, crossover.midSide, context),
            .wholeSideLimiter = CBandStereoFx::Prepare(stereoFx, Role::Limiter, WholeBand().midSide, context),
            .wholeSideCleaner = CBandStereoFx::Prepare(stereoFx, Role::Cleaner, WholeBand().midSide, context),
            .lookahead = CBandLookahead::Prepare(preset.bandlook, OnlyIf(present.bandLookahead, context))};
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
    const bool split = fade_.Process(block, settings.split, [&](StereoBlock wet) {
        ProcessBands(wet, standby, voice, {settings.crossover, settings.sideLimiter, settings.sideCleaner}, settings,
                     meters);
    });
    if (!split) {
        ProcessBands(block, standby, voice, {WholeBand(), settings.wholeSideLimiter, settings.wholeSideCleaner},
                     settings, meters);
    }
}

void CSixBandSection::ProcessBands(StereoBlock block, bool standby, bool voice, Routing routing,
                                   const Settings& settings, Meters& meters) noexcept {
    BandBuffer buffer;
    const BandBlock bands = buffer.First(block.size());
    crossover_.Split(block, bands, standby, routing.crossover, meters.crossover);
    const BandLanes& deviations = meters.crossover.deviations;

    MeterWhilePresent(settings.present.bandExpander, meters.expander,
                      [&](CBandExpander::Meters& readings) { expander_.Process(bands, settings.expander, readings); });
    process_.Process(bands, deviations, voice, settings.process, meters.process);
    sideLimiter_.Process(bands, routing.sideLimiter, meters.sideLimiter);
    sideCleaner_.Process(bands, routing.sideCleaner, meters.sideCleaner);
    MeterWhilePresent(settings.present.bandLookahead, meters.lookahead, [&](CBandLookahead::Meters& readings) {
        lookahead_.Process(bands, deviations, settings.lookahead, readings);
    });
    CCrossover6::Recombine(bands, block, routing.crossover, meters.crossover);
}

}  // namespace vantik::dsp
