#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/filters/block.h"

// What keeps bad samples out of the chain, and out of what it delivers.
namespace vantik::dsp {

/// The largest sample that leaves the chain: -0.01 dBFS.
inline constexpr float kOutputCeiling = 0.99884939f;

/// How many blocks were silenced for a bad sample. The audio thread counts, without a lock or a log; the update
/// thread takes the count and writes the warning.
class CInvalidInputCount {
public:
    void Count() noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

    /// The blocks counted since the last call.
    std::uint32_t Take() noexcept { return count_.exchange(0, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> count_ = 0;
};

/// Replaces a block by silence, and counts it, when any of its samples is no number or is too large to be audio.
void SilenceIfInvalid(StereoBlock block, CInvalidInputCount& count) noexcept;

/// Limits every sample to the ceiling; one that is no number becomes 0.
void ClipOutput(StereoBlock block) noexcept;

}  // namespace vantik::dsp
