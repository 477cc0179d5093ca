#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "services/json_controller.h"
#include "services/tcp_server.h"

namespace vantik {

/// The network interfaces, by name, on which connections are taken.
struct InterfaceFilter {
    std::vector<std::string> allowed;  ///< unless empty, only these
    std::vector<std::string> denied;   ///< otherwise all but these

    bool Admits(const std::string& name) const;
};

/// The JSON control port: one request per line, one answer per line. It has no login. Update thread.
class CJsonServer {
public:
    /// `onChange` is called after every request that changed the state.
    CJsonServer(CEventService& service, CJsonController& controller, std::function<void()> onChange,
                InterfaceFilter interfaces);

    /// On all IPv4 interfaces.
    bool Listen(uint16_t port);

private:
    CTcpServer::SessionHandler Accept(int socket);
    void OnEvent(CTcpSession& session, CJsonConversation& conversation, TcpEventCode code, std::string_view text);

    CJsonController& controller_;
    std::function<void()> onChange_;
    InterfaceFilter interfaces_;
    CTcpServer server_;
};

}  // namespace vantik
