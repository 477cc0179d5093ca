#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "control/controller.h"
#include "services/update_thread_context.h"

namespace vantik {

/// The life of the thread that a host lends to an instance, as that thread and the others see it.
class CUpdateThread {
public:
    explicit CUpdateThread(CSkyvaneProcessing& controller) : controller_(controller), context_(controller) {}

    /// Where other threads post their work.
    CUpdateThreadContext& Context() { return context_; }

    /// Occupies the calling thread until the loop has stopped. Only the first call does anything.
    void Run(uint16_t jsonPort);

    // On any other thread

    bool IsRunning() const { return GetState() == State::Running; }

    /// True when the loop runs, or has been asked to stop. Logs why not.
    bool WaitReady(std::chrono::milliseconds timeout);

    /// Returns without waiting for the end. Has no effect before `Run`.
    void Stop();

    /// True once no thread is inside `Run`.
    bool WaitStopped(std::chrono::milliseconds timeout);

private:
    /// Passed through once, in this order.
    enum class State { NotStarted, Starting, Running, Stopping, Stopped };

    bool ClaimStart();
    bool StartServices();
    void StopServices();
    State GetState() const;
    void SetState(State state);

    CSkyvaneProcessing& controller_;
    CUpdateThreadContext context_;
    mutable std::mutex mutex_;
    std::condition_variable stateChanged_;
    State state_ = State::NotStarted;
    std::atomic<bool> stopRequested_ = false;
};

}  // namespace vantik
