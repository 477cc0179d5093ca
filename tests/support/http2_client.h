#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "support/tcp_client.h"

struct nghttp2_session;
struct ssl_ctx_st;
struct ssl_st;

namespace vantik {

/// An HTTP/2 client over TLS, on nghttp2's client side, that takes in answers only as far as its windows let them:
/// a client that reads nothing announces a window of 0.
class CHttp2Client {
public:
    /// `window` is the room in bytes that each stream has at first.
    CHttp2Client(uint16_t port, uint32_t window);
    ~CHttp2Client();

    CHttp2Client(const CHttp2Client&) = delete;
    CHttp2Client& operator=(const CHttp2Client&) = delete;

    /// Asks for the path on `count` new streams at once.
    void Get(std::string_view path, int count);
    /// Returns once the server has answered a ping: it has read all that was sent before.
    void Ping();
    /// Opens every window wide and reads until every stream has ended. The number of answers with status 200 that
    /// came whole, each of `bodyBytes`.
    int ReceiveAll(size_t bodyBytes);
    /// Keeps the windows it was made with, which it opens again as it reads, and waits `pause` before each packet it
    /// reads: a slow reader. The number of answers that came whole, as above.
    int ReceiveSlowly(size_t bodyBytes, std::chrono::milliseconds pause);

private:
    struct Stream {
        int status = 0;
        size_t bodyBytes = 0;
        bool ended = false;
    };

    int ReceiveWhole(size_t bodyBytes, std::chrono::milliseconds pause);
    /// False when the connection has ended.
    bool Send();
    /// Sends what the session has to send, then reads one packet into it. False at the end of the connection.
    bool Exchange();

    CTcpClient connection_;
    std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> context_;
    std::unique_ptr<ssl_st, void (*)(ssl_st*)> tls_;
    std::unique_ptr<nghttp2_session, void (*)(nghttp2_session*)> session_;
    std::map<int32_t, Stream> streams_;
    bool pinged_ = false;
};

}  // namespace vantik
