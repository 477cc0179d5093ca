#pragma once

#include <chrono>
#include <string>

#include "server/http/message.h"
#include "server/http/stream.h"

namespace vantik::http {

inline constexpr size_t kMaxHeadBytes = 32 * 1024;
/// Room for the longest command, percent-encoded as a form field.
inline constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;
/// What a connection holds of its answers that the client has not taken in yet, beyond the one answer it may always
/// have. Over HTTP/2 a request is answered only while the connection holds less, all streams together, as their
/// bodies are counted together; HTTP/1.1 reads the next request only once an answer is out.
inline constexpr size_t kMaxUnsentBytes = kMaxBodyBytes;

/// What a listener offers its connections.
struct Service {
    Handler handler;
    std::string logHeader = {};
    /// The time a client has for the TLS handshake, for each request's head and again for its body.
    /// An idle connection ends after it; an idle WebSocket does not.
    std::chrono::milliseconds patience = std::chrono::seconds(20);
    /// Each costs a thread and a descriptor in the host's process. Further clients are turned away.
    size_t maxConnections = 256;
};

/// Each answers the requests of one connection in turn, on the calling thread, until the connection ends.
void ServeHttp1(CStream& stream, const Service& service);
void ServeHttp2(CStream& stream, const Service& service);

}  // namespace vantik::http
