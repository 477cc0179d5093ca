#include "platform/sigpipe_guard.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>

namespace vantik::platform {
namespace {

sigset_t SigpipeOnly() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    return signals;
}

/// Returns whether the signal was blocked before.
bool BlockSigpipe() {
    const sigset_t signals = SigpipeOnly();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    return sigismember(&previous, SIGPIPE) == 1;
}

}  // namespace

CSigpipeGuard::CSigpipeGuard() : wasBlocked_(BlockSigpipe()) {}

CSigpipeGuard::~CSigpipeGuard() {
    if (wasBlocked_) return;
    const int savedError = errno;
    const sigset_t signals = SigpipeOnly();
    const timespec noWait{};
    sigtimedwait(&signals, nullptr, &noWait);  // takes the signal if one is pending
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    errno = savedError;
}

}  // namespace vantik::platform
