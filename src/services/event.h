#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "services/callback.h"

struct event;
struct event_base;

namespace vantik {

/// Shared by all objects made on it, so that they may be destroyed after their service.
using EventBase = std::shared_ptr<event_base>;

/// One libevent event and its callback, which runs on the loop's thread and may destroy the event.
/// Destruction on another thread waits for a callback that is running.
class CEvent {
public:
    /// `flags` are libevent's; `descriptor` is -1 for an event that waits for none.
    CEvent(EventBase base, int descriptor, short flags, std::function<void()> callback);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    /// Makes the loop run the callback at its next turn.
    void Activate();
    /// Starts waiting for the descriptor. False if the system cannot wait for it.
    bool Add();
    event* Get() const { return event_; }

private:
    EventBase base_;
    CCallback<> callback_;
    event* event_;
};

/// Calls back once per `Start`, or at every interval when persistent.
class CEventTimer {
public:
    CEventTimer(EventBase base, std::function<void()> callback, bool persistent);

    /// On a pending timer the time starts again from now.
    void Start(std::chrono::milliseconds interval);
    bool IsPending() const;
    void Cancel();

private:
    CEvent event_;
};

/// Lets any thread ask for a callback on the loop's thread. Requests made before it starts are served by one call.
class CEventNotifier {
public:
    CEventNotifier(EventBase base, std::function<void()> callback);

    /// Allocates nothing.
    void Notify();
    /// True from `Notify` until the callback starts.
    bool IsPending() const { return pending_; }

private:
    std::atomic<bool> pending_ = false;
    CEvent event_;
};

}  // namespace vantik
