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

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

void Check(bool succeeded, const char* call) {
    if (!succeeded) throw std::system_error(errno, std::generic_category(), call);
}

}  // namespace

uint16_t FreePort() {
    const platform::CFileDescriptor probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    Check(bind(probe.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0, "bind");
    getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

CTcpClient::CTcpClient(uint16_t port) : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, &kReadTimeout, sizeof kReadTimeout);
    const sockaddr_in address = Loopback(port);
    Check(connect(socket_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "connect");
}

bool CTcpClient::Send(std::string_view bytes) {
    return send(socket_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == std::ssize(bytes);
}

std::optional<std::string> CTcpClient::ReadLine() {
    size_t end = received_.find('\n');
    while (end == std::string::npos) {
        char chunk[65536];
        const ssize_t count = TEMP_FAILURE_RETRY(recv(socket_.Get(), chunk, sizeof chunk, 0));
        Check(count >= 0 || errno == ECONNRESET, "recv");
        if (count <= 0) return std::nullopt;
        received_.append(chunk, count);
        end = received_.find('\n', received_.size() - count);
    }
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return line;
}

std::string CTcpClient::ReadToEnd() {
    std::string text;
    while (const auto line = ReadLine()) text += *line + '\n';
    return text + std::exchange(received_, {});
}

void CTcpClient::FinishSending() {
    shutdown(socket_.Get(), SHUT_WR);
}

void CTcpClient::Abort() {
    const linger resetOnClose{.l_onoff = 1, .l_linger = 0};
    setsockopt(socket_.Get(), SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof resetOnClose);
    socket_.Close();
}

}  // namespace vantik
