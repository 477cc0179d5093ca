#pragma once

#include <cstddef>

namespace vantik {

/// Whether row `row` of a long table of sound on air runs in this build. The optimised build plays every row. The
/// sanitizers look for faults of memory and threads, not of the sound, and play the instance tens of times slower:
/// they share the rows out, the address checks taking the even ones and the thread checks the odd ones, so that each
/// row still runs under one of them.
constexpr bool RunsInThisBuild([[maybe_unused]] std::size_t row) {
#if defined(VANTIK_SANITIZED_THREADS)
    return row % 2 == 1;
#elif defined(VANTIK_SANITIZED)
    return row % 2 == 0;
#else
    return true;
#endif
}

}  // namespace vantik
