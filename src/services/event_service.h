#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "services/directory_watcher.h"
#include "services/event.h"
#include "services/file_reader.h"
#include "services/task_queue.h"
#include "services/tcp_connection.h"
#include "services/tcp_listener.h"

namespace vantik {

/// Codes for `CEventService::Release`; the highest one given is kept.
enum ExitCode : int {
    kExitNormal = 0,
    kExitPostTimedOut = 3,
    kExitStartCancelled = 254,  ///< this or more cancels the start of the update thread
};

/// Prepares libevent for threads and has its fatal errors logged, once per process. The host may use libevent too: it
/// is never shut down, and a fatal-error handler that the host installs afterwards stays.
void EventLibraryAcquire();

/// The update thread's event loop, and the maker of everything that calls back on it.
class CEventService {
public:
    /// Creates the loop; the methods below need it. False if the system refuses.
    bool Start();

    /// Runs the loop on the calling thread while references are held. Posted tasks that wait are served in any case.
    void Run();
    /// Keeps `Run` going until the matching `Release`. Any thread.
    void AddRef();
    /// Any thread.
    void Release(int exitCode);
    int GetExitCode() const { return exitCode_; }

    /// Runs `task` on the loop's thread and waits for its end, or withdraws it if it has not begun within `timeout`.
    /// What it throws is thrown here. Any other thread; on the loop's own it times out at once. The tasks of each
    /// `party` take turns with those of the others.
    PostResult PostAndWait(const std::function<void()>& task, std::chrono::milliseconds timeout = kPostTimeout,
                           std::string_view party = {});
    /// Says that `Run` will not be called again: posters, waiting or future, get `NotRunning` at once.
    void StopServing();

    std::unique_ptr<CEventTimer> NewTimer(std::function<void()> callback, bool persistent);
    std::unique_ptr<CEventNotifier> NewNotifier(std::function<void()> callback);
    /// Null, with a warning in the log, if the directory cannot be scanned.
    std::unique_ptr<CDirectoryWatcher> WatchDirectory(const std::string& path, bool recursive,
                                                      CDirectoryWatcher::Callback callback,
                                                      std::chrono::milliseconds latency = kWatchLatency);
    std::unique_ptr<CFileReader> NewFileReader();
    std::unique_ptr<CTcpListener> NewTcpListener();
    std::unique_ptr<CTcpConnection> NewTcpConnection();

private:
    void RaiseExitCode(int exitCode);
    void BreakIfUnreferenced();

    EventBase base_;
    std::atomic<int> references_ = 0;
    std::atomic<int> exitCode_ = kExitNormal;
    std::atomic<std::thread::id> loopThread_;
    std::optional<CEventNotifier> lastRelease_;
    std::optional<CTaskQueue> tasks_;
    std::shared_ptr<FileReadJobs> readJobs_ = std::make_shared<FileReadJobs>();
};

}  // namespace vantik
