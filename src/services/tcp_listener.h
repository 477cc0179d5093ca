#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/event.h"
#include "services/tcp_connection.h"

struct evconnlistener;
struct sockaddr;

namespace vantik {

enum ListenFlag : int { kListenIPv4 = 1, kListenIPv6 = 2, kListenLoopbackOnly = 4 };

/// Listening sockets. Its callbacks may close or destroy it. Update thread.
class CTcpListener {
public:
    /// True takes over the socket; false has it closed and reported as `Rejected`.
    using AcceptCallback = std::function<bool(int socket, const sockaddr* peer, int peerLength)>;
    using ErrorCallback = std::function<void(TcpEventCode code, int errorNumber, std::string_view text)>;

    explicit CTcpListener(const EventBase& base);

    /// False if it listens already or the address cannot be bound.
    bool Listen(const sockaddr* address, int length, AcceptCallback onAccept, ErrorCallback onError);
    /// Listens on each of the numeric `addresses` or, without any, on all (or all loopback) addresses of the families
    /// that the `ListenFlag`s name. All or nothing.
    bool ListenOn(uint16_t port, int flags, const std::vector<std::string>& addresses, AcceptCallback onAccept,
                  ErrorCallback onError);
    void Close();
    bool IsListening() const { return !listeners_.empty(); }

private:
    bool Bind(const sockaddr* address, int length, unsigned extraOptions);
    void SetCallbacks(AcceptCallback onAccept, ErrorCallback onError);
    void OnAccept(int socket, const sockaddr* peer, int peerLength);
    void OnAcceptError(int errorNumber);
    void SetAccepting(bool accepting);

    EventBase base_;
    CCallback<int, const sockaddr*, int, bool&> onAccept_;
    CCallback<TcpEventCode, int, std::string_view> onError_;
    CEventTimer resume_;
    std::vector<std::unique_ptr<evconnlistener, void (*)(evconnlistener*)>> listeners_;
};

}  // namespace vantik
