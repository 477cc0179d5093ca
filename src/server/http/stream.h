#pragma once

#include <openssl/types.h>

#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/tcp.h"

namespace vantik::http {

/// The bytes of one client connection, plain or through TLS. Calls block until their deadline or the stop signal.
/// The calling thread must have SIGPIPE blocked: OpenSSL writes to the socket itself.
class CStream {
public:
    CStream(platform::CFileDescriptor socket, const platform::CStopSignal& stop);

    /// Runs the server's side of the TLS handshake.
    bool StartTls(SSL_CTX& context, platform::Deadline deadline);
    bool NegotiatedHttp2() const;

    /// At least one byte, or none at the end of the stream or with an error.
    size_t Read(std::span<char> buffer, platform::Deadline deadline, std::error_code& error);
    /// Writes all the bytes. It fails when the peer takes none for a long time.
    std::error_code Write(std::string_view bytes);
    /// Ends our side and drops what the peer still sends, since closing over unread bytes would destroy our last ones.
    void Finish();

    std::string Peer() const { return platform::PeerAddress(socket_.Get()); }

private:
    /// Repeats a non-blocking call, waiting for the socket in between, until it moves bytes, ends or fails.
    template <class Call>
    size_t Complete(Call call, platform::Direction direction, platform::Deadline deadline, std::error_code& error);

    platform::CFileDescriptor socket_;
    const platform::CStopSignal& stop_;
    std::unique_ptr<SSL, void (*)(SSL*)> tls_;
    bool finished_ = false;
};

}  // namespace vantik::http
