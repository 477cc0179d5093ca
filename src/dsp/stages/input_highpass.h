#pragma once

#include "dsp/filters/iir_cascade.h"
#include "dsp/stages/programme_meter.h"
#include "dsp/stages/stage_context.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Takes rumble and offset out of the input with a twelfth-order Butterworth filter.
class CInputHighpass {
    using Filter = CIirCascade<2, kButterworth12Damping.size(), double>;

public:
    struct Settings {
        bool on = false;
        Filter::Coefficients coefficients;
        Ballistics ballistics;
    };

    struct Meters {
        CLevelMeter<2> output;
    };

    static Settings Prepare(const StageContext& context);
    static int GetLatency(const Settings& settings) { return settings.on ? 12 : 0; }
    static void Report(const Meters& meters, InputVu& vu) { ReportChannels(meters.output, vu.vuout); }

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    Filter filter_;
};

}  // namespace vantik::dsp
