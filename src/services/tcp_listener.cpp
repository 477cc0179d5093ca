#include "services/tcp_listener.h"

#include <event2/listener.h>

#include <cerrno>
#include <system_error>

#include "services/socket_address.h"

namespace vantik {
namespace {

/// A failing accept (no descriptors left) fails again at once; the pause keeps the loop and the log from racing.
constexpr std::chrono::milliseconds kPauseAfterError{500};
constexpr int kDefaultBacklog = -1;

std::vector<std::string> DefaultAddresses(int flags) {
    const bool loopback = flags & kListenLoopbackOnly;
    std::vector<std::string> addresses;
    if (flags & kListenIPv4) addresses.emplace_back(loopback ? "127.0.0.1" : "0.0.0.0");
    if (flags & kListenIPv6) addresses.emplace_back(loopback ? "::1" : "::");
    return addresses;
}

std::optional<SocketAddress> ParseAllowedAddress(const std::string& text, uint16_t port, int flags) {
    const auto address = flags & kListenIPv4 ? ParseAddress(AF_INET, text, port) : std::nullopt;
    return !address && (flags & kListenIPv6) ? ParseAddress(AF_INET6, text, port) : address;
}

}  // namespace

CTcpListener::CTcpListener(const EventBase& base)
    : base_(base), resume_(base, std::bind_front(&CTcpListener::SetAccepting, this, true), false) {}

bool CTcpListener::Listen(const sockaddr* address, int length, AcceptCallback onAccept, ErrorCallback onError) {
    if (IsListening()) return false;
    SetCallbacks(std::move(onAccept), std::move(onError));
    return Bind(address, length, 0);
}

bool CTcpListener::ListenOn(uint16_t port, int flags, const std::vector<std::string>& addresses,
                            AcceptCallback onAccept, ErrorCallback onError) {
    if (IsListening() || (!addresses.empty() && (flags & kListenLoopbackOnly))) return false;
    SetCallbacks(std::move(onAccept), std::move(onError));
    for (const std::string& text : addresses.empty() ? DefaultAddresses(flags) : addresses) {
        const auto address = ParseAllowedAddress(text, port, flags);
        const bool isIPv6 = address && address->storage.ss_family == AF_INET6;
        if (!address || !Bind(address->Get(), address->length, isIPv6 ? LEV_OPT_BIND_IPV6ONLY : 0)) {
            Close();
            return false;
        }
    }
    return IsListening();
}

void CTcpListener::Close() {
    listeners_.clear();
}

bool CTcpListener::Bind(const sockaddr* address, int length, unsigned extraOptions) {
    const auto acceptHook = [](evconnlistener*, evutil_socket_t socket, sockaddr* peer, int peerLength, void* self) {
        static_cast<CTcpListener*>(self)->OnAccept(socket, peer, peerLength);
    };
    const auto errorHook = [](evconnlistener*, void* self) { static_cast<CTcpListener*>(self)->OnAcceptError(errno); };

    const unsigned options = LEV_OPT_CLOSE_ON_FREE | LEV_OPT_CLOSE_ON_EXEC | LEV_OPT_REUSEABLE | extraOptions;
    evconnlistener* listener =
        evconnlistener_new_bind(base_.get(), acceptHook, this, options, kDefaultBacklog, address, length);
    if (!listener) return false;
    evconnlistener_set_error_cb(listener, errorHook);
    listeners_.emplace_back(listener, evconnlistener_free);
    return true;
}

void CTcpListener::SetCallbacks(AcceptCallback onAccept, ErrorCallback onError) {
    onAccept_ = decltype(onAccept_)(
        [onAccept = std::move(onAccept)](int socket, const sockaddr* peer, int peerLength, bool& taken) {
            taken = onAccept && onAccept(socket, peer, peerLength);
        });
    onError_ = decltype(onError_)(std::move(onError));
}

void CTcpListener::OnAccept(int socket, const sockaddr* peer, int peerLength) {
    bool taken = false;
    const bool alive = onAccept_(socket, peer, peerLength, taken);
    if (taken) return;
    evutil_closesocket(socket);
    if (alive) onError_(TcpEventCode::Rejected, 0, "connection rejected");
}

void CTcpListener::OnAcceptError(int errorNumber) {
    SetAccepting(false);
    resume_.Start(kPauseAfterError);
    onError_(TcpEventCode::Error, errorNumber, std::generic_category().message(errorNumber));
}

void CTcpListener::SetAccepting(bool accepting) {
    for (const auto& listener : listeners_) {
        accepting ? evconnlistener_enable(listener.get()) : evconnlistener_disable(listener.get());
    }
}

}  // namespace vantik
