// HTTP/1.1 and WebSocket. The only file that includes Beast, which is slow to compile.

#define BOOST_ASIO_DISABLE_FENCED_BLOCK  // Asio runs no handlers here, and ThreadSanitizer cannot follow its fences
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "server/http/protocols.h"
#include "tools/tlog/tlog.h"

namespace vantik::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

using BeastRequest = beast::http::request<beast::http::string_body>;

constexpr auto kSilenceCheckInterval = 500ms;
constexpr auto kCloseHandshakeTime = 2s;

/// A CStream in the shape that Beast's blocking operations want.
class CBeastStream {
public:
    using executor_type = asio::io_context::executor_type;

    explicit CBeastStream(CStream& stream) : stream_(stream) {}

    void ExpireAfter(std::chrono::milliseconds duration) { deadline_ = platform::After(duration); }
    /// Bytes that were read ahead, to be read again before any from the connection.
    void PutBack(std::string bytes) { readAhead_ = std::move(bytes); }
    /// While a function is set, reads have no deadline and give up only when it says so.
    void WaitWhile(std::function<bool()> keepWaiting) { keepWaiting_ = std::move(keepWaiting); }
    CStream& Stream() { return stream_; }

    /// A WebSocket stream needs one for the timer of its asynchronous operations. None is used, so it never runs.
    executor_type get_executor() {
        // Never destroyed, so that it outlives the threads of a host that exits without stopping.
        static auto* const neverRun = new asio::io_context;
        return neverRun->get_executor();
    }

    template <class Buffers>
    size_t read_some(const Buffers& buffers, beast::error_code& result) {
        const asio::mutable_buffer first = beast::buffers_front(buffers);
        std::error_code error;
        const size_t size = first.size() == 0 ? 0 : Read({static_cast<char*>(first.data()), first.size()}, error);
        const bool ended = size == 0 && first.size() != 0 && !error;
        result = ended ? asio::error::eof : beast::error_code(error.value(), boost::system::generic_category());
        return size;
    }

    template <class Buffers>
    size_t write_some(const Buffers& buffers, beast::error_code& result) {
        const std::string bytes = beast::buffers_to_string(buffers);  // one packet for a head and its body
        result.assign(stream_.Write(bytes).value(), boost::system::generic_category());
        return result ? 0 : bytes.size();
    }

    // Beast checks that the throwing forms exist, but only ever calls those above.
    template <class Buffers>
    size_t read_some(const Buffers& buffers);
    template <class Buffers>
    size_t write_some(const Buffers& buffers);

private:
    size_t Read(std::span<char> buffer, std::error_code& error) {
        if (!readAhead_.empty()) {
            const size_t size = readAhead_.copy(buffer.data(), buffer.size());
            readAhead_.erase(0, size);
            return size;
        }
        if (!keepWaiting_) return stream_.Read(buffer, deadline_, error);
        while (true) {
            const size_t size = stream_.Read(buffer, platform::After(kSilenceCheckInterval), error);
            if (error != std::errc::timed_out) return size;
            if (!keepWaiting_()) {
                error = std::make_error_code(std::errc::operation_canceled);
                return 0;
            }
        }
    }

    CStream& stream_;
    platform::Deadline deadline_;
    std::function<bool()> keepWaiting_;
    std::string readAhead_;
};

/// Found by Beast when a WebSocket's closing handshake is over.
void teardown(beast::role_type, CBeastStream& stream, beast::error_code& error) {
    stream.Stream().Finish();
    error = {};
}

class CBeastWebSocket final : public CWebSocket {
public:
    explicit CBeastWebSocket(CBeastStream& stream) : socket_(stream) {
        socket_.read_message_max(kMaxMessageBytes);
        socket_.auto_fragment(false);
    }

    beast::error_code Accept(const BeastRequest& request) {
        beast::error_code error;
        socket_.accept(request, error);
        return error;
    }

    std::optional<std::string> Receive(const std::function<bool()>& keepWaiting) override {
        beast::flat_buffer message;
        beast::error_code error;
        socket_.next_layer().WaitWhile(keepWaiting);
        socket_.read(message, error);
        socket_.next_layer().WaitWhile(nullptr);

        if (error == boost::system::errc::operation_canceled) {
            SayGoingAway();
            return std::nullopt;
        }
        if (error == websocket::error::closed && ClosedInGoodOrder()) return std::nullopt;
        if (error || !socket_.got_text()) {
            throw std::runtime_error(error ? error.message() : "message type is not text");
        }
        return beast::buffers_to_string(message.data());
    }

    void Send(std::string_view text) override {
        beast::error_code error;
        socket_.write(asio::buffer(text), error);
        if (error) throw std::runtime_error(error.message());
    }

    void Close(CloseCode code) override {
        if (socket_.is_open()) {
            beast::error_code ignored;
            socket_.next_layer().ExpireAfter(kCloseHandshakeTime);
            socket_.close(static_cast<uint16_t>(code), ignored);
        }
    }

private:
    bool ClosedInGoodOrder() const {
        const auto code = socket_.reason().code;
        return code == websocket::normal || code == websocket::going_away || code == websocket::none;
    }

    /// Beast takes an interrupted read for a dead socket and writes nothing more, not even this close frame.
    void SayGoingAway() { socket_.next_layer().Stream().Write("\x88\x02\x03\xe9"); }

    websocket::stream<CBeastStream&, false> socket_;
};

Request Translate(BeastRequest& received, const std::string& peer) {
    Request request{.method = received.method_string(),
                    .target = received.target(),
                    .body = std::move(received.body()),
                    .peer = peer,
                    .isWebSocketHandshake = websocket::is_upgrade(received)};
    for (const auto& field : received) request.headers.Add(field.name_string(), field.value());
    return request;
}

/// False when the connection is of no further use.
bool Send(CBeastStream& stream, Response response, const BeastRequest& request, bool keepAlive) {
    beast::http::response<beast::http::string_body> message;
    message.version(request.version());
    message.result(static_cast<unsigned>(response.status));
    message.keep_alive(keepAlive);
    for (const auto& [name, value] : response.headers) message.insert(name, value);
    if (response.StatusAllowsBody()) {
        message.content_length(response.body.size());
        if (request.method() != beast::http::verb::head) message.body() = std::move(response.body);
    }
    beast::error_code error;
    beast::http::write(stream, message, error);
    return !error && keepAlive;
}

/// The next request; nothing when the connection ends, after telling a client whose request was at fault.
std::optional<BeastRequest> Receive(CBeastStream& stream, beast::flat_buffer& buffer, const Service& service) {
    beast::http::request_parser<beast::http::string_body> parser;
    parser.header_limit(kMaxHeadBytes);
    parser.body_limit(kMaxBodyBytes);

    beast::error_code error;
    stream.ExpireAfter(service.patience);
    beast::http::read_header(stream, buffer, parser, error);
    if (!error && !parser.is_done()) {
        if (beast::iequals(parser.get()[beast::http::field::expect], "100-continue")) {
            stream.Stream().Write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        stream.ExpireAfter(service.patience);
        beast::http::read(stream, buffer, parser, error);
    }
    if (!error) return parser.release();

    using Fault = beast::http::error;
    if (error.category() == make_error_code(Fault::bad_method).category() && error != Fault::end_of_stream) {
        const int status = error == Fault::body_limit ? 413 : error == Fault::header_limit ? 431 : 400;
        Send(stream, {.status = status}, BeastRequest(), false);
    }
    return std::nullopt;
}

/// `early` holds what the client sent after the handshake without waiting for its answer: the first messages.
void RunWebSocket(CBeastStream& stream, const BeastRequest& handshake, beast::flat_buffer& early,
                  const Response& response, const Service& service) {
    stream.PutBack(beast::buffers_to_string(early.data()));
    early.clear();
    CBeastWebSocket socket(stream);
    if (const auto error = socket.Accept(handshake)) {
        tlog::Level(Severity::Warn, service.logHeader, "Websocket upgrade: ", error.message());
        return;
    }
    response.webSocket(socket);
    socket.Close(CloseCode::Normal);
}

}  // namespace

void ServeHttp1(CStream& connection, const Service& service) {
    const std::string peer = connection.Peer();
    CBeastStream stream(connection);
    beast::flat_buffer buffer(2 * kMaxHeadBytes);
    while (auto received = Receive(stream, buffer, service)) {
        Response response = service.handler(Translate(*received, peer));
        if (response.webSocket) {
            RunWebSocket(stream, *received, buffer, response, service);
            return;
        }
        if (!Send(stream, std::move(response), *received, received->keep_alive())) return;
    }
}

}  // namespace vantik::http
