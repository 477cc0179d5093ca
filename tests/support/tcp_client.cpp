/*
 * Provides ports and plain TCP connections on the loopback address. A free port comes from binding
 * to port 0 and asking the system which one it chose; ListenOnFreePort offers such ports to a
 * server and picks again when one was lost to another socket. CTcpClient keeps what arrived beyond
 * a line in received_, so ReadLine and ReadToEnd can be mixed, while reads straight from GetSocket
 * miss what is buffered there.
 */
#include "support/tcp_client.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vantik {
namespace {

constexpr timeval kReadTimeout{.tv_sec = 10, .tv_usec = 0};
/// Far more than a busy machine takes from one test's ports in a row; beyond it the test fails.
constexpr int kTriesOnFreePorts = 20;

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads errno, so nothing may come between the failing call and this one.
void Check(bool succeeded, const char* call) {
    if (!succeeded) throw std::system_error(errno, std::generic_category(), call);
}

uint16_t PortOf(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    Check(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
    return ntohs(address.sin_port);
}

}  // namespace

uint16_t FreePort() {
    const platform::CFileDescriptor probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(0);
    Check(bind(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind");
    return PortOf(probe.Get());
}

bool IsPortTaken(uint16_t port) {
    // Reusing the address as the servers do, so that only a socket that listens, or one bound without reuse, is in
    // the way. Both families on one socket where the machine has IPv6, as the web server listens.
    const auto refused = [](int family, const auto& address) {
        const platform::CFileDescriptor probe(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int no = 0;
        const int yes = 1;
        // With IPv6 only, a socket that holds the port on IPv4 would go unnoticed.
        if (family == AF_INET6) setsockopt(probe.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
        setsockopt(probe.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const bool bound = bind(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // The result is fixed before the probe's descriptor is closed, which could change errno.
        return bound ? 0 : errno;
    };
    sockaddr_in6 everyAddress{};
    everyAddress.sin6_family = AF_INET6;
    everyAddress.sin6_port = htons(port);
    // Success or "in use" settles the question. Any other error, as on a machine without IPv6,
    // says nothing about the port, so IPv4 is asked.
    if (const int error = refused(AF_INET6, everyAddress); error == 0 || error == EADDRINUSE) return error != 0;
    sockaddr_in everyIPv4Address{};
    everyIPv4Address.sin_family = AF_INET;
    everyIPv4Address.sin_port = htons(port);
    return refused(AF_INET, everyIPv4Address) == EADDRINUSE;
}

std::optional<uint16_t> ListenOnFreePort(const std::function<bool(uint16_t port)>& listen,
                                         const std::function<bool(uint16_t port)>& taken,
                                         const std::function<uint16_t()>& pick) {
    for (int tries = 0; tries < kTriesOnFreePorts; ++tries) {
        const uint16_t port = pick();
        if (listen(port)) return port;
        if (!taken(port)) return std::nullopt;
    }
    return std::nullopt;
}

CPortHolder::CPortHolder(Hold hold) : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in address = Loopback(0);
    Check(bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind");
    // For kBound the listen call is skipped altogether.
    Check(hold == kBound || listen(socket_.Get(), 1) == 0, "listen");
    port_ = PortOf(socket_.Get());
}

CTcpClient::CTcpClient(uint16_t port) : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Bounds each single wait in recv, not a whole line or stream.
    setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, &kReadTimeout, sizeof kReadTimeout);
    const sockaddr_in address = Loopback(port);
    Check(connect(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "connect");
}

bool CTcpClient::Send(std::string_view bytes) {
    // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE and end the test process. A
    // partial send also counts as failure.
    return send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
}

std::optional<std::string> CTcpClient::ReadLine() {
    size_t end = received_.find('\n');
    while (end == std::string::npos) {
        char chunk[65536];
        const ssize_t count = TEMP_FAILURE_RETRY(recv(socket_.Get(), chunk, sizeof chunk, 0));
        // A reset is taken as the end of the stream. A timeout leaves EAGAIN and throws.
        Check(count >= 0 || errno == ECONNRESET, "recv");
        // An unfinished last line stays in received_ for ReadToEnd.
        if (count <= 0) return std::nullopt;
        received_.append(chunk, count);
        // Only the new bytes are searched: with 10 held and 5 just read, the search starts at 10.
        end = received_.find('\n', received_.size() - count);
    }
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return line;
}

std::string CTcpClient::ReadToEnd() {
    std::string text;
    while (const auto line = ReadLine()) text += *line + '\n';
    // For "a\nb" the loop gives "a\n" and the buffer adds "b", with no line feed made up.
    return text + std::exchange(received_, {});
}

void CTcpClient::FinishSending() {
    shutdown(socket_.Get(), SHUT_WR);
}

void CTcpClient::Abort() {
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    const linger resetOnClose{.l_onoff = 1, .l_linger = 0};
    setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
    socket_.Close();
}

}  // namespace vantik
