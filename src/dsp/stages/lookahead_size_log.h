#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace vantik::dsp {

/// Logs the changes of a look-ahead's length, but no more than three in ten seconds.
class CLookaheadSizeLog {
public:
    using Clock = std::chrono::steady_clock;

    void Note(std::size_t fromFrames, std::size_t toFrames, Clock::time_point now = Clock::now()) noexcept;

private:
    std::optional<Clock::time_point> windowStart_;
    unsigned logged_ = 0;
    unsigned suppressed_ = 0;
};

}  // namespace vantik::dsp
