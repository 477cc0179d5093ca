#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/tcp_client.h"
#include "support/temp_directory.h"

// Clients that share no code with the web server.

namespace vantik {

/// The standard output of a shell command.
std::string RunCommand(const std::string& command);

/// The output of a silent curl that trusts any certificate and takes brackets literally.
std::string Curl(std::string_view arguments);

/// "http://127.0.0.1:PORT/PATH", quoted for the shell.
std::string Url(unsigned port, std::string_view path, std::string_view scheme = "http");

/// Logs in as a browser does, keeping the cookie in the file "jar" of the directory, and returns the header line
/// that carries the login to a WebSocket handshake. The password is a form field, encoded. The token against
/// cross-site requests is the value of the field "_csrf" on the page, or else the whole page.
std::string CurlLogIn(unsigned port, const CTempDirectory& directory, std::string_view user, std::string_view password,
                      std::string_view tokenPage = "/login.html");

/// Writes a new self-signed "certificate.pem" and its "privatekey.pem".
void MakeCertificate(const CTempDirectory& directory, std::string_view commonName);

/// Speaks just enough of RFC 6455.
class CWebSocketClient {
public:
    enum Opcode : uint8_t { kEnded = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

    struct Frame {
        Opcode opcode = kEnded;
        std::string payload;

        /// 0 for any frame but a close.
        int CloseCode() const { return opcode == kClose ? uint8_t(payload.at(0)) * 256 + uint8_t(payload.at(1)) : 0; }
    };

    /// `headers` are whole lines. A text message `early` goes in the same packet as the handshake, as from a client
    /// that does not wait for the answer.
    explicit CWebSocketClient(unsigned port, std::string_view headers = {}, std::string_view early = {});

    /// The status with which the server answered the handshake.
    int Status() const { return status_; }
    void Send(std::string_view payload, Opcode opcode = kText);
    Frame Receive();

private:
    static std::string MakeFrame(std::string_view payload, Opcode opcode);
    std::string Read(size_t count);

    CTcpClient connection_;
    int status_ = 0;
};

}  // namespace vantik
