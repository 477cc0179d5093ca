#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/file_descriptor.h"

/// TCP for threads that block. Every socket is non-blocking and closed on exec; every wait can be interrupted.
namespace vantik::platform {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline After(std::chrono::milliseconds duration) {
    return std::chrono::steady_clock::now() + duration;
}

/// Ends the waits of any number of threads, once and for good.
class CStopSignal {
public:
    /// Throws std::system_error when the process is out of descriptors.
    CStopSignal();

    void Raise() noexcept;
    bool IsRaised() const noexcept { return raised_; }
    /// Sleeps for the duration. False when the signal cut the sleep short.
    bool Sleep(std::chrono::milliseconds duration) const;
    /// Readable once the signal is raised.
    int Descriptor() const noexcept { return event_.Get(); }

private:
    CFileDescriptor event_;
    std::atomic<bool> raised_ = false;
};

enum class Direction { Read, Write };

/// No error when the socket is ready or broken; otherwise `timed_out` or `operation_canceled`.
std::error_code WaitForSocket(int socket, Direction direction, Deadline deadline, const CStopSignal& stop);

/// Listens on all interfaces; port 0 lets the system choose. Throws std::system_error.
CFileDescriptor ListenOnPort(unsigned port);
/// Takes one waiting connection; empty when there is none or no descriptor is free.
CFileDescriptor AcceptConnection(int listener);
/// Tries the host's addresses in turn. Only the name look-up ignores the deadline. Throws std::runtime_error.
CFileDescriptor ConnectTo(const std::string& host, unsigned port, Deadline deadline, const CStopSignal& stop);

/// `send` that never raises SIGPIPE.
ssize_t SendSome(int socket, std::string_view bytes) noexcept;

unsigned LocalPort(int socket);
/// "address:port" of the other end.
std::string PeerAddress(int socket);

/// Leaves the host's signals to the host's threads, and turns SIGPIPE on this thread into a plain error.
void BlockSignalsOnThisThread() noexcept;

}  // namespace vantik::platform
