#pragma once

#include "dsp/filters/iir_cascade.h"
#include "dsp/stages/programme_meter.h"
#include "dsp/stages/stage_context.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Takes rumble and offset out of the input with a twelfth-order Butterworth filter.
///
/// A new frequency within 10 % of the last one is not swapped in under the running filter, which clicked: the filter
/// glides there, 1 % every 64 frames, from wherever it stands, also when the step comes while it is still gliding
/// toward the last one. A longer step comes in through a new sound, whose filter is not heard yet and takes it at once.
class CInputHighpass {
    using Filter = CIirCascade<2, kButterworth12Damping.size(), double>;

public:
    struct Settings {
        bool on = false;
        float hz = 0;
        Filter::Coefficients coefficients;  ///< at `hz`
        Ballistics ballistics;
    };

    struct Meters {
        CLevelMeter<2> output;
    };

    static Settings Prepare(const StageContext& context);
    static int GetLatency(const Settings& settings) { return settings.on ? 12 : 0; }
    /// Whether the two let the same programme through: both off, or both on at the same frequency.
    static bool SameFilter(const Settings& a, const Settings& b) { return a.on == b.on && (!a.on || a.hz == b.hz); }
    static void Report(const Meters& meters, InputVu& vu) { ReportChannels(meters.output, vu.vuout); }

    void Process(StereoBlock block, const Settings& settings, Meters& meters) noexcept;

private:
    static constexpr std::size_t kGlideFrames = 64;
    static constexpr float kGlideStep = 1.01f;
    /// The steps of its frequency that the chain sends straight, and the filter glides.
    static constexpr SmoothStep kStep = SmoothStepOf<SetupPreset>("hp_freq");
    static_assert(kStep.factor && kStep.most > 1);

    static void Design(Filter::Coefficients& coefficients, float hz) noexcept;

    Filter filter_;
    float hz_ = 0;      ///< where the filter stands, 0 before it has run and while off
    float target_ = 0;  ///< where it was last sent, 0 before it has run and while off, as the filter holds nothing
    Filter::Coefficients gliding_;
};

}  // namespace vantik::dsp
