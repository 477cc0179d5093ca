#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/frame/insert_point.h"
#include "dsp/frame/processing_path.h"

namespace vantik::dsp {

/// The processing path with a spare, so that a new sound takes over from the old one without a jump.
///
/// At a change the spare takes on the live path's state, so that it starts warm, and runs on the new settings while
/// the live one goes on with the old. The new sound settles unheard for a while, then the output fades over to it,
/// and the spare becomes the live path. The two sounds are aligned for the fade: the stages' delays give the lag
/// roughly, and the settling sounds themselves give it exactly, since the filters' phase at the frequencies that
/// carry the sound differs from preset to preset. The earlier sound is held back to meet the later one; a hold glides
/// on or off slowly, a frame for every `kGlideFrames`, so that the sound is briefly a shade off pitch instead of cut.
/// A hold is never longer than `kLongestHoldFrames`, so that a glide lasts some tens of milliseconds at most: where
/// the delays differ by more, as when a long look-ahead comes or goes, the fade crosses the rest of the lag, and the
/// hold only brings the two sounds into phase for it.
/// With plug-ins before the clipper, which must hear each chunk once and keep their own state, a change splits the
/// paths there: the two heads are aligned and crossfaded as above, the plug-ins run once on that sound, and both
/// tails, on the old settings and the new, run on what they return, their outputs crossfading in step. While the old
/// sound is heard, the new tail settles on the new head's sound, held back as far as the plug-ins hold theirs.
/// Between changes it costs what one path costs; during one, about twice that.
class CChangingPath {
public:
    explicit CChangingPath(CInsertHost& inserts);
    CChangingPath(const CChangingPath&) = delete;
    CChangingPath& operator=(const CChangingPath&) = delete;

    /// Audio thread, just before new settings replace `outgoing`. The next few chunks still sound as before, and the
    /// new sound starts from the state at their end, taken on over them, with the settings of then. While a change
    /// runs, the next one waits for it to end, and then begins with the newest settings.
    void Begin(const CProcessingPath::Settings& outgoing) noexcept;

    /// `settings` are the newest. A change in progress runs the old sound on the settings it began with, and the new
    /// one on the newest, until another change waits.
    void Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                 CProcessingPath::Meters& meters) noexcept;

    /// In the host's frames.
    int GetInsertLatency() const noexcept { return beforeClip_.GetLatency() + beforeOutput_.GetLatency(); }

    /// Settings that come in while the path is not heard, with no change: see `CProcessingPath::SkipGlides`.
    void SkipGlides() noexcept { live_->SkipGlides(); }

    /// Whether a change is in progress.
    bool IsChanging() const noexcept { return stage_ != Stage::Steady; }

    /// The longest a change lasts, in the chain's frames, from the chunk after the spare has taken on the state: the
    /// settle; the glide of the holds to the lag found, by up to a search's width from where the stages' delays put
    /// them; the fade; and the glide of the new sound's hold off, from up to the longest hold. An earlier new sound
    /// takes both glides: held back by up to a search's width from the start, then by up to as much again.
    static constexpr std::int64_t LongestFrames() noexcept {
        return kSettleFrames + kSearchFrames * kGlideFrames + kFadeFrames + kLongestHoldFrames * kGlideFrames;
    }

private:
    /// Where a change stands. Up to the end of the fade the live path has the old sound and the spare the new; then
    /// the two swap, and the live one has the new sound.
    enum class Stage {
        Steady,     ///< between changes: the live path alone
        Copying,    ///< the old sound alone, while the spare takes on the live path's state a part at a time
        Settling,   ///< both sounds, the new one unheard while its stages settle; the lag is sought over the end
        Aligning,   ///< both sounds, the new one unheard while the holds glide to the lag found
        Fading,     ///< the output fades from the old sound to the new
        Releasing,  ///< the new sound alone, while its holds glide off
    };

    /// A hold of a sound by a number of frames that need not be whole.
    class CHold {
    public:
        CHold();

        /// Takes one frame and returns the sound `frames` before it, fewer than `kRingFrames`.
        StereoFrame Step(const StereoFrame& frame, float frames) noexcept;

        /// The frame taken `frames` before the newest, fewer than `kRingFrames`.
        const StereoFrame& Past(std::int64_t frames) const noexcept;

    private:
    public:
        /// A power of two above the longest hold, and above the insert point's delay with the longest that is
        /// sought for its plug-ins and a block.
        static constexpr std::size_t kRingFrames = 1024;

    private:
        std::vector<StereoFrame> ring_;
        std::size_t newest_ = 0;
    };

    // 100 ms at the chain's rate, for the new stages to settle. A new sound in another mode may take some 90 ms to
    // reach its level: from a Vexmor preset, the TZ III ones for classical music still came in 7 dB short at 60 ms.
    static constexpr std::int64_t kSettleFrames = 9600;
    static constexpr std::int64_t kMeasureFrames = 2880;  // the settle's last 30 ms, over which the lag is found
    static constexpr std::int64_t kFadeFrames = 2880;     // 30 ms
    static constexpr std::int64_t kGlideFrames = 20;      // a hold that changes by a frame in 20 is 5 % off pitch
    // How far the delay of the plug-ins before the clipper is sought beyond the insert point's own, and over which
    // frames of the settle: 2.7 ms, from 10 ms in, so that the new tail then has 60 ms left to settle again.
    static constexpr std::size_t kPluginLags = 256;
    static constexpr std::int64_t kPluginMeasureFrom = 960;
    // How far the lag is sought either side of the stages' delays: 0.7 ms, half a period at 750 Hz, above the widest
    // phase difference between two presets' filters where the sound has most of its power.
    static constexpr std::int64_t kSearchFrames = 64;
    // The search never strays further from no hold than this, so that a hold glides on or off within 27 ms.
    static constexpr std::int64_t kLongestHoldFrames = 2 * kSearchFrames;

    void BeginNow(const CProcessingPath::Settings& outgoing) noexcept;
    /// Once the spare has all of the live path's state: the new sound starts to settle.
    void StartSettling(const CProcessingPath::Settings& incoming) noexcept;
    /// Where the paths are split: the tails' sounds meet where their delays differ, as far as a hold reaches.
    void HoldTails(const CProcessingPath::Settings& incoming) noexcept;
    /// The frames by which the stages that the holds align delay the sound: the whole path's, or the heads' where
    /// the paths are split.
    int DelayOf(const CProcessingPath::Settings& settings) const noexcept;

    /// The live path alone, with the plug-ins inside it.
    void ProcessLive(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                     CProcessingPath::Meters& meters) noexcept;

    /// A chunk of the old sound alone, after which the spare takes on one more part of the live path's state.
    void ProcessWhileCopying(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming,
                             CProcessingPath::Meters& meters) noexcept;

    /// Adds the frames `from` to `to` of both sounds, before their holds, to the correlation at every lag sought.
    /// `old` and `next` are this chunk's, which begins at `frame_`; the holds' rings have the frames before it.
    void Correlate(ConstStereoBlock old, ConstStereoBlock next, std::int64_t from, std::int64_t to) noexcept;
    /// Sets the holds' targets for the lag that correlates best.
    void Align() noexcept;
    /// Moves both holds a step towards their targets; the fade begins once they stand there and the lag is known.
    void Glide(std::int64_t frame) noexcept;
    /// A chunk of both sounds, from the settle to the end of the fade.
    void ProcessBoth(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming,
                     CProcessingPath::Meters& meters) noexcept;
    /// Where the paths are split: the plug-ins on the crossfaded sound of the heads, then both tails on what they
    /// return, crossfaded with the heads' `weights`. `next` is the new head's sound, held to meet the old one.
    /// Over part of the settle, it seeks how far the plug-ins delay the sound themselves.
    void ProcessTails(StereoBlock block, ConstStereoBlock next, std::span<const float> weights,
                      CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming, bool heard,
                      CProcessingPath::Meters& meters) noexcept;
    /// While the new sound settles: once a chunk of it differs from the old one's, its limiters move fast.
    void Depart(ConstStereoBlock old, ConstStereoBlock next) noexcept;
    /// Adds a chunk of what the plug-ins before the clipper returned to the search for their own delay.
    void FindPluginDelay(ConstStereoBlock returned) noexcept;
    /// A chunk of the new sound alone, while its holds glide off.
    void ProcessReleasing(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& incoming,
                          CProcessingPath::Meters& meters) noexcept;

    float NewWeight(std::int64_t frame) const noexcept;

    /// How far the tails' sounds are held back, now and where they glide to, where the paths are split.
    struct TailHolds {
        float live = 0;
        float liveTarget = 0;
        float spare = 0;
        float spareTarget = 0;

        void Glide() noexcept;
        bool Standing() const noexcept { return live == liveTarget && spare == spareTarget; }
    };

    CProcessingPath first_;
    CProcessingPath second_;
    // One of each, outside both paths, so that their plug-ins hear each chunk once and their converters keep their
    // state across a change: the one before the clipper between the paths' heads and tails, the other after them.
    CInsertPoint beforeClip_;
    CInsertPoint beforeOutput_;
    CHold firstRing_;
    CHold secondRing_;
    CHold firstTailRing_;
    CHold secondTailRing_;
    CHold aloneRing_;  ///< the new head's sound, to meet what the plug-ins return
    CHold mixRing_;    ///< what the plug-ins before the clipper are given
    CInsertHost& inserts_;

    CProcessingPath* live_ = &first_;
    CProcessingPath* spare_ = &second_;
    CHold* liveRing_ = &firstRing_;
    CHold* spareRing_ = &secondRing_;
    CHold* liveTailRing_ = &firstTailRing_;
    CHold* spareTailRing_ = &secondTailRing_;

    // The change in progress.
    Stage stage_ = Stage::Steady;
    CProcessingPath::Settings outgoing_;
    CProcessingPath::Settings incoming_;  ///< once another change waits: the new sound of this one
    CProcessingPath::Settings settling_;  ///< the new sound's, with slow gains moving fast, until it is heard
    CProcessingPath::Meters spareMeters_;
    bool waiting_ = false;    ///< another change came while this one ran, and begins when it ends
    bool split_ = false;      ///< plug-ins before the clipper: the paths are split there, and meet before them
    bool departed_ = false;   ///< the new sound has differed from the old one while it settles
    int copied_ = 0;          ///< while copying: how many parts of the live path the spare has taken on
    std::int64_t frame_ = 0;  ///< from settling on: since both paths run
    std::int64_t lag_ = 0;  ///< how many frames later the new sound comes out than the old, roughly, within the search
    static constexpr std::size_t kLags = 2 * kSearchFrames + 1;
    std::array<double, kLags> correlation_{};  ///< at lags from `lag_ - kSearchFrames` on
    float liveHold_ = 0;  ///< frames by which each path's sound is held back, now and where it glides to
    float liveTarget_ = 0;
    float spareHold_ = 0;
    float spareTarget_ = 0;
    TailHolds tails_;
    std::array<double, kPluginLags> pluginCorrelation_{};  ///< at delays from the insert point's own on
    std::size_t aloneFrames_ = 0;  ///< how far the new head's sound is held back to meet what the plug-ins return
    std::int64_t fadeFrom_ = 0;    ///< from fading on: the frame where the fade begins
};

}  // namespace vantik::dsp
