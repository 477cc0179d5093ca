/*
 * Opens, accepts and tunes TCP sockets that never block by themselves, and supplies the waiting
 * that callers need instead. WaitForSocket is the center of it: Connect and CStopSignal::Sleep
 * both go through it, and it polls the socket together with the event descriptor of a CStopSignal.
 * Listening and connecting report failure by throwing, while waiting returns an error code and
 * accepting returns an empty descriptor.
 */
#include "platform/tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <memory>
#include <stdexcept>

#include "platform/sockets.h"

namespace vantik::platform {
namespace {

constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;
// Used both as the silence before the first probe and as the gap between probes; how many go
// unanswered before the connection is dropped is left to the system.
constexpr int kKeepAliveSeconds = 15;

// Reads errno, so no call that may change it can stand between the failure and this one.
[[noreturn]] void ThrowLastError() {
    throw std::system_error(errno, std::generic_category());
}

void SetOption(int socket, int level, int option, int value) {
    setsockopt(socket, level, option, &value, sizeof value);
}

/// Small answers leave at once, and a peer that vanished without a word is noticed.
void TuneConnection(int socket) {
    SendWithoutDelay(socket);
    SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveSeconds);
    SetOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveSeconds);
}

uint16_t CheckedPort(unsigned port) {
    // Without this check the cast would keep the low 16 bits and quietly use another port: 65616
    // would become 80.
    if (port > std::numeric_limits<uint16_t>::max()) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    }
    return static_cast<uint16_t>(port);
}

int MillisecondsUntil(Deadline deadline) {
    // Rounded up, so that with 0.4 ms left poll waits 1 ms instead of giving up before the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline in the past gives 0, because poll takes a negative timeout as a wait without end.
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

template <class Address>
CFileDescriptor BindAndListen(CFileDescriptor listener, const Address& address) {
    // Has to come before bind. It lets a restarted server take its port again while old
    // connections on it are still in TIME_WAIT.
    SetOption(listener.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
    if (!listener || bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.Get(), SOMAXCONN) != 0) {
        ThrowLastError();
    }
    return listener;
}

std::error_code Connect(int socket, const addrinfo& address, Deadline deadline, const CStopSignal& stop) {
    // EINPROGRESS is the normal answer of a non-blocking connect and means that the handshake goes
    // on. A negative socket comes from a failed socket call, and errno gives the reason for that
    // too.
    if (socket < 0 || (connect(socket, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS)) {
        return {errno, std::generic_category()};
    }
    if (const auto error = WaitForSocket(socket, Direction::Write, deadline, stop)) return error;
    int result = 0;
    socklen_t size = sizeof result;
    // A refused connection also makes the socket writable, so only SO_ERROR tells success from
    // failure. Its 0 becomes an empty error code.
    getsockopt(socket, SOL_SOCKET, SO_ERROR, &result, &size);
    return {result, std::generic_category()};
}

// The initial values stand when the socket cannot be queried. LocalPort then returns 0, where an
// empty port text would make std::stoul throw.
struct Endpoint {
    char host[NI_MAXHOST] = "";
    char port[NI_MAXSERV] = "0";
};

Endpoint Describe(int socket, decltype(getsockname) query) {
    sockaddr_storage storage{};
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    socklen_t size = sizeof storage;
    Endpoint endpoint;
    if (query(socket, address, &size) == 0) {
        // The numeric flags keep this from asking a name server, which could block the thread.
        getnameinfo(address, size, endpoint.host, sizeof endpoint.host, endpoint.port, sizeof endpoint.port,
                    NI_NUMERICHOST | NI_NUMERICSERV);
    }
    return endpoint;
}

}  // namespace

CStopSignal::CStopSignal() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!event_) ThrowLastError();
}

void CStopSignal::Raise() noexcept {
    // Set before the event is written: a waiter that the event wakes must find the flag raised, or
    // WaitForSocket would report its socket as ready.
    raised_ = true;
    // WaitForSocket polls this event without reading it, so it stays readable and ends later waits
    // at once as well.
    eventfd_write(event_.Get(), 1);
}

bool CStopSignal::Sleep(std::chrono::milliseconds duration) const {
    // poll skips negative descriptors, which leaves the stop signal and the timeout as the ways to
    // end the wait.
    constexpr int kNoSocket = -1;
    return WaitForSocket(kNoSocket, Direction::Read, After(duration), *this) == std::errc::timed_out;
}

std::error_code WaitForSocket(int socket, Direction direction, Deadline deadline, const CStopSignal& stop) {
    const short events = direction == Direction::Read ? POLLIN : POLLOUT;
    pollfd watched[] = {{socket, events, 0}, {stop.Descriptor(), POLLIN, 0}};
    int ready = 0;
    do {
        // The remaining time is worked out anew after an interruption, so that repeated signals
        // cannot stretch the wait beyond the deadline.
        ready = poll(watched, std::size(watched), MillisecondsUntil(deadline));
    } while (ready < 0 && errno == EINTR);

    // Comes before the result of poll, so a stop wins even when the socket is ready too.
    if (stop.IsRaised()) return std::make_error_code(std::errc::operation_canceled);
    return ready > 0 ? std::error_code() : std::make_error_code(std::errc::timed_out);
}

CFileDescriptor ListenOnPort(unsigned port) {
    const uint16_t networkPort = htons(CheckedPort(port));
    // Where the system offers no IPv6 socket, the IPv4 one below takes its place.
    if (CFileDescriptor bothFamilies(socket(AF_INET6, SOCK_STREAM | kSocketFlags, 0)); bothFamilies) {
        // Lets IPv4 clients in through the IPv6 socket. They show up as mapped addresses, which
        // PeerAddress shortens.
        SetOption(bothFamilies.Get(), IPPROTO_IPV6, IPV6_V6ONLY, 0);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = networkPort;
        return BindAndListen(std::move(bothFamilies), address);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = networkPort;
    return BindAndListen(CFileDescriptor(socket(AF_INET, SOCK_STREAM | kSocketFlags, 0)), address);
}

CFileDescriptor AcceptConnection(int listener) {
    CFileDescriptor connection(accept4(listener, nullptr, nullptr, kSocketFlags));
    if (connection) TuneConnection(connection.Get());
    return connection;
}

CFileDescriptor ConnectTo(const std::string& host, unsigned port, Deadline deadline, const CStopSignal& stop) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(CheckedPort(port));
    // A null host without AI_PASSIVE stands for the loopback address, so an empty name connects to
    // this machine.
    if (const int error = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found)) {
        throw std::runtime_error(gai_strerror(error));
    }
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);

    std::error_code error;
    // One deadline covers all addresses, so a silent one can use up the time of those behind it.
    // When none connects, the error of the last one tried is thrown.
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        CFileDescriptor connection(socket(address->ai_family, SOCK_STREAM | kSocketFlags, 0));
        error = Connect(connection.Get(), *address, deadline, stop);
        if (!error) {
            TuneConnection(connection.Get());
            return connection;
        }
    }
    throw std::system_error(error);
}

ssize_t SendSome(int socket, std::string_view bytes) noexcept {
    return send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

unsigned LocalPort(int socket) {
    return static_cast<unsigned>(std::stoul(Describe(socket, getsockname).port));
}

std::string PeerAddress(int socket) {
    constexpr std::string_view kMappedIpv4 = "::ffff:";
    const Endpoint peer = Describe(socket, getpeername);
    const std::string_view host = peer.host;
    return std::string(host.substr(host.starts_with(kMappedIpv4) ? kMappedIpv4.size() : 0)) + ":" + peer.port;
}

// The mask belongs to the calling thread, and threads that it starts later inherit it.
void BlockSignalsOnThisThread() noexcept {
    sigset_t signals;
    sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {  // these belong to the host's crash handler
        sigdelset(&signals, fault);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace vantik::platform
