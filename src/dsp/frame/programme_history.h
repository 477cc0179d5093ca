#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// The last seconds of what the path on air was given, at the chain's rate, with the verdicts its AGC heard them
/// with: the input stage's standby and the mono detector's voice. A new sound's AGC reads them before it is heard, so
/// that it comes in where its own detector and law put this programme.
///
/// Each stretch of 32 frames is held as 12-bit samples scaled to its own peak, three bytes a frame: the error lies
/// some 77 dB under the stretch's peak, far under what a level detector or a gate tells apart, and the ring takes
/// 3.5 MB where floats took 9.2. It is allocated and touched once, when the path is built, so that the audio thread
/// faults in none of its pages; writing a chunk is a copy.
class CProgrammeHistory {
public:
    /// 12 s: the slowest AGCs, read again from where they are carried to, need some 10 s of speech to come within
    /// the bounds of their own run; 3 s left half the loads into them as loud as with none.
    static constexpr std::int64_t kFrames = 12 * kChainRateHz;

    /// What the AGC on air was told about a chunk.
    struct Verdicts {
        bool standby = false;  ///< the input lay below the gate
        bool voice = false;    ///< the mono detector heard a voice
    };

    /// Verdicts are kept per stretch of this many frames, so every chunk on the chain's side must be a multiple of
    /// it: a chunk that ended inside a stretch would leave the next one clipped to the step of its first frames, and
    /// its verdicts on the frames of the chunk before.
    static constexpr std::int64_t kStretchFrames = 32;

    CProgrammeHistory() : frames_(kRingFrames, Packed{}), steps_(kStretches, 0.0f), verdicts_(kStretches, 0) {}

    /// Audio thread. The frames are written before the path runs them; the voice verdict comes after (`Judge`).
    /// Until then they carry the last chunk's, the one most likely to stand, and not what their stretches held a
    /// ring ago: a new AGC that reads up to the newest frame reads them before they are judged.
    void Write(ConstStereoBlock block, bool standby) noexcept {
        assert(block.size() % kStretchFrames == 0);
        for (std::size_t from = 0; from < block.size();) {
            // The frames up to the end of this stretch share its step. A stretch begun in the last write keeps its
            // step, and louder frames are clipped to it, which chunks of whole stretches never meet.
            const std::int64_t frame = written_ + static_cast<std::int64_t>(from);
            const std::size_t to =
                std::min(block.size(), from + static_cast<std::size_t>(kStretchFrames - frame % kStretchFrames));
            float& step = steps_[Stretch(frame)];
            if (frame % kStretchFrames == 0) {
                float peak = 0;
                for (std::size_t at = from; at < to; ++at) peak = std::max(peak, block[at].abs().maxCoeff());
                step = std::isfinite(peak) ? peak / kLargest : 0.0f;
            }
            const float scale = step > 0 ? 1 / step : 0.0f;
            for (std::size_t at = from; at < to; ++at) {
                frames_[next_] = Pack(block[at], scale);
                next_ = next_ + 1 == kRingFrames ? 0 : next_ + 1;
            }
            from = to;
        }
        lastWriteFrom_ = written_;
        written_ += static_cast<std::int64_t>(block.size());
        Mark(kStandby, standby);
        Mark(kVoice, voice_);
    }

    /// Audio thread: the mono detector's verdict on the frames written last.
    void Judge(bool voice) noexcept {
        voice_ = voice;
        Mark(kVoice, voice);
    }

    /// How many frames have been written since the instance started.
    std::int64_t Written() const noexcept { return written_; }

    /// The oldest frame of the last `kFrames`. The ring holds a longest chunk more, so this frame can still be read
    /// after one more chunk is written.
    std::int64_t Oldest() const noexcept { return std::max<std::int64_t>(0, written_ - kFrames); }

    /// The loudest peak of the stretches from the one that holds `from` to the newest, as far back as the history
    /// reaches.
    float PeakSince(std::int64_t from) const noexcept {
        float step = 0;
        for (std::int64_t stretch = std::max(from, Oldest()) / kStretchFrames; stretch * kStretchFrames < written_;
             ++stretch) {
            step = std::max(step, steps_[Stretch(stretch * kStretchFrames)]);
        }
        return step * kLargest;
    }

    /// The first frame of the `frames` among the last `within` where the programme was loudest, by the power of its
    /// stretches' peaks; fewer where less has been written.
    std::int64_t LoudestFrom(std::int64_t frames, std::int64_t within) const noexcept {
        const std::int64_t first = (std::max(Oldest(), written_ - within) + kStretchFrames - 1) / kStretchFrames;
        const std::int64_t end = written_ / kStretchFrames;
        const std::int64_t count = std::min(frames / kStretchFrames, end - first);
        if (count <= 0) return std::max<std::int64_t>(0, written_ - frames);
        const auto power = [&](std::int64_t stretch) {
            const double step = steps_[Stretch(stretch * kStretchFrames)];
            return step * step;
        };
        double sum = 0;
        for (std::int64_t stretch = first; stretch < first + count; ++stretch) sum += power(stretch);
        double loudest = sum;
        std::int64_t from = first;
        for (std::int64_t stretch = first + count; stretch < end; ++stretch) {
            sum += power(stretch) - power(stretch - count);
            if (sum > loudest) {
                loudest = sum;
                from = stretch - count + 1;
            }
        }
        return from * kStretchFrames;
    }

    /// Copies the frames from `from` on into `into`; they must still be held and written. Returns the verdicts on
    /// the first of them. A chunk's verdicts hold for all of it, so a read that starts where a chunk did and is no
    /// longer than the chunks gets the verdicts of one chunk.
    Verdicts Read(std::int64_t from, StereoBlock into) const noexcept {
        assert(from >= written_ - static_cast<std::int64_t>(kRingFrames) && from >= 0);
        assert(from + static_cast<std::int64_t>(into.size()) <= written_);
        std::size_t at = IndexOf(from);
        for (std::size_t done = 0; done < into.size();) {
            const std::int64_t frame = from + static_cast<std::int64_t>(done);
            const std::size_t to =
                std::min(into.size(), done + static_cast<std::size_t>(kStretchFrames - frame % kStretchFrames));
            const float step = steps_[Stretch(frame)];
            for (; done < to; ++done) {
                into[done] = Unpack(frames_[at], step);
                at = at + 1 == kRingFrames ? 0 : at + 1;
            }
        }
        const std::uint8_t verdicts = verdicts_[Stretch(from)];
        return {(verdicts & kStandby) != 0, (verdicts & kVoice) != 0};
    }

private:
    static constexpr auto kRingFrames = static_cast<std::size_t>(kFrames) + kMaxBlockFrames;
    static constexpr auto kStretches = kRingFrames / kStretchFrames + 1;
    static constexpr float kLargest = 2047;  ///< the largest 12-bit sample
    /// Two 12-bit samples, the left one in the low bits.
    using Packed = std::array<std::uint8_t, 3>;

    static Packed Pack(const StereoFrame& frame, float scale) noexcept {
        const auto sample = [&](int channel) {
            const float scaled = std::clamp(frame[channel] * scale, -kLargest, kLargest);
            // Rounded half away from zero, without the slower call to the library's rounding.
            const auto rounded = static_cast<std::int32_t>(scaled + std::copysign(0.5f, scaled));
            return static_cast<std::uint32_t>(rounded) & 0xFFFu;
        };
        const std::uint32_t both = sample(0) | sample(1) << 12;
        return {static_cast<std::uint8_t>(both), static_cast<std::uint8_t>(both >> 8),
                static_cast<std::uint8_t>(both >> 16)};
    }

    static StereoFrame Unpack(const Packed& packed, float step) noexcept {
        const std::uint32_t both = packed[0] | packed[1] << 8 | static_cast<std::uint32_t>(packed[2]) << 16;
        // Each sample's sign bit moved to the top of an int, and shifted back down with it.
        const auto sample = [&](int shift) {
            return static_cast<float>(static_cast<std::int32_t>((both >> shift) << 20) >> 20) * step;
        };
        return {sample(0), sample(12)};
    }
    static constexpr std::uint8_t kStandby = 1;
    static constexpr std::uint8_t kVoice = 2;

    static std::size_t Stretch(std::int64_t frame) noexcept {
        return static_cast<std::size_t>(frame / kStretchFrames) % kStretches;
    }

    /// Sets `flag` for each stretch that starts among the frames written last.
    void Mark(std::uint8_t flag, bool on) noexcept {
        for (std::int64_t stretch = (lastWriteFrom_ + kStretchFrames - 1) / kStretchFrames;
             stretch * kStretchFrames < written_; ++stretch) {
            std::uint8_t& verdicts = verdicts_[Stretch(stretch * kStretchFrames)];
            verdicts = static_cast<std::uint8_t>(on ? verdicts | flag : verdicts & ~flag);
        }
    }

    std::size_t IndexOf(std::int64_t frame) const noexcept {
        const auto back = static_cast<std::size_t>(written_ - frame);
        return (next_ + kRingFrames - back) % kRingFrames;
    }

    std::vector<Packed> frames_;
    std::vector<float> steps_;  ///< for each stretch of `kStretchFrames`, what one step of its samples stands for
    std::vector<std::uint8_t> verdicts_;  ///< for each stretch, its verdicts
    std::size_t next_ = 0;                ///< where the next frame goes
    std::int64_t lastWriteFrom_ = 0;      ///< the first frame written last
    std::int64_t written_ = 0;
    bool voice_ = false;  ///< the voice verdict last given
};

}  // namespace vantik::dsp
