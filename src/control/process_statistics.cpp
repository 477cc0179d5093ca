/*
 * Measures the audio rate as frames counted over time elapsed. Live, `CountChunk` closes a window
 * after at least ten seconds and leaves a rate that is off in an atomic, which `LogWrongRate`
 * collects on another thread. In file mode the window never closes, so the speed covers the whole
 * run.
 */
#include "control/process_statistics.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "base/log.h"
#include "base/product.h"

namespace vantik {
namespace {

constexpr std::chrono::seconds kLiveWindow{10};
constexpr float kRateTolerance = 0.01f;  // of the sample rate

}  // namespace

void CProcessStatistics::CountChunk(Clock::time_point now) noexcept {
    if (!started_) windowStart_ = now;
    started_ = true;
    ++chunksInWindow_;
    if (fileMode_ || now - windowStart_ < kLiveWindow) return;

    const float rate = Rate(now);
    if (std::abs(rate - kHostSampleRate) / kHostSampleRate > kRateTolerance) {
        wrongRate_.store(rate, std::memory_order_relaxed);
    }
    chunksInWindow_ = 0;
    windowStart_ = now;
}

void CProcessStatistics::LogWrongRate() {
    // Zero means that nothing waits. Reading and clearing in one step keeps a rate stored
    // meanwhile from being lost.
    if (const float rate = wrongRate_.exchange(0, std::memory_order_relaxed); rate != 0) {
        VANTIK_LOG(Warn) << " Audio rate is " << rate << " sample/sec instead of " << kHostSampleRate;
    }
}

void CProcessStatistics::PrintStatistics(Clock::time_point now) const {
    if (!fileMode_) return;
    VANTIK_LOG(Info) << " Processing speed was " << std::fixed << std::setprecision(1)
                     << static_cast<double>(Rate(now)) / kHostSampleRate << " x realtime";
}

float CProcessStatistics::Rate(Clock::time_point now) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart_);
    // At least 1 ms, so that the division holds. 7500 chunks of 64 frames in 10000 ms give 48000.
    const auto milliseconds = static_cast<float>(std::max<int64_t>(elapsed.count(), 1));
    return static_cast<float>(chunksInWindow_) * static_cast<float>(1000 * framesPerChunk_) / milliseconds;
}

}  // namespace vantik
