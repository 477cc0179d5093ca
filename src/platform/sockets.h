#pragma once

#include <string>

namespace vantik::platform {

/// The name of the network interface that has the socket's local IPv4 address, or empty.
std::string InterfaceOfSocket(int socket);

/// Keeps TCP from holding back the short last segment of a message.
void SendWithoutDelay(int socket);

}  // namespace vantik::platform
