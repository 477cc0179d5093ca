#pragma once

#include "dsp/stages/band_split.h"
#include "params/bands.h"
#include "params/preset.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Opens and closes the six-band section. It is needed while any of the section's dynamics stages is switched on.
class CCrossover6 : public CBandSplit<kProcessBands> {
public:
    /// As it runs, whether or not it is needed.
    static Settings Prepare(const PresetRecord& preset, const StageContext& context);
    static bool IsNeeded(const PresetRecord& preset) noexcept;
    static void Report(const Meters& meters, const BandProcessPreset& preset, BandProcessVu& vu);

    /// Whether the section measures the two channels of a band as one.
    static bool LinksChannels(const SetupPreset& setup) noexcept;
};

}  // namespace vantik::dsp
