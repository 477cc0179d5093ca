#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace vantik {

struct SaveTiming {
    std::chrono::milliseconds delay{5000};     ///< from the last change
    std::chrono::milliseconds longest{10000};  ///< from the first change that is not stored
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds lastRetry{60000};  ///< the pause between tries grows up to this
};

/// When the state is next written: a while after the last change, so that a slider being dragged costs one write;
/// never later than a bound after the first change that is not yet stored, so that changes that keep coming do not
/// keep every edit off the disk; and, after a write that failed, again and again with growing pauses until one
/// succeeds. It keeps no thread or timer: its owner starts one for `Remaining`.
///
/// No lock; its owner guards it.
class CSaveSchedule {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit CSaveSchedule(SaveTiming timing = {}, Now now = Clock::now) : timing_(timing), now_(std::move(now)) {}

    /// Something that the state holds has changed, or the storage has lost what it held.
    void Changed() {
        const auto now = now_();
        if (!firstChange_) firstChange_ = now;
        lastChange_ = now;
    }

    /// A save has been made; `stored` tells whether it reached the storage. A change made while it ran counts as
    /// saved with it: saves run on one thread with the changes.
    void Saved(bool stored) {
        firstChange_.reset();
        lastChange_.reset();
        if (stored) {
            retryAt_.reset();
            retryPause_ = timing_.firstRetry;
            return;
        }
        retryAt_ = now_() + retryPause_;
        retryPause_ = std::min(retryPause_ * 2, timing_.lastRetry);
    }

    /// How long from now until the next save; zero when it is overdue; none when nothing waits.
    std::optional<std::chrono::milliseconds> Remaining() const {
        const auto due = Due();
        if (!due) return std::nullopt;
        return std::max(std::chrono::ceil<std::chrono::milliseconds>(*due - now_()), std::chrono::milliseconds(0));
    }

private:
    std::optional<Clock::time_point> Due() const {
        std::optional<Clock::time_point> due = retryAt_;
        if (firstChange_) {
            const auto changeDue = std::min(*lastChange_ + timing_.delay, *firstChange_ + timing_.longest);
            due = due ? std::min(*due, changeDue) : changeDue;
        }
        return due;
    }

    const SaveTiming timing_;
    const Now now_;
    std::optional<Clock::time_point> firstChange_;
    std::optional<Clock::time_point> lastChange_;
    std::optional<Clock::time_point> retryAt_;
    std::chrono::milliseconds retryPause_ = timing_.firstRetry;
};

}  // namespace vantik
