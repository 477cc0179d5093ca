/*
 * Compares a socket's local IPv4 address with those of the host's interfaces to name the one it
 * uses, and turns off the delay that TCP puts on short segments.
 */
#include "platform/sockets.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>

namespace vantik::platform {

std::string InterfaceOfSocket(int socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ifaddrs* first = nullptr;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || getifaddrs(&first) != 0) return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(first, freeifaddrs);
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        // An interface may have no address, and other address families share this list, so both
        // are checked before the IPv4 field is read.
        if (address && address->sin_family == AF_INET && address->sin_addr.s_addr == local.sin_addr.s_addr) {
            return entry->ifa_name;
        }
    }
    return {};
}

void SendWithoutDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace vantik::platform
