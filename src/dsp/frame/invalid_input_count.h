#pragma once

#include <atomic>
#include <cstdint>

namespace vantik::dsp {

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

}  // namespace vantik::dsp
