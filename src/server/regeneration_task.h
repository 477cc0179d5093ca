#pragma once

#include <condition_variable>
#include <thread>

#include "server/context.h"

namespace vantik::server {

/// The thread that keeps the server connected to its instance. After every new connection it loads the instance's
/// information, then the accounts, and then generates the pages.
class CRegenerationTask {
public:
    /// Stops and joins on destruction. Shut the connection factory down first, to end a request under way.
    explicit CRegenerationTask(Backend& backend, std::chrono::milliseconds retryDelay);
    ~CRegenerationTask();

    /// Blocks until the pages have been generated once; false, with a warning, when that takes too long.
    bool WaitForPages(std::chrono::milliseconds limit);

private:
    enum class Progress { None, Failed, Generated };

    void Run();
    bool Regenerate();
    void FollowConnection();
    void Report(Progress progress);

    Backend& backend_;
    const std::chrono::milliseconds retryDelay_;
    platform::CStopSignal stop_;

    std::mutex mutex_;
    std::condition_variable progressed_;
    Progress progress_ = Progress::None;
    std::thread thread_;
};

}  // namespace vantik::server
