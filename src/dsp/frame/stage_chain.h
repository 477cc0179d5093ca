#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsp/frame/diversity_delay.h"
#include "dsp/frame/hand_over.h"
#include "dsp/frame/insert_point.h"
#include "dsp/frame/path_change.h"
#include "dsp/frame/processor.h"
#include "dsp/frame/smooth_change.h"
#include "dsp/stages/bypass_crossfade.h"
#include "dsp/stages/input_stage.h"
#include "dsp/stages/lookahead_size_log.h"
#include "dsp/stages/r128_control.h"
#include "params/preset.h"
#include "params/settings.h"

namespace vantik::dsp {

/// Takes each chunk up to the chain's rate, through the stages and down again, and carries settings and meters
/// between the model and the audio thread.
class CStageChain final : public CStageChainBase {
public:
    CStageChain(const ChainOptions& options, ParameterModel& model, CInsertHost& inserts);

    void Process(const float* input, float* output) noexcept override;
    void ProcessPlanar(const float* const* input, float* const* output) noexcept override;
    using CStageChainBase::UpdateSettings;
    void UpdateSettings(Change change) override;
    void GetVU() override;
    void LogAudioFaults() override;
    int GetLatency() const override;
    bool IsProcessing() const noexcept override { return processing_; }
    /// A new sound that waits for the bypass switch stands held, as a change queued in the path does.
    ChangeStage WhereTheChangeStands() const noexcept override {
        return soundWaits_ && !path_.InProgress() ? ChangeStage::Held : path_.Where();
    }

    /// The path and where its change stands. Audio thread.
    const CChangingPath& Path() const noexcept { return path_; }

private:
    struct Settings {
        std::uint32_t newSounds;  ///< how many changes have asked for a crossfade
        bool operate;
        /// In the chain's frames, how far the path holds the signal back while it runs, in full bypass too: where it
        /// rests, its stages say less.
        int pathLatency;
        /// How far it holds the processed signal back, which a look-ahead left out of the mode counts in the latency
        /// but not in this.
        int pathDelay;
        CInputStage::Settings input;
        CProcessingPath::Settings path;
        /// The path's settings as they stand while it runs. At rest in full bypass, where settings staged have the
        /// stages of `path` off, the path runs on these, unheard, until processing comes back.
        CProcessingPath::Settings running;
        CProgrammeMeter::Settings output;
        CR128Control::Settings loudnessControl;
        CDiversityDelay::Settings delay;
    };

    struct Meters {
        CInputStage::Meters input;
        CProcessingPath::Meters path;
        CProgrammeMeter output;
        CR128Control::Meters loudnessControl;
    };

    /// A history is large and changes only ten times a second, so it is copied only then.
    struct PublishedHistory {
        CValueHistory history;
        std::uint64_t steps = 0;

        void Follow(const CLufsMeter& meter) noexcept;
        void Report(HistorySource source, HistoryUnit unit, HistoryVariable& variable);
    };

    struct Published {
        Meters meters;
        PublishedHistory inputLoudness;
        PublishedHistory outputLoudness;
    };

    /// In frames at the chain's rate.
    struct Latency {
        int path;
        int delay;

        bool operator==(const Latency&) const = default;
    };

    /// The lengths in frames that the look-aheads of the sound heard run with, or 0 for one that does not run.
    struct Lookaheads {
        std::uint32_t band = 0;
        std::uint32_t final = 0;

        bool operator==(const Lookaheads&) const = default;
    };

    /// The longest the path holds the signal back, in the chain's frames: the stages' longest delays and the insert
    /// points inside it, with room to spare.
    static constexpr std::size_t kLongestPathFrames = 8192;

    /// What plug-ins inside the path may delay the sound by, at the two insert points there together, as a change of
    /// sound takes it: the unprocessed signal is held back as far to meet them.
    static constexpr std::size_t kLongestPluginFrames = CChangingPath::kLongestPluginFrames;

    /// What the settings were last worked out from, on the thread that owns the model: what a change does to the
    /// sound is told against these.
    struct Source {
        PresetRecord preset;
        SettingsRecord station;
        bool processing;
    };

    Settings Prepare(const PresetRecord& preset) const;
    /// The model's values as `Prepare` reads them, the live preset fitted to its mode.
    Source SourceOf(const PresetRecord& preset) const;
    /// Logs a change of either look-ahead's length once the sound heard runs with it. Control thread.
    void NoteLookaheads() noexcept;
    /// What of the path's settings the latency report and the look-ahead log follow.
    struct Heard {
        int pathLatency = 0;
        int pathDelay = 0;  ///< what of it holds the processed signal back
        Lookaheads lookaheads;
    };
    static Heard HeardOf(const Settings& settings) noexcept;
    /// Notes the look-aheads of the sound heard, once a change is over, and gives its latency with the delay of
    /// `settings`. Audio thread.
    Latency FollowHeard(const Heard& heard, const Settings& settings) noexcept;
    /// At rest in full bypass while a new sound comes in unheard: the latency that the unprocessed signal is held
    /// back by now, as it glides from the one reported, `from`, to the new sound's. Audio thread.
    Latency HeldAtRest(const Latency& from, const Settings& settings) const noexcept;
    void Arrive(const Settings& outgoing, const Settings& incoming) noexcept;
    /// The settings the path runs on: those of the sound it plays while a new one waits for the bypass switch.
    const CProcessingPath::Settings& PathSettings(const Settings& settings) noexcept;
    /// A new sound that comes at rest in full bypass, replacing `outgoing`: it takes over through a change, unheard,
    /// and runs on the settings of a running path until processing is wanted again.
    void ComeAtRest(const Settings& outgoing) noexcept;
    /// Begins a change from the path's settings `from`, which `outgoing` holds. Audio thread.
    void BeginChange(const Settings& outgoing, const CProcessingPath::Settings& from) noexcept;
    static Latency LatencyOf(const Settings& settings);

    void ProcessOversampled(StereoBlock chunk) noexcept;
    void ProcessChain(StereoBlock block, const Settings& settings) noexcept;
    void PublishMeters() noexcept;

    const ChainOptions options_;
    const BlockTiming timing_;
    ParameterModel& model_;
    CInsertHost& inserts_;
    std::uint32_t newSounds_ = 0;
    CLookaheadSizeLog bandLookaheadLog_;
    CLookaheadSizeLog finalLookaheadLog_;
    Lookaheads noted_;  ///< the lengths last logged

    // Shared between the threads.
    std::atomic<bool> processing_ = true;
    // The control thread's alone, but made after `processing_`, which it reads, and before `settings_`.
    Source staged_;  ///< what the settings last staged come from
    Source taken_;   ///< what the settings the audio thread last took come from, as far as this thread knows
    /// A source staged, and when, in the chain's frames heard.
    struct Stamped {
        Source source;
        std::uint64_t at = 0;
    };
    /// Keeps where the values that their stages take at once stood over the last settle time, and judges a step
    /// against where they stood a settle time ago. Control thread.
    void NoteStraightStep(const Source& source, std::uint64_t now);
    /// Lets go of the steps staged before the newest one that has stood a settle time, so that the first left is
    /// where a step is judged from.
    void DropSettledSteps(std::uint64_t now);
    /// How the sound follows a step between two sources, of the preset and the station's settings together.
    static ChangeJudgement JudgeSources(const Source& from, const Source& to);
    /// The sources that moved a value its stage takes at once, oldest first: the first is the newest one staged a
    /// settle time ago or more (or the new sound's own), the others came since. A run of steps that comes faster
    /// than the stage settles is judged from the first, as the one move it makes in that time.
    static constexpr std::size_t kRecentSteps = 8;
    std::array<Stamped, kRecentSteps> recentSteps_;
    std::size_t recentCount_ = 1;
    CHandOver<Settings> settings_;
    std::atomic<bool> started_ = false;  ///< there is a sound to fade from
    /// The chain's frames the audio thread has run, the update thread's clock for how long a sound has stood.
    std::atomic<std::uint64_t> heardFrames_ = 0;
    /// That of the sound heard: once the audio runs, the audio thread's, which gives a new one once a change is over.
    std::atomic<Latency> latency_;
    std::atomic<Lookaheads> lookaheads_;
    CPublication<Published> published_;

    // The audio thread's own, in the order of the signal.
    Meters meters_;
    CInterpolator interpolator_{kHostResampling};
    CInsertPoint beforeInput_;
    CInputStage input_;
    CInsertPoint afterInput_;
    CChangingPath path_;
    // A bypass fade waits for a change to end, and a change restarts its measure, so the search for a delay no
    // plug-in reports keeps its sums where a change keeps its own.
    CBypassCrossfade bypass_{kLongestPathFrames + kLongestPluginFrames, path_.PluginSearchCorrelation(),
                             path_.PluginSearchPower()};
    bool soundWaits_ = false;                ///< a new sound came while the bypass switch fades
    bool switchWaited_ = false;              ///< a change ended while the bypass switch waits
    CProcessingPath::Settings waitingFrom_;  ///< the sound the path plays until then
    Heard waitingHeard_;                     ///< what that sound is heard with
    /// Once another change waits for the one in progress: what that one's new sound runs with, heard once it ends.
    Heard queuedHeard_;
    /// A new sound came at rest, and the unprocessed signal's hold may still glide to its delay.
    bool heldAtRest_ = false;
    CR128Control loudnessControl_;
    CInsertPoint atOutput_;
    CDiversityDelay delay_;
    CDecimator decimator_{kHostResampling};
};

}  // namespace vantik::dsp
