#include "dsp/stages/agc_wide.h"

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {

void CAgcWide::Report(const Meters& meters, const AgcWidePreset& preset, AgcWideVu& vu) {
    Core::Report(meters, preset, vu);
    vu.gated = meters.IsGated(0);
}

void CAgcWide::Rehear(ConstStereoBlock block, bool voice, const Settings& settings) noexcept {
    CBlockBuffer<2> copyBuffer;
    core_.Listen(SideChainCopy(block, settings.matrixed, copyBuffer), StereoFrame::Ones(), voice, settings);
}

void CAgcWide::Process(StereoBlock block, bool voice, const Settings& settings, Meters& meters) noexcept {
    std::optional<Settings> fast;
    bool listened = false;
    const bool ran = fade_.Process(
        block, settings.on,
        [&](StereoBlock wet) {
            if (settings.matrixed) ToMidSide(wet);
            core_.Process(wet, StereoFrame::Ones(), voice, MovingFastIf(fade_, settings, fast), meters);
            if (settings.matrixed) ToLeftRight(wet);
        },
        [&](StereoBlock dry) {
            listened = ListenWhileOff(dry, settings, fade_, [&](StereoBlock copy) {
                core_.Listen(copy, StereoFrame::Ones(), voice, settings);
            });
        });
    if (listened) fade_.TakeOverRunning();
    if (!ran) meters = {};
}

}  // namespace vantik::dsp
