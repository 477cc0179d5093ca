#include "services/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <utility>

namespace vantik {
namespace {

template <class Address>
std::optional<SocketAddress> ParseAs(Address address, auto Address::*host, int family, const std::string& text) {
    if (inet_pton(family, text.c_str(), &(address.*host)) != 1) return std::nullopt;
    SocketAddress parsed{.length = sizeof address};
    std::memcpy(&parsed.storage, &address, sizeof address);
    parsed.storage.ss_family = static_cast<sa_family_t>(family);
    return parsed;
}

template <class Address>
std::string PrintAs(const sockaddr* generic, int length, auto Address::*host, in_port_t Address::*port) {
    Address address;
    if (std::cmp_less(length, sizeof address)) return "(invalid)";
    std::memcpy(&address, generic, sizeof address);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(generic->sa_family, &(address.*host), text, sizeof text);
    return address.*port == 0 ? text : std::string(text) + ":" + std::to_string(ntohs(address.*port));
}

}  // namespace

std::optional<SocketAddress> ParseAddress(int family, const std::string& text, uint16_t port) {
    if (family == AF_INET) {
        sockaddr_in address{};
        address.sin_port = htons(port);
        return ParseAs(address, &sockaddr_in::sin_addr, family, text);
    }
    sockaddr_in6 address{};
    address.sin6_port = htons(port);
    return ParseAs(address, &sockaddr_in6::sin6_addr, family, text);
}

std::string AddressToText(const sockaddr* address, int length) {
    if (!address || length == 0) return "(null)";
    switch (address->sa_family) {
        case AF_INET:
            return PrintAs(address, length, &sockaddr_in::sin_addr, &sockaddr_in::sin_port);
        case AF_INET6:
            return PrintAs(address, length, &sockaddr_in6::sin6_addr, &sockaddr_in6::sin6_port);
        default:
            return "Unsupported address kind";
    }
}

}  // namespace vantik
