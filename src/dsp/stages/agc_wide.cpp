/*
 * Runs the one-band leveller on a stereo block, in mid and side where the settings ask for it:
 * `Process` changes the sound through the switch fade, while `Listen` only lets the gains follow a
 * copy.
 */
#include "dsp/stages/agc_wide.h"

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {

void CAgcWide::Report(const Meters& meters, const AgcWidePreset& preset, AgcWideVu& vu) {
    Core::Report(meters, preset, vu);
    vu.gated = meters.IsGated(0);
}

void CAgcWide::Rehear(ConstStereoBlock block, bool voice, const Settings& settings) noexcept {
    // `Listen` converts to mid and side in place, which the read-only block does not allow.
    CBlockBuffer<2> copyBuffer;
    Listen(copyBuffer.CopyOf(block), voice, settings);
}

void CAgcWide::Listen(StereoBlock copy, bool voice, const Settings& settings) noexcept {
    if (settings.matrixed) ToMidSide(copy);
    core_.Listen(copy, StereoFrame::Ones(), voice, settings);
}

void CAgcWide::Process(StereoBlock block, bool voice, const Settings& settings, Meters& meters) noexcept {
    std::optional<Settings> fast;
    const auto ran = fade_.Process(
        block, settings.on, settings.listening,
        [&](StereoBlock wet) {
            if (settings.matrixed) ToMidSide(wet);
            core_.Process(wet, StereoFrame::Ones(), voice, MovingFastIf(fade_, settings, fast), meters);
            if (settings.matrixed) ToLeftRight(wet);
        },
        [&](StereoBlock copy) { Listen(copy, voice, settings); });
    // Fresh meters also read as gated, since `gated` starts at 1.
    if (!ran.worked) meters = {};
}

}  // namespace vantik::dsp
