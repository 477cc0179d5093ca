#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "services/event.h"

namespace vantik {

/// How long a thread waits for the update thread to begin its task.
inline constexpr std::chrono::milliseconds kPostTimeout{5000};

/// Only `Done` means that the task ran; otherwise it never will.
enum class PostResult { Done, TimedOut, NotRunning };

/// Tasks that other threads have handed to the loop's thread and are waiting for. Each task belongs to a party, and
/// the parties take turns: of the tasks that wait, the next is the oldest of the party that was served longest ago.
/// A party that comes to wait joins the round behind all that wait but the one served last. So however many tasks
/// one party has waiting, another party's task waits for the one that runs, and then for one of each other party
/// that was waiting before it.
class CTaskQueue {
public:
    explicit CTaskQueue(EventBase base);

    /// Any thread but the loop's. The time-out only withdraws a task that has not begun; one that has is waited for.
    /// What the task throws is thrown here.
    PostResult PostAndWait(const std::function<void()>& task, std::chrono::milliseconds timeout,
                           std::string_view party = {});
    /// Runs as many tasks as are waiting now, but leaves those that arrive meanwhile to the next call, so that the
    /// loop's other events have their turn. Loop's thread.
    void ServeWaiting();
    /// Sends away the waiting posters and all later ones.
    void Close();

private:
    /// Lives on the poster's stack.
    struct PostedRequest {
        enum class State { Waiting, Running, Done };

        const std::function<void()>& task;
        std::string_view party;
        State state = State::Waiting;
        std::exception_ptr failure = nullptr;
    };

    /// The oldest waiting task of the party whose turn it is. Mutex held, some task waiting.
    std::deque<PostedRequest*>::iterator NextTurn();
    /// Forgets the party once it has nothing waiting. Mutex held.
    void LeaveIfDone(std::string_view party);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PostedRequest*> waiting_;  ///< in the order of arrival
    /// Of each party with a task waiting, its place in the round: twice the turn in which it was last served, or one
    /// less than the last turn's for a party that has come since. The count of turns given so far.
    std::map<std::string, int64_t, std::less<>> places_;
    int64_t turns_ = 0;
    bool closed_ = false;
    CEventNotifier notifier_;
};

}  // namespace vantik
