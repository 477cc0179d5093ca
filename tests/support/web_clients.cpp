/*
 * Plays the browser for tests of the web server. HTTP requests run the curl program through a
 * shell, while WebSocket frames are built and parsed here over a CTcpClient. CurlLogIn leaves its
 * cookies in a jar in the test's directory and returns a header line that fits the headers of a
 * CWebSocketClient.
 */
#include "support/web_clients.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/text.h"

namespace vantik {
namespace {

// The cast keeps the low eight bits of each shift: 300 in two bytes gives 1, then 44.
std::string BigEndian(uint64_t number, int bytes) {
    std::string text;
    while (bytes-- > 0) text += static_cast<char>(number >> (8 * bytes));
    return text;
}

}  // namespace

std::string RunCommand(const std::string& command) {
    // If popen fails, the pointer is null, pclose is not called and the output is empty.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "re"), pclose);
    std::string output;
    for (int c = 0; pipe && (c = std::fgetc(pipe.get())) != EOF;) output += static_cast<char>(c);
    return output;
}

std::string Curl(std::string_view arguments) {
    return RunCommand(Concat("curl --silent --insecure --globoff --noproxy '*' --max-time 20 ", arguments));
}

std::string Url(unsigned port, std::string_view path, std::string_view scheme) {
    return Concat("'", scheme, "://127.0.0.1:", std::to_string(port), path, "'");
}

std::string CurlLogIn(unsigned port, const CTempDirectory& directory, std::string_view user, std::string_view password,
                      std::string_view tokenPage) {
    // Reads and writes the same jar, so the page with the token and the login share one session.
    const std::string jar =
        Concat("-b '", directory.Path().string(), "/jar' -c '", directory.Path().string(), "/jar' ");
    const std::string page = Curl(jar + Url(port, tokenPage));
    const std::string_view field = R"(name="_csrf" value=")";
    const size_t found = page.find(field);
    // Without the field the whole page is taken as the token; with it, the text up to the next
    // quote.
    const size_t start = found == std::string::npos ? 0 : found + field.size();
    const std::string token =
        page.substr(start, found == std::string::npos ? page.size() : page.find('"', start) - start);
    Curl(Concat(jar, "-d 'username=", user, "&password=", password, "&_csrf=", token, "' ", Url(port, "/login")));
    // The jar separates fields by tabs with the value last, so this is the value of its last
    // cookie.
    const std::string cookie(Trim(Split(directory.Read("jar"), '\t').back()));
    return Concat("Cookie: login_session_", std::to_string(port), "=", cookie, "\r\n");
}

void MakeCertificate(const CTempDirectory& directory, std::string_view commonName) {
    RunCommand(Concat("cd '", directory.Path().string(), "' && openssl req -x509 -newkey ec -nodes -days 1",
                      " -pkeyopt ec_paramgen_curve:prime256v1 -keyout privatekey.pem -out certificate.pem",
                      " -subj /CN=", commonName, " 2>&1"));
}

CWebSocketClient::CWebSocketClient(unsigned port, std::string_view headers, std::string_view early)
    : connection_(port) {
    // An early frame goes out in the same send as the request, before any answer.
    connection_.Send(Concat("GET /wsskyvane HTTP/1.1\r\nHost: 127.0.0.1:", std::to_string(port),
                            "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n",
                            headers, "\r\n", early.empty() ? "" : MakeFrame(early, kText)));
    std::string head;
    // Byte by byte, so that a frame right behind the head is left in the socket for Receive.
    for (std::string byte; !head.ends_with("\r\n\r\n") && !(byte = Read(1)).empty();) head += byte;
    status_ = std::stoi(head.substr(head.find(' ')));
}

std::string CWebSocketClient::MakeFrame(std::string_view payload, Opcode opcode) {
    constexpr int kFinal = 0x80;
    constexpr int kMasked = 0x80;
    const size_t size = payload.size();
    // Up to 125 the length fits the second byte; 126 and 127 announce two or eight more. A payload
    // of 300 gives 0xFE, 0x01, 0x2C.
    const std::string length = size < 126       ? BigEndian(kMasked | size, 1)
                               : size <= 0xffff ? BigEndian(kMasked | 126, 1) + BigEndian(size, 2)
                                                : BigEndian(kMasked | 127, 1) + BigEndian(size, 8);
    // Clients must mask their frames; zeros meet that and leave the payload as it is.
    return Concat(BigEndian(kFinal | opcode, 1), length, BigEndian(0, 4), payload);  // a mask of zeros
}

void CWebSocketClient::Send(std::string_view payload, Opcode opcode) {
    connection_.Send(MakeFrame(payload, opcode));
}

CWebSocketClient::Frame CWebSocketClient::Receive() {
    const std::string head = Read(2);
    if (head.size() < 2) return {};
    size_t size = head[1] & 0x7f;
    if (size >= 126) {
        const std::string length = Read(size == 126 ? 2 : 8);
        size = 0;
        // Unsigned, or bytes from 0x80 up would subtract: 1 and 44 give 256 + 44 = 300.
        for (const char byte : length) size = size * 256 + uint8_t(byte);
    }
    return {static_cast<Opcode>(head[0] & 0x0f), Read(size)};
}

std::string CWebSocketClient::Read(size_t count) {
    std::string bytes(count, '\0');
    size_t filled = 0;
    while (filled < count) {
        const ssize_t size = TEMP_FAILURE_RETRY(recv(connection_.GetSocket(), &bytes[filled], count - filled, 0));
        // The end of the stream, an error or a timeout all show as fewer bytes than asked for.
        if (size <= 0) break;
        filled += size;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace vantik
