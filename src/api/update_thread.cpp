#include "api/update_thread.h"

#include "base/log.h"

namespace vantik {
namespace {

/// How long a stop lets the start go on before it cancels it.
constexpr std::chrono::seconds kStartPatience{5};

}  // namespace

void CUpdateThread::Run(uint16_t jsonPort) {
    if (!ClaimStart()) {
        VANTIK_LOG(Error) << "vantik_StartUpdateThread but already created";
        return;
    }

    context_.SetJsonPort(jsonPort);
    try {
        if (context_.StartNetwork()) {
            if (StartServices()) {
                context_.AddRef();  // the one that `Stop` releases
                SetState(State::Running);
                context_.RunLoop();
            }
            StopServices();
        }
    } catch (const std::exception& exception) {
        // Others wait for the last state, so it must be reached.
        VANTIK_LOG(Fatal) << "Update thread failed: " << exception.what();
    }
    context_.StopNetwork();
    VANTIK_LOG(Verb4) << "Update thread stopped";
    SetState(State::Stopped);
}

bool CUpdateThread::WaitReady(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    stateChanged_.wait_for(lock, timeout, [&] { return state_ > State::Starting; });
    const State state = state_;
    lock.unlock();

    if (state == State::Running || (state > State::Running && stopRequested_)) return true;
    const char* reason = state == State::Stopped    ? "thread has ended"
                         : state == State::Stopping ? "thread is quitting"
                                                    : "timeout waiting thread started";
    VANTIK_LOG(Warn) << "vantik_WaitUpdateThreadReady " << reason;
    return false;
}

void CUpdateThread::Stop() {
    if (GetState() == State::NotStarted || stopRequested_.exchange(true)) return;

    const bool ready = WaitReady(kStartPatience);
    if (!ready) VANTIK_LOG(Error) << "vantik_StopUpdateThread failed waiting for update thread, forcing stop";
    context_.Release(ready ? kExitNormal : kExitStartCancelled);
}

bool CUpdateThread::WaitStopped(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return stateChanged_.wait_for(lock, timeout,
                                  [&] { return state_ == State::NotStarted || state_ == State::Stopped; });
}

bool CUpdateThread::ClaimStart() {
    const std::lock_guard lock(mutex_);
    if (state_ != State::NotStarted) return false;
    state_ = State::Starting;
    return true;
}

bool CUpdateThread::StartServices() {
    // Work that the hooks begin holds references of its own, and the loop runs until it is done.
    context_.AddRef();
    controller_.OnUpdateThreadStart(context_.GetEventService(), [this] { context_.RequestSave(); });
    context_.Release(kExitNormal);
    context_.RunLoop();

    if (context_.GetExitCode() >= kExitStartCancelled) {
        VANTIK_LOG(Verb2) << "Startup cancelled before startup";
        return false;
    }
    if (!controller_.IsReadyToStart()) {
        VANTIK_LOG(Fatal) << "Processing can not start";
        return false;
    }
    return true;
}

void CUpdateThread::StopServices() {
    SetState(State::Stopping);
    context_.StopJsonServer();
    controller_.OnUpdateThreadStop();
    context_.RunLoop();
}

CUpdateThread::State CUpdateThread::GetState() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void CUpdateThread::SetState(State state) {
    // Notifies under the lock: whoever sees the last state may free this object.
    const std::lock_guard lock(mutex_);
    state_ = state;
    stateChanged_.notify_all();
}

}  // namespace vantik
