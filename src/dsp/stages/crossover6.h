#pragma once

#include "dsp/stages/band_lanes.h"
#include "dsp/stages/band_split.h"
#include "params/preset.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Opens and closes the six-band section. It is active while any of the section's dynamics stages is switched on.
class CCrossover6 : public CBandSplit<kProcessBands> {
public:
    static Settings Prepare(const PresetRecord& preset, const StageContext& context);
    static void Report(const Meters& meters, const BandProcessPreset& preset, BandProcessVu& vu);

    /// Whether the section measures the two channels of a band as one.
    static bool LinksChannels(const SetupPreset& setup) noexcept;
};

}  // namespace vantik::dsp
