#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

#include "services/event.h"

namespace vantik {

/// How long a thread waits for the update thread to begin its task.
inline constexpr std::chrono::milliseconds kPostTimeout{5000};

/// Only `Done` means that the task ran; otherwise it never will.
enum class PostResult { Done, TimedOut, NotRunning };

/// Tasks that other threads have handed to the loop's thread and are waiting for, served in order of arrival.
class CTaskQueue {
public:
    explicit CTaskQueue(EventBase base);

    /// Any thread but the loop's. The time-out only withdraws a task that has not begun; one that has is waited for.
    /// What the task throws is thrown here.
    PostResult PostAndWait(const std::function<void()>& task, std::chrono::milliseconds timeout);
    /// Runs the tasks that are waiting now, but none that arrive meanwhile. Loop's thread.
    void ServeWaiting();
    /// Sends away the waiting posters and all later ones.
    void Close();

private:
    /// Lives on the poster's stack.
    struct PostedRequest {
        enum class State { Waiting, Running, Done };

        const std::function<void()>& task;
        State state = State::Waiting;
        std::exception_ptr failure = nullptr;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PostedRequest*> waiting_;
    bool closed_ = false;
    CEventNotifier notifier_;
};

}  // namespace vantik
