#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/http/websocket.h"

namespace vantik::http {

/// Header fields in their order. Names match without regard to case.
class CHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    /// Line breaks in the value become blanks, so that no value can start another field.
    void Add(std::string_view name, std::string_view value);
    /// The first value under the name; empty when there is none.
    std::string_view Get(std::string_view name) const;

    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

/// A whole request, the same for HTTP/1.1 and HTTP/2.
struct Request {
    std::string method;
    std::string target;  ///< path and query, still percent-encoded
    CHeaders headers = {};
    std::string body = {};
    std::string peer = {};
    bool isWebSocketHandshake = false;
};

/// A whole response. The transport adds the length, and leaves the body out where the protocol wants none.
struct Response {
    int status = 200;
    CHeaders headers = {};
    std::string body = {};
    /// When set, the handshake is accepted and this runs on the connection's thread for the life of the socket.
    std::function<void(CWebSocket&)> webSocket = {};

    bool StatusAllowsBody() const { return status != 204 && status != 304; }
};

/// Called on many threads at once; it may block.
using Handler = std::function<Response(const Request&)>;

Response Content(int status, std::string_view mediaType, std::string body);
Response PlainText(int status, std::string_view text);
Response Redirect(int status, std::string_view location);

}  // namespace vantik::http
