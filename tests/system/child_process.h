#pragma once

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <utility>

namespace vantik {

/// A host in a process of its own. Create it while the test has no other thread.
class CChildProcess {
public:
    using Progress = std::atomic<int>;

    /// `host` does not return. It tells how far it has come through a number that both processes see, at first 0.
    explicit CChildProcess(const std::function<void(Progress&)>& host)
        : progress_(new (mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
                        Progress),
          id_(fork()) {
        if (id_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        [&]() noexcept { host(*progress_); }();
        _exit(1);
    }

    ~CChildProcess() {
        Kill();
        munmap(progress_, sizeof(Progress));
    }

    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    int GetProgress() const { return *progress_; }

    /// Returns the status as `waitpid` gives it, which is another than SIGKILL when the host had ended before.
    int Kill() {
        if (id_ > 0) kill(id_, SIGKILL);
        int status = -1;
        if (id_ > 0) waitpid(std::exchange(id_, -1), &status, 0);
        return status;
    }

private:
    Progress* progress_;
    pid_t id_;
};

}  // namespace vantik
