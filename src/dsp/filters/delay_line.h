#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "dsp/filters/block.h"

namespace vantik::dsp {

/// The recent frames of a signal in one straight piece of memory, so that filters read them without wrapping.
/// It allocates only when constructed, and moves its frames back to the start only when it runs out of room.
template <int N>
class CDelayLine {
public:
    /// Keeps `pastFrames` frames, all `fill` at first, behind blocks of up to `blockFrames`.
    explicit CDelayLine(std::size_t pastFrames, std::size_t blockFrames = kMaxBlockFrames, float fill = 0)
        : frames_(2 * pastFrames + blockFrames, Lanes<N>::Constant(fill)), past_(pastFrames), end_(pastFrames) {}

    CDelayLine(const CDelayLine&) = default;
    CDelayLine(CDelayLine&&) noexcept = default;
    CDelayLine& operator=(CDelayLine&&) noexcept = default;

    /// Between blocks only the past frames can still be read, less than half of the memory, so a line of the same
    /// size takes on only those. That is what a path that takes on another's state copies most of.
    CDelayLine& operator=(const CDelayLine& other) {
        if (frames_.size() != other.frames_.size()) {
            frames_ = other.frames_;
        } else if (other.past_ > 0) {  // a line that keeps nothing may have no memory at all
            const std::size_t first = other.end_ - other.past_;
            std::memcpy(static_cast<void*>(frames_.data() + first), other.frames_.data() + first,
                        other.past_ * sizeof(Lanes<N>));
        }
        past_ = other.past_;
        end_ = other.end_;
        return *this;
    }

    /// Adds `count` frames for the caller to fill.
    Block<N> Extend(std::size_t count) noexcept {
        if (end_ + count > frames_.size()) {
            std::memmove(static_cast<void*>(frames_.data()), &frames_[end_ - past_], past_ * sizeof(Lanes<N>));
            end_ = past_;
        }
        end_ += count;
        return {&frames_[end_ - count], count};
    }

    void Append(ConstBlock<N> block) noexcept {
        std::memcpy(static_cast<void*>(Extend(block.size()).data()), block.data(), block.size_bytes());
    }

    /// The newest `count` frames, oldest first: at most the last block and the past frames behind it.
    ConstBlock<N> Last(std::size_t count) const noexcept { return {&frames_[end_ - count], count}; }

    /// Appends a block and returns the signal `delay` frames earlier, valid until the next change.
    ConstBlock<N> Delay(ConstBlock<N> block, std::size_t delay) noexcept {
        Append(block);
        return Last(delay + block.size()).first(block.size());
    }

private:
    std::vector<Lanes<N>> frames_;
    std::size_t past_;
    std::size_t end_;
};

}  // namespace vantik::dsp
