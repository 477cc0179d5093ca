#pragma once

#include "dsp/stages/lufs_meter.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/output.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Holds the output's loudness at a target. It only listens: the final limiter applies its gain to the next block,
/// ahead of the limiting, and so closes the loop. The gain never exceeds 0 dB.
class CR128Control {
public:
    /// The steps are in dB per block.
    struct Settings {
        bool on = false;
        float limit = 0;   ///< LUFS: the station's target, which no preset may exceed
        float target = 0;  ///< LUFS: the lower of the limit and the preset's target
        double limitStep = 0;
        double attackStep = 0;
        double releaseStep = 0;
        CLufsMeter::Settings loudness;
    };

    struct Meters {
        CLufsMeter::Meters loudness;
        double gainDb = 0;  ///< the slowest step is too small for a float
        float gain = 1;
    };

    static Settings Prepare(const R128Preset& preset, const R128Settings& station, const StageContext& context);
    static void Report(const Meters& meters, const R128Preset& preset, const R128Settings& station, R128Vu& vu);

    /// The gain does not rise in `standby`, and moves only while the chain is `processing`.
    void Process(ConstStereoBlock block, bool standby, bool processing, const Settings& settings,
                 Meters& meters) noexcept;

    const CLufsMeter& LufsMeter() const noexcept { return loudness_; }

private:
    CLufsMeter loudness_;
};

}  // namespace vantik::dsp
