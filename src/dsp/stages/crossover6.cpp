/*
 * Fits the shared band split to the preset record, taking its settings from `bandprocess` and the
 * setup's channel linking, and adding preset values to its meter report.
 */
#include "dsp/stages/crossover6.h"

namespace vantik::dsp {

CCrossover6::Settings CCrossover6::Prepare(const PresetRecord& preset, const StageContext& context) {
    StageContext running = context;
    // Set on a copy, so the caller's context keeps its own flag.
    running.processing = true;
    return CBandSplit::Prepare(preset.bandprocess, /*needed=*/true, LinksChannels(context.setup), running);
}

bool CCrossover6::IsNeeded(const PresetRecord& preset) noexcept {
    return preset.bandexp.on || preset.bandprocess.on || preset.bandlook.on;
}

void CCrossover6::Report(const Meters& meters, const BandProcessPreset& preset, BandProcessVu& vu) {
    CBandSplit::Report(meters, vu);
    vu.vu_on = preset.on;
    vu.vu_freq = preset.freq;
}

bool CCrossover6::LinksChannels(const SetupPreset& setup) noexcept {
    if (!setup.band_matricing || setup.preset_mode == PresetMode::Vexmor) return setup.stereo_link;
    // Here `stereo_link` has no say: Tz3 links the channels even with it off, and other modes
    // never do.
    return setup.preset_mode == PresetMode::Tz3;
}

}  // namespace vantik::dsp
