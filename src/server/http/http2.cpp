#include <nghttp2/nghttp2.h>

#include <array>
#include <deque>
#include <map>
#include <new>

#include "server/http/protocols.h"

namespace vantik::http {
namespace {

constexpr uint32_t kMaxStreams = 32;
/// What HTTP/2 adds for each field when it measures a head, so that tiny fields are not all but free.
constexpr size_t kFieldOverheadBytes = 32;

std::string_view AsText(const uint8_t* bytes, size_t size) {
    return {reinterpret_cast<const char*>(bytes), size};
}

nghttp2_nv MakeField(std::string_view name, std::string_view value) {
    const auto bytes = [](std::string_view text) { return reinterpret_cast<uint8_t*>(const_cast<char*>(text.data())); };
    return {bytes(name), bytes(value), name.size(), value.size(), NGHTTP2_NV_FLAG_NONE};  // nghttp2 copies both
}

/// One request and its response.
struct Exchange {
    Request request;
    std::string cookies;  ///< HTTP/2 sends them as separate fields
    size_t headBytes = 0;
    bool tooLarge = false;
    std::string responseBody;
    size_t bytesSent = 0;
};

class CHttp2Connection {
public:
    CHttp2Connection(CStream& stream, const Service& service)
        : stream_(stream), service_(service), session_(NewSession(), nghttp2_session_del) {
        const nghttp2_settings_entry limit{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxStreams};
        nghttp2_submit_settings(session_.get(), NGHTTP2_FLAG_NONE, &limit, 1);
    }

    void Run() {
        deadline_ = platform::After(service_.patience);
        bool open = Flush();
        while (open && nghttp2_session_want_read(session_.get()) && Read(deadline_)) {
            // What goes out may make room for the next answer without a word from the client.
            do {
                AnswerWhileThereIsRoom();
                open = Flush();
            } while (open && HasRoomForAnother());
        }
        nghttp2_session_terminate_session(session_.get(), NGHTTP2_NO_ERROR);
        Flush();
    }

private:
    /// Makes a member function a callback of nghttp2, through which no exception may pass.
    template <auto kMethod, class... Arguments>
    static auto Call(void* self, Arguments... arguments) noexcept {
        try {
            (static_cast<CHttp2Connection*>(self)->*kMethod)(arguments...);
            return 0;
        } catch (const std::exception&) {
            return static_cast<int>(NGHTTP2_ERR_CALLBACK_FAILURE);
        }
    }

    nghttp2_session* NewSession() {
        nghttp2_session_callbacks* callbacks = nullptr;
        if (nghttp2_session_callbacks_new(&callbacks) != 0) throw std::bad_alloc();
        nghttp2_session_callbacks_set_on_header_callback(
            callbacks, [](auto*, auto* frame, auto* name, size_t nameSize, auto* value, size_t size, auto, void* self) {
                return Call<&CHttp2Connection::OnField>(self, frame->hd.stream_id, AsText(name, nameSize),
                                                        AsText(value, size));
            });
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
            callbacks, [](auto*, auto, int32_t id, auto* bytes, size_t size, void* self) {
                return Call<&CHttp2Connection::OnBody>(self, id, AsText(bytes, size));
            });
        nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, [](auto*, auto* frame, void* self) {
            return Call<&CHttp2Connection::OnFrame>(self, frame->hd);
        });
        nghttp2_session_callbacks_set_on_stream_close_callback(
            callbacks, [](auto*, int32_t id, auto, void* self) { return Call<&CHttp2Connection::OnClose>(self, id); });

        nghttp2_session* session = nullptr;
        const int error = nghttp2_session_server_new(&session, callbacks, this);
        nghttp2_session_callbacks_del(callbacks);
        if (error != 0) throw std::bad_alloc();
        return session;
    }

    void OnField(int32_t id, std::string_view name, std::string_view value) {
        Exchange& exchange = exchanges_[id];
        exchange.headBytes += name.size() + value.size() + kFieldOverheadBytes;
        if (exchange.headBytes > kMaxHeadBytes) {
            exchange.tooLarge = true;
        } else if (name == ":method") {
            exchange.request.method = value;
        } else if (name == ":path") {
            exchange.request.target = value;
        } else if (name == "cookie") {
            exchange.cookies.append(exchange.cookies.empty() ? "" : "; ").append(value);
        } else {
            exchange.request.headers.Add(name == ":authority" ? "host" : name, value);
        }
    }

    /// The limit holds for the bodies of all streams together.
    void OnBody(int32_t id, std::string_view bytes) {
        size_t held = bytes.size();
        for (const auto& [otherId, other] : exchanges_) held += other.request.body.size();
        Exchange& exchange = exchanges_.at(id);
        exchange.tooLarge |= held > kMaxBodyBytes;
        if (!exchange.tooLarge) exchange.request.body += bytes;
    }

    void OnFrame(const nghttp2_frame_hd& frame) {
        if ((frame.type == NGHTTP2_HEADERS || frame.type == NGHTTP2_DATA) && (frame.flags & NGHTTP2_FLAG_END_STREAM)) {
            complete_.push_back(frame.stream_id);
        }
    }

    void OnClose(int32_t id) { exchanges_.erase(id); }

    /// Of the answers made so far, what the client's flow control has not yet let out; all streams together.
    size_t Unsent() const {
        size_t unsent = 0;
        for (const auto& [id, exchange] : exchanges_) unsent += exchange.responseBody.size() - exchange.bytesSent;
        return unsent;
    }

    bool HasRoomForAnother() const { return !complete_.empty() && Unsent() < kMaxUnsentBytes; }

    /// A client that takes in nothing holds one answer, and its further requests wait.
    void AnswerWhileThereIsRoom() {
        while (HasRoomForAnother()) {
            const int32_t id = complete_.front();
            complete_.pop_front();
            if (Answer(id)) deadline_ = platform::After(service_.patience);
        }
    }

    /// False when the client has withdrawn the request.
    bool Answer(int32_t id) {
        const auto found = exchanges_.find(id);
        if (found == exchanges_.end()) return false;
        Exchange& exchange = found->second;
        Request request = std::exchange(exchange.request, {});
        request.headers.Add("cookie", exchange.cookies);
        request.peer = stream_.Peer();
        Response response = exchange.tooLarge ? Response{.status = 413} : service_.handler(request);

        if (response.StatusAllowsBody()) response.headers.Add("content-length", std::to_string(response.body.size()));
        const std::string status = std::to_string(response.status);
        std::vector fields{MakeField(":status", status)};
        for (const auto& [name, value] : response.headers) fields.push_back(MakeField(name, value));
        const nghttp2_data_provider body{.source = {.ptr = &exchange}, .read_callback = ProvideBody};
        const bool hasBody = response.StatusAllowsBody() && request.method != "HEAD";
        if (hasBody) exchange.responseBody = std::move(response.body);
        nghttp2_submit_response(session_.get(), id, fields.data(), fields.size(), hasBody ? &body : nullptr);
        return true;
    }

    static ssize_t ProvideBody(nghttp2_session*, int32_t, uint8_t* buffer, size_t room, uint32_t* flags,
                               nghttp2_data_source* source, void*) {
        auto& exchange = *static_cast<Exchange*>(source->ptr);
        const size_t size = exchange.responseBody.copy(reinterpret_cast<char*>(buffer), room, exchange.bytesSent);
        exchange.bytesSent += size;
        if (exchange.bytesSent == exchange.responseBody.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
        return static_cast<ssize_t>(size);
    }

    bool Read(platform::Deadline deadline) {
        std::array<char, 16 * 1024> buffer;
        std::error_code error;
        const size_t size = stream_.Read(buffer, deadline, error);
        return size > 0 &&
               nghttp2_session_mem_recv(session_.get(), reinterpret_cast<uint8_t*>(buffer.data()), size) >= 0;
    }

    /// An answer that goes out, however slowly the client's windows let it, keeps the connection open: the patience
    /// runs from the last of it let out, as a write over HTTP/1.1 waits only while nothing moves.
    bool Flush() {
        const size_t unsent = Unsent();
        std::string frames;
        const uint8_t* bytes = nullptr;
        ssize_t size = 0;
        while ((size = nghttp2_session_mem_send(session_.get(), &bytes)) > 0) {
            frames += AsText(bytes, static_cast<size_t>(size));
        }
        const bool written = !stream_.Write(frames);
        if (Unsent() < unsent) deadline_ = platform::After(service_.patience);
        return written && size == 0;
    }

    CStream& stream_;
    const Service& service_;
    std::map<int32_t, Exchange> exchanges_;
    std::deque<int32_t> complete_;  ///< streams whose request has arrived whole and waits for its answer
    platform::Deadline deadline_;   ///< the patience runs from the last answer made, or the last of one let out
    std::unique_ptr<nghttp2_session, decltype(&nghttp2_session_del)> session_;
};

}  // namespace

void ServeHttp2(CStream& stream, const Service& service) {
    CHttp2Connection(stream, service).Run();
}

}  // namespace vantik::http
