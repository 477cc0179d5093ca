#pragma once

#include <array>
#include <cstdint>

#include "dsp/stages/lufs_meter.h"
#include "dsp/stages/stage_context.h"
#include "params/preset/output.h"
#include "params/vu/stages.h"

namespace vantik::dsp {

/// Holds the output's loudness at a target. It only listens: the final limiter applies its gain to the next block,
/// ahead of the limiting, and so closes the loop. The gain never exceeds 0 dB.
///
/// Switched off, it is heard at unity, but keeps the gain where it stopped, and moves it unheard by the targets and
/// speeds it would run on once the preset switches it on, wherever the programme plainly asks: down where even the
/// output with the whole cut would be too loud, up where even the output without it is too quiet. Switched back on,
/// it comes in there, not at unity to fall back to its cut at its own slow rates. Between the two it cannot know how
/// much of the cut the stages after it would have taken back, and so holds. A new sound (a load, or an edit the chain
/// takes through the crossfade) that comes in while it is off, or that switches it on, with other targets or speeds,
/// starts the kept gain again from 0 dB, so that a preset switched on after hours without it never starts from a cut
/// kept for other targets. A new sound for the sake of other stages leaves the kept gain where it stands.
class CR128Control {
public:
    /// The steps are in dB per block. Off, the targets and steps are those it would run on once the preset switches it
    /// on, which its unheard moves follow.
    struct Settings {
        bool on = false;
        std::uint32_t sound = 0;  ///< which new sound of the chain these belong to
        float limit = 0;          ///< LUFS: the station's target, which no preset may exceed
        float target = 0;         ///< LUFS: the lower of the limit and the preset's target
        double limitStep = 0;
        double attackStep = 0;
        double releaseStep = 0;
        CLufsMeter::Settings loudness;
    };

    /// What its moves follow, of its settings.
    struct Targets {
        float limit = 0;
        float target = 0;
        double attackStep = 0;
        double releaseStep = 0;
    };

    struct Meters {
        CLufsMeter::Meters loudness;
        double gainDb = 0;  ///< the slowest step is too small for a float
        float gain = 1;
    };

    /// `sound` counts the chain's new sounds.
    static Settings Prepare(const R128Preset& preset, const R128Settings& station, const StageContext& context,
                            std::uint32_t sound = 0);
    static void Report(const Meters& meters, const R128Preset& preset, const R128Settings& station, R128Vu& vu);

    /// The gain does not rise in `standby`, and moves only while the chain is `processing`.
    void Process(ConstStereoBlock block, bool standby, bool processing, const Settings& settings,
                 Meters& meters) noexcept;

    const CLufsMeter& LufsMeter() const noexcept { return loudness_; }

private:
    /// The short-term window, in the meter's steps of 100 ms.
    static constexpr std::size_t kWindowSteps = 30;

    /// Back at 0 dB, with the whole window heard there.
    void Forget() noexcept;
    /// Keeps, for each step the meter completes, how far the gain standing lay from the gain heard over it, and works
    /// out from them `unheardDb_`.
    void NoteUnheard(double heardDb, const CLufsMeter::Meters& meters) noexcept;

    CLufsMeter loudness_;
    double standingDb_ = 0;    ///< where the gain stands, heard or not
    bool wasOn_ = false;       ///< on in the last block
    std::uint32_t sound_ = 0;  ///< the new sound of the last block
    Targets last_;             ///< the targets and speeds of the last block
    /// For each step of the short-term window: the power by which the gain standing would have scaled what the meter
    /// heard over it (1 wherever it was heard), and the mean square of the 400 ms ending with it. A ring, indexed by
    /// the meter's count of steps.
    struct Unheard {
        double factor = 1;
        double meanSquare = 0;
    };
    std::array<Unheard, kWindowSteps> unheard_{};
    int unheardSteps_ = 0;  ///< the steps in the window not heard at the gain standing
    double unheardDb_ = 0;  ///< what the window would have read with the whole gain standing, against what it read
    std::uint64_t notedSteps_ = 0;
};

}  // namespace vantik::dsp
