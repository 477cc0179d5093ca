#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace vantik {

/// A port that the system has just found free. Another program may take it before the caller binds it, so a server
/// that cannot listen on port 0 and report the port it got starts through `ListenOnFreePort`.
uint16_t FreePort();

/// Whether another socket holds the port: a bind on every address, as servers here make it, is refused as in use.
bool IsPortTaken(uint16_t port);

/// Calls `listen` with ports from `pick` until it listens, and returns that port. A failure is tried again on a new
/// port only while `taken` finds that another program holds the port; any other failure returns nothing at once, so
/// a server that cannot start for another reason still fails the test.
std::optional<uint16_t> ListenOnFreePort(const std::function<bool(uint16_t port)>& listen,
                                         const std::function<bool(uint16_t port)>& taken = IsPortTaken,
                                         const std::function<uint16_t()>& pick = FreePort);

/// A loopback port that the test holds, so that no server of another program gets it. Bound alone, it refuses
/// connections; listening, it takes them into its backlog and never answers, as a stranger's busy server would.
class CPortHolder {
public:
    enum Hold { kBound, kListening };

    explicit CPortHolder(Hold hold = kBound);
    uint16_t Port() const { return port_; }

private:
    platform::CFileDescriptor socket_;
    uint16_t port_ = 0;
};

/// A blocking client on the IPv4 loopback address. Reads give up after ten seconds.
class CTcpClient {
public:
    /// Throws when nobody listens.
    explicit CTcpClient(uint16_t port);

    /// False when the peer has gone.
    bool Send(std::string_view bytes);
    /// The next line without its line feed; nothing at the end of the stream.
    std::optional<std::string> ReadLine();
    /// All that is left until the end of the stream.
    std::string ReadToEnd();
    /// Closes the sending side only.
    void FinishSending();
    /// Closes with a reset, as a crashed peer does.
    void Abort();
    int GetSocket() const { return socket_.Get(); }

private:
    platform::CFileDescriptor socket_;
    std::string received_;
};

}  // namespace vantik
