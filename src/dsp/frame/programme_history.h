#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// The last seconds of what the path on air was given, at the chain's rate, with the input stage's verdict on each
/// frame: a new sound's AGC reads them before it is heard, so that it comes in where its own detector and law put
/// this programme. The ring, some 10 MB, is allocated once; writing a chunk is a copy.
class CProgrammeHistory {
public:
    /// 12 s: the slowest AGCs, read again from where they are carried to, need some 10 s of speech to come within
    /// the bounds of their own run; 3 s left half the loads into them as loud as with none.
    static constexpr std::int64_t kFrames = 12 * kChainRateHz;

    CProgrammeHistory() : frames_(kRingFrames), standby_(kRingFrames) {}

    /// Audio thread.
    void Write(ConstStereoBlock block, bool standby) noexcept {
        for (const StereoFrame& frame : block) {
            frames_[next_] = frame;
            standby_[next_] = standby;
            next_ = next_ + 1 == kRingFrames ? 0 : next_ + 1;
        }
        written_ += static_cast<std::int64_t>(block.size());
    }

    /// How many frames have been written since the instance started.
    std::int64_t Written() const noexcept { return written_; }

    /// The oldest frame still held.
    std::int64_t Oldest() const noexcept { return std::max<std::int64_t>(0, written_ - kFrames); }

    /// Copies the frames from `from` on into `into`; they must lie between `Oldest` and `Written`. Returns whether
    /// the input stage judged the first of them standby.
    bool Read(std::int64_t from, StereoBlock into) const noexcept {
        std::size_t at = IndexOf(from);
        const bool standby = standby_[at] != 0;
        for (StereoFrame& frame : into) {
            frame = frames_[at];
            at = at + 1 == kRingFrames ? 0 : at + 1;
        }
        return standby;
    }

private:
    static constexpr auto kRingFrames = static_cast<std::size_t>(kFrames) + kMaxBlockFrames;

    std::size_t IndexOf(std::int64_t frame) const noexcept {
        const auto back = static_cast<std::size_t>(written_ - frame);
        return (next_ + kRingFrames - back) % kRingFrames;
    }

    std::vector<StereoFrame> frames_;
    std::vector<std::uint8_t> standby_;
    std::size_t next_ = 0;  ///< where the next frame goes
    std::int64_t written_ = 0;
};

}  // namespace vantik::dsp
