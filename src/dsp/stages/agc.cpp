/*
 * Splits the programme at a crossover, optionally as mid and side, and levels the bands through a
 * shared core. Heard and unheard blocks advance the same splitter, balance tracker and core, so
 * the gains keep following the programme while the stage is switched off. In both paths the band
 * balance is updated first, because it scales the thresholds that the core then works to.
 */
#include "dsp/stages/agc.h"

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {

CAgc::Settings CAgc::Prepare(const AgcPreset& preset, const StageContext& context) {
    const SetupPreset& setup = context.setup;
    // With stereo link on, matricing in a Tz3 preset leaves the balance unlinked, although the
    // core's detector stays linked there. The share comes from a percentage: 50 becomes 0.5.
    return {.core = Core::Prepare(preset, context),
            .crossover = DesignCrossoverLr4(preset.freq),
            .fidelityLinked = setup.stereo_link && !(setup.agc_matricing && setup.preset_mode == PresetMode::Tz3),
            .fidelitySmoothing = SettlingCoefficient(preset.fidelity_speed),
            .fidelityShare = PerBandIf(preset.fidelity_on, preset.fidelity) * 0.01f,
            .splitHz = preset.freq};
}

void CAgc::Report(const Meters& meters, const AgcPreset& preset, AgcVu& vu) {
    Core::Report(meters.core, preset, vu);
    vu.gated = {meters.core.IsGated(0), meters.core.IsGated(1)};
    vu.vu_freq = preset.freq;
}

void CAgc::Process(StereoBlock block, bool standby, bool voice, const Settings& settings, Meters& meters) noexcept {
    std::optional<Core::Settings> fast;
    const auto ran = fade_.Process(
        block, settings.core.on, settings.core.listening,
        [&](StereoBlock wet) {
            if (settings.core.matrixed) ToMidSide(wet);
            split_.Process(wet, settings.crossover, [&](Block<4> bands) {
                FollowBalance(bands, standby, settings, meters);
                // Standby leaves these deviations as they were, so the meters passed in carry
                // state from block to block.
                const Lanes<4> thresholdGain = FidelityGains(meters.deviations, settings.fidelityShare);
                core_.Process(bands, thresholdGain, voice, MovingFastIf(fade_, settings.core, fast), meters.core);
            });
            // Undone before the fade gets the block back, so that it never mixes mid and side with
            // left and right.
            if (settings.core.matrixed) ToLeftRight(wet);
        },
        [&](StereoBlock copy) { Listen(copy, standby, voice, settings); });
    // Clears the last readings, which would otherwise stay on display.
    if (!ran.worked) meters = {};
}

void CAgc::Rehear(ConstStereoBlock block, bool standby, bool voice, const Settings& settings) noexcept {
    CBlockBuffer<2> copyBuffer;
    Listen(copyBuffer.CopyOf(block), standby, voice, settings);
}

void CAgc::Listen(StereoBlock copy, bool standby, bool voice, const Settings& settings) noexcept {
    if (settings.core.matrixed) ToMidSide(copy);
    split_.Process(copy, settings.crossover, [&](Block<4> bands) {
        // Starts at zero and stays there in standby, so the gains below read the tracker instead.
        Meters unheard;
        FollowBalance(bands, standby, settings, unheard);
        // Through a pause the last measurement stands, as it does for the meters while on.
        core_.Listen(bands, FidelityGains(balance_.Deviations(), settings.fidelityShare), voice, settings.core);
    });
}

/// A pause says nothing about the programme's balance, so the last measurement stands through it.
void CAgc::FollowBalance(ConstBlock<4> bands, bool standby, const Settings& settings, Meters& meters) noexcept {
    if (!standby) {
        balance_.Follow(bands, settings.fidelitySmoothing);
    }
    if (settings.fidelityLinked) {
        balance_.Link();
    }
    if (!standby) {
        meters.deviations = balance_.Deviations();
    }
}

}  // namespace vantik::dsp
