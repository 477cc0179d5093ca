#include "services/event_service.h"

#include <event2/event.h>
#include <event2/thread.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "base/log.h"
#include "platform/files.h"
#include "platform/sigpipe_guard.h"

namespace vantik {
namespace {

/// Sockets and timers get their turn after this many callbacks, however busy the posting threads are.
constexpr int kMaxCallbacksPerTurn = 16;
/// The poller, the two ends of libevent's signal pipe and the wake-up from other threads.
constexpr size_t kDescriptorsPerLoop = 4;

/// libevent ends the process after such an error, with or without a handler. This one leaves a trace in the log, and
/// runs no destructors under the threads that are still at work.
[[noreturn]] void OnEventLibraryFatal(int error) {
    VANTIK_LOG(Error) << "EVENT_LOG: Fatal error " << error;
    std::_Exit(EXIT_FAILURE);
}

EventBase NewEventBase() {
    // To libevent a signal pipe that cannot be opened is a fatal error, and the host would go down with it.
    if (!platform::HasFreeDescriptors(kDescriptorsPerLoop)) return nullptr;
    const std::unique_ptr<event_config, decltype(&event_config_free)> config(event_config_new(), event_config_free);
    if (!config) return nullptr;
    // Without the cached time, a timer started at the end of a long callback still gets its whole interval.
    event_config_set_flag(config.get(), EVENT_BASE_FLAG_IGNORE_ENV | EVENT_BASE_FLAG_NO_CACHE_TIME);
    event_config_set_max_dispatch_interval(config.get(), nullptr, kMaxCallbacksPerTurn, 0);
    event_base* base = event_base_new_with_config(config.get());
    return base ? EventBase(base, event_base_free) : nullptr;
}

}  // namespace

void EventLibraryAcquire() {
    static std::once_flag once;
    std::call_once(once, [] {
        evthread_use_pthreads();
        event_set_fatal_callback(OnEventLibraryFatal);
    });
}

bool CEventService::Start() {
    if (base_) return true;
    EventLibraryAcquire();
    base_ = NewEventBase();
    if (!base_) return false;
    lastRelease_.emplace(base_, [this] { BreakIfUnreferenced(); });
    tasks_.emplace(base_);
    return true;
}

void CEventService::Run() {
    const platform::CSigpipeGuard sigpipeGuard;
    loopThread_ = std::this_thread::get_id();
    while (references_ > 0) {
        if (event_base_loop(base_.get(), EVLOOP_NO_EXIT_ON_EMPTY) < 0) {
            VANTIK_LOG(Error) << "The event loop failed";
            break;
        }
    }
    tasks_->ServeWaiting();
    loopThread_ = std::thread::id();
}

void CEventService::AddRef() {
    ++references_;
}

void CEventService::Release(int exitCode) {
    RaiseExitCode(exitCode);
    // A loop break asked for just before the loop is entered would be forgotten; a notification is not.
    if (--references_ <= 0 && lastRelease_) lastRelease_->Notify();
}

PostResult CEventService::PostAndWait(const std::function<void()>& task, std::chrono::milliseconds timeout,
                                      std::string_view party) {
    const bool onLoopThread = loopThread_ == std::this_thread::get_id();
    const PostResult result = onLoopThread ? PostResult::TimedOut : tasks_->PostAndWait(task, timeout, party);
    if (result == PostResult::TimedOut) RaiseExitCode(kExitPostTimedOut);
    return result;
}

void CEventService::StopServing() {
    tasks_->Close();
}

std::unique_ptr<CEventTimer> CEventService::NewTimer(std::function<void()> callback, bool persistent) {
    return std::make_unique<CEventTimer>(base_, std::move(callback), persistent);
}

std::unique_ptr<CEventNotifier> CEventService::NewNotifier(std::function<void()> callback) {
    return std::make_unique<CEventNotifier>(base_, std::move(callback));
}

std::unique_ptr<CDirectoryWatcher> CEventService::WatchDirectory(const std::string& path, bool recursive,
                                                                 CDirectoryWatcher::Callback callback,
                                                                 std::chrono::milliseconds latency) {
    try {
        return std::make_unique<CDirectoryWatcher>(base_, path, recursive, std::move(callback), latency);
    } catch (const std::runtime_error& error) {
        VANTIK_LOG(Warn) << "Can not check for file changes in " << path << ":" << error.what();
        return nullptr;
    }
}

std::unique_ptr<CFileReader> CEventService::NewFileReader() {
    return std::make_unique<CFileReader>(base_, readJobs_);
}

std::unique_ptr<CTcpListener> CEventService::NewTcpListener() {
    return std::make_unique<CTcpListener>(base_);
}

std::unique_ptr<CTcpConnection> CEventService::NewTcpConnection() {
    return std::make_unique<CTcpConnection>(base_);
}

void CEventService::RaiseExitCode(int exitCode) {
    int highest = exitCode_;
    while (highest < exitCode && !exitCode_.compare_exchange_weak(highest, exitCode)) {
    }
}

void CEventService::BreakIfUnreferenced() {
    if (references_ <= 0) event_base_loopbreak(base_.get());
}

}  // namespace vantik
