#include "services/tcp_server.h"

#include "services/socket_address.h"

namespace vantik {

bool CTcpServer::ListenOn(uint16_t port, int flags, AcceptCallback onAccept, CTcpListener::ErrorCallback onError) {
    auto accept = [this, onAccept = std::move(onAccept)](int socket, const sockaddr* peer, int peerLength) {
        SessionHandler handler = sessions_.size() < maxSessions_ ? onAccept(socket) : nullptr;
        if (!handler) return false;
        Adopt(socket, AddressToText(peer, peerLength), std::move(handler));
        return true;
    };
    return listener_->ListenOn(port, flags, {}, std::move(accept), std::move(onError));
}

void CTcpServer::Adopt(int socket, std::string peer, SessionHandler handler) {
    const auto session = sessions_.emplace(sessions_.end(), service_.NewTcpConnection(), std::move(peer));
    auto onEvent = [this, session, handler = std::move(handler)](TcpEventCode code, std::string_view text) {
        handler(*session, code, text);
        if (code == TcpEventCode::Ended) sessions_.erase(session);
    };
    session->connection_->Start(socket, TcpMode::Line, std::move(onEvent));
}

}  // namespace vantik
