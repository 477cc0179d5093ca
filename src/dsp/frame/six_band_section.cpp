#include "dsp/frame/six_band_section.h"

namespace vantik::dsp {

using Role = CBandStereoFx::Role;

CSixBandSection::Settings CSixBandSection::Prepare(const PresetRecord& preset, const StageContext& context) {
    const auto crossover = CCrossover6::Prepare(preset, context);
    return {.present = PresenceIn(preset),
            .crossover = crossover,
            .expander = CBandExpander::Prepare(preset.bandexp, context),
            .process = CBandProcess::Prepare(preset.bandprocess, context),
            .sideLimiter = CBandStereoFx::Prepare(preset.stereofx, Role::Limiter, crossover.midSide, context),
            .sideCleaner = CBandStereoFx::Prepare(preset.stereofx, Role::Cleaner, crossover.midSide, context),
            .lookahead = CBandLookahead::Prepare(preset.bandlook, context)};
}

int CSixBandSection::GetLatency(const Settings& settings) {
    return CCrossover6::GetLatency(settings.crossover) + CBandLookahead::GetLatency(settings.lookahead);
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
    BandBuffer buffer;
    const BandBlock bands = buffer.First(block.size());
    crossover_.Split(block, bands, standby, settings.crossover, meters.crossover);
    const BandLanes& deviations = meters.crossover.deviations;

    if (settings.present.bandExpander) {
        expander_.Process(bands, settings.expander, meters.expander);
    }
    process_.Process(bands, deviations, voice, settings.process, meters.process);
    sideLimiter_.Process(bands, settings.sideLimiter, meters.sideLimiter);
    sideCleaner_.Process(bands, settings.sideCleaner, meters.sideCleaner);
    if (settings.present.bandLookahead) {
        lookahead_.Process(bands, deviations, settings.lookahead, meters.lookahead);
    }
    CCrossover6::Recombine(bands, block, settings.crossover, meters.crossover);
}

}  // namespace vantik::dsp
