#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vantik {

/// Counts chunks against the clock. Live, it warns of a host that feeds audio at the wrong rate; for a file, it tells
/// how fast the work went. Audio thread, or any thread once the audio has ended, but for `LogWrongRate`.
class CProcessStatistics {
public:
    using Clock = std::chrono::steady_clock;

    CProcessStatistics(uint32_t framesPerChunk, bool fileMode) : framesPerChunk_(framesPerChunk), fileMode_(fileMode) {}

    /// Takes no lock and logs nothing: a wrong rate waits for `LogWrongRate`.
    void CountChunk(Clock::time_point now) noexcept;

    /// Writes the warning of a wrong rate found since the last call, if any. Update thread.
    void LogWrongRate();

    /// Logs the speed of the whole run, in file mode only.
    void PrintStatistics(Clock::time_point now) const;

private:
    /// Frames per second since the window began.
    float Rate(Clock::time_point now) const;

    uint32_t framesPerChunk_;
    bool fileMode_;
    bool started_ = false;
    Clock::time_point windowStart_;
    uint64_t chunksInWindow_ = 0;
    std::atomic<float> wrongRate_ = 0;  ///< frames per second of the last window that was off, until logged
};

}  // namespace vantik
