#pragma once

#include <algorithm>
#include <ctime>

namespace vantik::bench {

/// The CPU time on a thread's clock; the calling thread's by default.
inline double CpuSeconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

/// The CPU time that passes on that clock during `work()`.
double CpuSecondsOf(auto&& work, clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    const double start = CpuSeconds(clock);
    work();
    return CpuSeconds(clock) - start;
}

/// The least of three measurements: other work on the machine can only add to one.
double LeastOfRounds(auto&& measure) {
    return std::min({measure(), measure(), measure()});
}

}  // namespace vantik::bench
