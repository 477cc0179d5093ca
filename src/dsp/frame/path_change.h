#pragma once

#include <cstdint>
#include <vector>

#include "dsp/frame/processing_path.h"

namespace vantik::dsp {

/// The processing path with a spare, so that a new sound takes over from the old one without a jump.
///
/// At a change the spare takes on the live path's state, so that it starts warm, and runs on the new settings while
/// the live one goes on with the old. The new sound settles unheard for a while, then the output fades over to it,
/// and the spare becomes the live path. Where the two sounds' delays differ, the earlier one is held back to meet the
/// later one during the fade; the hold glides on or off slowly, a frame for every `kGlideFrames`, so that the sound
/// is briefly a shade off pitch instead of cut. Between changes it costs what one path costs; during one, twice that.
class CChangingPath {
public:
    explicit CChangingPath(CInsertHost& inserts);
    CChangingPath(const CChangingPath&) = delete;
    CChangingPath& operator=(const CChangingPath&) = delete;

    /// Audio thread, just before `incoming` replaces `outgoing`. The next chunk still sounds as before, and the new
    /// sound starts from the state at its end, taken on over the first few chunks. Does nothing while a change runs,
    /// whose new sound then takes `incoming` as it stands, or while plug-ins work inside the path, which must not see a
    /// chunk twice.
    void Begin(const CProcessingPath::Settings& outgoing, const CProcessingPath::Settings& incoming) noexcept;

    /// `settings` are the newest; a change in progress runs the old sound on those given to `Begin`.
    void Process(StereoBlock block, CProcessingPath::Cues cues, const CProcessingPath::Settings& settings,
                 CProcessingPath::Meters& meters) noexcept;

    /// In the host's frames.
    int GetInsertLatency() const noexcept { return CProcessingPath::GetInsertLatency(inserts_); }

    /// Whether a change is in progress.
    bool IsChanging() const noexcept { return copying_ == 0 || frame_ >= 0; }

private:
    /// A hold of a sound by a number of frames that need not be whole.
    class CHold {
    public:
        CHold();

        /// Takes one frame and returns the sound `frames` before it, at most `kLongestFrames`.
        StereoFrame Step(const StereoFrame& frame, float frames) noexcept;

        static constexpr std::size_t kLongestFrames = 8000;  // 83 ms, more than any two paths' delays differ

    private:
        static constexpr std::size_t kRingFrames = 8192;  // a power of two above the longest hold and a frame
        std::vector<StereoFrame> ring_;
        std::size_t newest_ = 0;
    };

    static constexpr std::int64_t kSettleFrames = 5760;  // 60 ms at the chain's rate, for the new stages to settle
    static constexpr std::int64_t kFadeFrames = 2880;    // 30 ms
    static constexpr std::int64_t kGlideFrames = 20;     // a hold that changes by a frame in 20 is 5 % off pitch

    /// After a chunk: the spare takes on one more part of the live path's state.
    void CopyNextPart(const CProcessingPath::Meters& meters) noexcept;

    float OldHold(std::int64_t frame) const noexcept;
    float NewHold(std::int64_t frame) const noexcept;
    float NewWeight(std::int64_t frame) const noexcept;

    CProcessingPath first_;
    CProcessingPath second_;
    CHold firstHold_;
    CHold secondHold_;
    CInsertHost& inserts_;

    CProcessingPath* live_ = &first_;
    CProcessingPath* spare_ = &second_;
    CHold* liveHold_ = &firstHold_;
    CHold* spareHold_ = &secondHold_;

    // The change in progress.
    CProcessingPath::Settings outgoing_;
    CProcessingPath::Meters spareMeters_;
    int copying_ = CProcessingPath::kParts;  ///< the part of the live path that the spare takes on next
    std::int64_t frame_ = -1;                ///< since both paths run; -1 between changes
    std::int64_t shift_ = 0;                 ///< how many frames later the new sound comes out than the old
    std::int64_t fadeFrom_ = 0;
    std::int64_t fadeTo_ = 0;
    std::int64_t end_ = 0;
};

}  // namespace vantik::dsp
