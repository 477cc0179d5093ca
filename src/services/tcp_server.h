#pragma once

#include <limits>
#include <list>
#include <memory>
#include <string>

#include "services/event_service.h"

namespace vantik {

/// One accepted connection of a `CTcpServer`, in line mode.
class CTcpSession {
public:
    CTcpSession(std::unique_ptr<CTcpConnection> connection, std::string peer)
        : connection_(std::move(connection)), peer_(std::move(peer)) {}

    void Send(std::string_view line) { connection_->Send(line); }
    /// Address and port, for the log.
    const std::string& GetPeer() const { return peer_; }

private:
    friend class CTcpServer;

    std::unique_ptr<CTcpConnection> connection_;
    std::string peer_;
};

/// A listener and the sessions it accepted. A session lives until it has reported its end; those still open when the
/// server is destroyed go without a report. Update thread.
class CTcpServer {
public:
    /// Gets every event of one session and is destroyed with it, so it may own that session's data.
    using SessionHandler = std::function<void(CTcpSession& session, TcpEventCode code, std::string_view text)>;
    /// Returns an empty handler to refuse the socket.
    using AcceptCallback = std::function<SessionHandler(int socket)>;

    explicit CTcpServer(CEventService& service) : service_(service), listener_(service.NewTcpListener()) {}

    /// `flags` are `ListenFlag`s.
    bool ListenOn(uint16_t port, int flags, AcceptCallback onAccept, CTcpListener::ErrorCallback onError);
    size_t GetSessionCount() const { return sessions_.size(); }
    /// Connections beyond the limit are refused. There is none at first.
    void SetMaxSessions(size_t limit) { maxSessions_ = limit; }

private:
    void Adopt(int socket, std::string peer, SessionHandler handler);

    CEventService& service_;
    std::unique_ptr<CTcpListener> listener_;
    std::list<CTcpSession> sessions_;
    size_t maxSessions_ = std::numeric_limits<size_t>::max();
};

}  // namespace vantik
