#pragma once

#include "dsp/frame/preset_mode.h"
#include "dsp/stages/band_expander.h"
#include "dsp/stages/band_lookahead.h"
#include "dsp/stages/band_process.h"
#include "dsp/stages/band_stereo_fx.h"
#include "dsp/stages/crossover6.h"

namespace vantik::dsp {

/// The six-band crossover and the stages that work on its bands, in their order. It is itself a stage.
class CSixBandSection {
public:
    struct Settings {
        StagePresence present;
        CCrossover6::Settings crossover;
        CBandExpander::Settings expander;
        CBandProcess::Settings process;
        CBandStereoFx::Settings sideLimiter;
        CBandStereoFx::Settings sideCleaner;
        CBandLookahead::Settings lookahead;
    };

    struct Meters {
        CCrossover6::Meters crossover;
        CBandExpander::Meters expander;
        CBandProcess::Meters process;
        CBandStereoFx::Meters sideLimiter;
        CBandStereoFx::Meters sideCleaner;
        CBandLookahead::Meters lookahead;
    };

    static Settings Prepare(const PresetRecord& preset, const StageContext& context);
    static int GetLatency(const Settings& settings);
    static void Report(const Meters& meters, const PresetRecord& preset, VuRecord& vu);

    /// `standby` is the input stage's verdict on this block, and `voice` the mono detector's.
    void Process(StereoBlock block, bool standby, bool voice, const Settings& settings, Meters& meters) noexcept;

private:
    CCrossover6 crossover_;
    CBandExpander expander_;
    CBandProcess process_;
    CBandStereoFx sideLimiter_;
    CBandStereoFx sideCleaner_;
    CBandLookahead lookahead_;
};

}  // namespace vantik::dsp
