#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vantik {

struct SocketAddress {
    sockaddr_storage storage{};
    int length = 0;

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

/// Reads a numeric address of `family` (AF_INET or AF_INET6).
std::optional<SocketAddress> ParseAddress(int family, const std::string& text, uint16_t port);

/// The numeric address, followed by ":" and the port unless that is 0.
std::string AddressToText(const sockaddr* address, int length);

}  // namespace vantik
