/*
 * Carries bytes by hand between a blocking TLS socket and an nghttp2 client session, which has no
 * access to the socket itself. Submitted requests, pings and settings only queue up in the
 * session; Send drains them into SSL_write, and Exchange does the same and then feeds the result
 * of one SSL_read back in. The callbacks note status, body size and end of each stream in
 * streams_, which ReceiveWhole checks after every exchange. It all runs on the caller's thread, so
 * nothing moves between calls.
 */
#include "support/http2_client.h"

#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include <array>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantik {
namespace {

// The largest window that HTTP/2 allows, 2^31 - 1 bytes.
constexpr uint32_t kWideWindow = (1u << 31) - 1;

// The bytes are not written to, despite the cast. Without a no-copy flag nghttp2 copies name and
// value, so they need to last only through the submit call.
nghttp2_nv Field(std::string_view name, std::string_view value) {
    const auto bytes = [](std::string_view text) { return reinterpret_cast<uint8_t*>(const_cast<char*>(text.data())); };
    return {bytes(name), bytes(value), name.size(), value.size(), NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

CHttp2Client::CHttp2Client(uint16_t port, uint32_t window)
    : connection_(port),
      context_(SSL_CTX_new(TLS_client_method()), SSL_CTX_free),
      tls_(nullptr, SSL_free),
      session_(nullptr, nghttp2_session_del) {
    // ALPN names are preceded by their length, here 2 for "h2".
    static constexpr unsigned char kProtocols[] = {2, 'h', '2'};
    SSL_CTX_set_alpn_protos(context_.get(), kProtocols, sizeof kProtocols);
    // Takes over the context's settings, so the ALPN list has to be set before this.
    tls_.reset(SSL_new(context_.get()));
    SSL_set_fd(tls_.get(), connection_.GetSocket());
    if (SSL_connect(tls_.get()) != 1) throw std::runtime_error("no TLS handshake");

    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_header_callback(
        callbacks, [](auto*, const nghttp2_frame* frame, const uint8_t* name, size_t nameSize, const uint8_t* value,
                      size_t valueSize, auto, void* self) {
            if (std::string_view(reinterpret_cast<const char*>(name), nameSize) == ":status") {
                static_cast<CHttp2Client*>(self)->streams_[frame->hd.stream_id].status =
                    std::stoi(std::string(reinterpret_cast<const char*>(value), valueSize));
            }
            return 0;
        });
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
        callbacks, [](auto*, auto, int32_t id, auto*, size_t size, void* self) {
            static_cast<CHttp2Client*>(self)->streams_[id].bodyBytes += size;
            return 0;
        });
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, [](auto*, const nghttp2_frame* frame, void* self) {
        // Only the acknowledgement counts; a ping that the server sends on its own account lacks
        // the flag.
        if (frame->hd.type == NGHTTP2_PING && (frame->hd.flags & NGHTTP2_FLAG_ACK)) {
            static_cast<CHttp2Client*>(self)->pinged_ = true;
        }
        return 0;
    });
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, [](auto*, int32_t id, auto, void* self) {
        static_cast<CHttp2Client*>(self)->streams_[id].ended = true;
        return 0;
    });
    nghttp2_session* session = nullptr;
    nghttp2_session_client_new(&session, callbacks, this);
    // The session has its own copy of the callbacks by now.
    nghttp2_session_callbacks_del(callbacks);
    session_.reset(session);

    // Goes out with the first Send, after the client preface that nghttp2 puts in front.
    const nghttp2_settings_entry setting{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, window};
    nghttp2_submit_settings(session_.get(), NGHTTP2_FLAG_NONE, &setting, 1);
}

// Members go in reverse order of declaration: the session, TLS, its context, and last the socket
// that TLS writes to.
CHttp2Client::~CHttp2Client() = default;

void CHttp2Client::Get(std::string_view path, int count) {
    const std::string authority = "127.0.0.1";
    const std::array fields{Field(":method", "GET"), Field(":scheme", "https"), Field(":authority", authority),
                            Field(":path", path)};
    for (int i = 0; i < count; ++i) {
        const int32_t id = nghttp2_submit_request(session_.get(), nullptr, fields.data(), fields.size(), nullptr, this);
        // Makes the entry now, so that a stream without any answer yet still counts as not ended
        // in ReceiveWhole.
        streams_[id];
    }
    Send();  // a ping would overtake them
}

void CHttp2Client::Ping() {
    pinged_ = false;
    nghttp2_submit_ping(session_.get(), NGHTTP2_FLAG_NONE, nullptr);
    while (!pinged_ && Exchange()) {
    }
    if (!pinged_) throw std::runtime_error("no answer to the ping");
}

int CHttp2Client::ReceiveAll(size_t bodyBytes) {
    const nghttp2_settings_entry setting{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kWideWindow};
    nghttp2_submit_settings(session_.get(), NGHTTP2_FLAG_NONE, &setting, 1);
    // The setting covers streams only. The connection as a whole, stream 0, has a window of its
    // own that would otherwise still hold the answers back.
    nghttp2_session_set_local_window_size(session_.get(), NGHTTP2_FLAG_NONE, 0, kWideWindow);
    return ReceiveWhole(bodyBytes, std::chrono::milliseconds(0));
}

int CHttp2Client::ReceiveSlowly(size_t bodyBytes, std::chrono::milliseconds pause) {
    return ReceiveWhole(bodyBytes, pause);
}

int CHttp2Client::ReceiveWhole(size_t bodyBytes, std::chrono::milliseconds pause) {
    const auto allEnded = [&] {
        for (const auto& [id, stream] : streams_) {
            if (!stream.ended) return false;
        }
        return true;
    };
    while (!allEnded()) {
        std::this_thread::sleep_for(pause);
        // When the connection is lost, the streams still open stay unended and are left out of the
        // count.
        if (!Exchange()) break;
    }
    int whole = 0;
    // A stream that was reset has ended too, so status and size must also fit.
    for (const auto& [id, stream] : streams_)
        whole += stream.ended && stream.status == 200 && stream.bodyBytes == bodyBytes;
    return whole;
}

bool CHttp2Client::Send() {
    const uint8_t* bytes = nullptr;
    // The bytes belong to the session and last only until the next call, so each piece is written
    // before asking for more.
    for (ssize_t size = 0; (size = nghttp2_session_mem_send(session_.get(), &bytes)) > 0;) {
        if (SSL_write(tls_.get(), bytes, static_cast<int>(size)) <= 0) return false;
    }
    return true;
}

bool CHttp2Client::Exchange() {
    // Acknowledgements and window updates must leave before the blocking read, or both sides could
    // wait for each other.
    if (!Send()) return false;
    std::array<uint8_t, 64 * 1024> buffer;
    const int size = SSL_read(tls_.get(), buffer.data(), static_cast<int>(buffer.size()));
    return size > 0 && nghttp2_session_mem_recv(session_.get(), buffer.data(), static_cast<size_t>(size)) >= 0;
}

}  // namespace vantik
