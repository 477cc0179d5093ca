#include "dsp/stages/agc_wide.h"

namespace vantik::dsp {

void CAgcWide::Report(const Meters& meters, const AgcWidePreset& preset, AgcWideVu& vu) {
    Core::Report(meters, preset, vu);
    vu.gated = meters.IsGated(0);
}

void CAgcWide::Process(StereoBlock block, bool voice, const Settings& settings, Meters& meters) noexcept {
    if (!settings.on) {
        meters = {};
        return;
    }
    if (settings.matrixed) ToMidSide(block);
    core_.Process(block, StereoFrame::Ones(), voice, settings, meters);
    if (settings.matrixed) ToLeftRight(block);
}

}  // namespace vantik::dsp
