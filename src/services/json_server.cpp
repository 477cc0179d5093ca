/*
 * Serves JSON requests over TCP, with a separate conversation for each admitted connection.
 * `Listen` hands `Accept` to the TCP server. `Accept` looks up the socket's interface, asks the
 * filter, and returns a handler that owns the new conversation. That handler passes the session's
 * events to `OnEvent`, which runs requests and sends the answers.
 */
#include "services/json_server.h"

#include <algorithm>

#include "base/log.h"
#include "platform/sockets.h"

namespace vantik {
namespace {

void JsonServerError(TcpEventCode, int, std::string_view text) {
    VANTIK_LOG(Error) << "Got an error on the server: " << text;
}

std::string FindInterface(int socket) {
    std::string name = platform::InterfaceOfSocket(socket);
    if (name.empty()) {
        VANTIK_LOG(Warn) << "Did not find interface for socket";
    } else {
        VANTIK_LOG(Verb5) << "Socket interface is " << name;
    }
    return name;
}

}  // namespace

// A non-empty `allowed` decides alone: with `allowed` {"lo"} and `denied` {"lo"}, "lo" is
// admitted. The comparison is exact, and a socket without a known interface is matched as an empty
// name.
bool InterfaceFilter::Admits(const std::string& name) const {
    return allowed.empty() ? std::ranges::count(denied, name) == 0 : std::ranges::count(allowed, name) > 0;
}

// `server_` is declared last and so destroyed first, before the members that its handlers reach
// through `this`.
CJsonServer::CJsonServer(CEventService& service, CJsonController& controller, std::function<void()> onChange,
                         InterfaceFilter interfaces)
    : controller_(controller), onChange_(std::move(onChange)), interfaces_(std::move(interfaces)), server_(service) {}

bool CJsonServer::Listen(uint16_t port) {
    return server_.ListenOn(
        port, kListenIPv4, [this](int socket) { return Accept(socket); }, JsonServerError);
}

CTcpServer::SessionHandler CJsonServer::Accept(int socket) {
    const std::string interface = FindInterface(socket);
    if (!interfaces_.Admits(interface)) {
        VANTIK_LOG(Verb4) << "JSON server: rejected connection on " << interface;
        // An empty handler turns the connection down.
        return nullptr;
    }
    VANTIK_LOG(Verb4) << "JSON server: get new connection on " << interface;
    // Shared because the handler is stored as a copyable callable. The conversation lives as long
    // as the handler does.
    const std::shared_ptr<CJsonConversation> conversation = controller_.NewConversation();
    return [this, conversation](CTcpSession& session, TcpEventCode code, std::string_view text) {
        OnEvent(session, *conversation, code, text);
    };
}

void CJsonServer::OnEvent(CTcpSession& session, CJsonConversation& conversation, TcpEventCode code,
                          std::string_view text) {
    switch (code) {
        case TcpEventCode::Message: {
            const JsonAnswer answer = conversation.ProcessJson(text);
            if (!answer.text.empty()) session.Send(answer.text);
            // Comes after the answer has been handed to the session, and also when there was no
            // answer to send.
            if (answer.changed) onChange_();
            break;
        }
        case TcpEventCode::Connected:
            VANTIK_LOG(Verb4) << "Json connection from " << session.GetPeer();
            break;
        case TcpEventCode::Ended:
            VANTIK_LOG(Verb4) << "Json connection ended from " << session.GetPeer();
            break;
        case TcpEventCode::TimedOut:
            VANTIK_LOG(Verb4) << "Json time-out from " << session.GetPeer();
            break;
        case TcpEventCode::Error:
            VANTIK_LOG(Verb4) << "Json error from " << session.GetPeer() << ": " << text;
            break;
        // Listed instead of a `default`, so that compilers can warn when a new code is not
        // handled.
        case TcpEventCode::OutputDrained:
        case TcpEventCode::Rejected:
            break;
    }
}

}  // namespace vantik
