#pragma once

#include <array>

#include "dsp/filters/iir_cascade.h"
#include "dsp/filters/switch_fade.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/effects.h"

namespace vantik::dsp {

/// Four bells in series. The tone effects have one of their own.
///
/// A bell's new frequency is not swapped in under the running filter. What a narrow bell holds rings on at the new
/// frequency for as long as the bell rings, and beats with the tone that fed it, a dip of 10 dB or more after the
/// stages behind it; and even a wide bell's swap leaves a step in its output, which the limiters turn into a click.
/// The bell glides there instead, every 16 frames by at most 0.25 % (10 % in some 6 ms), and a narrow bell no faster
/// than it rings: at Q 60 and +12 dB a step of 10 % takes some 4 s on 440 Hz, at Q 10 a tenth of a second. Its width
/// glides too. Neither moves the level at any frequency faster than the bells' gains glide: a boosted bell dragged
/// across the programme, or a narrow one opened beside a tone, is a change of level that the limiters after it must
/// follow. At +12 dB and Q 1 a step of 10 % takes some 50 ms at 40 dB/s.
class CParamEq {
    using Filter = CIirCascade<2, kEqBands, double>;

public:
    struct Bell {
        float hz = 1000;
        float q = 1;
        float gain = 1;  ///< linear
    };

    struct Settings {
        bool on = false;
        bool flat = true;    ///< no band has any effect, and the filter is skipped once its effect has faded
        float gainRise = 1;  ///< the most a bell's gain may rise in one glide step, as a factor
        /// The most a move of a bell's centre or width may move the level at any frequency in one glide step, in dB
        float levelStepDb = 0;
        std::array<Bell, kEqBands> bells;
        Filter::Coefficients coefficients;  ///< of `bells`
    };

    /// The bells' gains rise no faster than `followedDbPerSecond`, the most that the stages after them can follow,
    /// nor than 40 dB/s.
    static Settings Prepare(const ParamEqPreset& preset, const StageContext& context,
                            float followedDbPerSecond = kGainGlideDbPerSecond);
    static int GetLatency(const Settings& settings) { return settings.on ? 8 : 0; }

    void Process(StereoBlock block, const Settings& settings) noexcept;

    /// For a new sound that takes on this equaliser's state: where `to` shapes the sound otherwise than `from`, the
    /// bells start again from silence, at their new frequencies. The past that they hold is the old bells' output,
    /// and under new coefficients it rings at the new bells' slowest pole: a bell made as wide as it goes rings for
    /// some hundreds of milliseconds, far past the time a new sound has to settle. From silence that ring is some
    /// 25 dB smaller after 50 ms, and the start itself passes while the new sound is not heard. Audio thread.
    void StartOver(const Settings& from, const Settings& to) noexcept;

    /// The bells take their next gains at once, for settings that come in while they are not heard. Audio thread.
    void SkipGlide() noexcept { gain_ = {}; }

    /// The bells' gains move at most 40 dB/s, 6 dB in 150 ms.
    static constexpr float kGainGlideDbPerSecond = 40;

private:
    static constexpr std::size_t kGlideFrames = 16;
    /// The steps of a bell's centre and width that the chain sends straight, and the stage glides.
    static constexpr SmoothStep kFreqStep = SmoothStepOf<ParamEqPreset>("eq_freq");
    static constexpr SmoothStep kQStep = SmoothStepOf<ParamEqPreset>("eq_Q");
    static_assert(kFreqStep.factor && kFreqStep.most > 1 && kQStep.factor && kQStep.most > 1);

    /// Runs the bells, gliding those that do not yet stand at their frequency.
    void RunBells(StereoBlock block, const Settings& settings) noexcept;

    Filter filter_;
    std::array<float, kEqBands> hz_{};       ///< where each bell stands, 0 before the filter has run
    std::array<float, kEqBands> target_{};   ///< where each bell was last sent
    std::array<float, kEqBands> q_{};        ///< the width each bell stands at, taken at once with its frequency
    std::array<float, kEqBands> qTarget_{};  ///< the width each bell was last sent
    std::array<float, kEqBands> gain_{};     ///< the gain each bell stands at, linear; 0 to take the next at once
    Filter::Coefficients gliding_;
    CSwitchFade<2> fade_;  // no dry delay: a bell does not delay the signal as a whole
};

}  // namespace vantik::dsp
