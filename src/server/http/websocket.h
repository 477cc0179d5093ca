#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantik::http {

enum class CloseCode { Normal = 1000, GoingAway = 1001 };

/// An accepted WebSocket that carries text. It belongs to the thread of its connection.
class CWebSocket {
public:
    static constexpr size_t kMaxMessageBytes = 512 * 1024;

    virtual ~CWebSocket() = default;

    /// The next message, however long it takes. Nothing when the peer closed in good order, when the server stops,
    /// or when `keepWaiting`, which is asked now and then during a silence, says no.
    /// Throws std::runtime_error for a broken socket and for a message that is binary or too long.
    virtual std::optional<std::string> Receive(const std::function<bool()>& keepWaiting) = 0;

    /// Throws std::runtime_error.
    virtual void Send(std::string_view text) = 0;

    /// No effect on a socket that is closed already.
    virtual void Close(CloseCode code) = 0;
};

}  // namespace vantik::http
