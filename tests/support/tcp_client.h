#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"

namespace vantik {

/// A port that the system has just found free.
uint16_t FreePort();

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
