#pragma once

namespace vantik::platform {

/// While it lives, a write by this thread to a peer that has gone fails with EPIPE and raises no signal.
/// The host's signal handlers are left alone.
class CSigpipeGuard {
public:
    CSigpipeGuard();
    ~CSigpipeGuard();
    CSigpipeGuard(const CSigpipeGuard&) = delete;
    CSigpipeGuard& operator=(const CSigpipeGuard&) = delete;

private:
    bool wasBlocked_;
};

}  // namespace vantik::platform
