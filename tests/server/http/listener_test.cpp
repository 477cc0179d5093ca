/*
 * Runs real listeners on ports that the system picks and talks to them with curl and with small
 * clients for raw TCP, HTTP/2 and WebSocket. Most handlers end in Echo, which returns what the
 * listener made of a request, so one answer checks both directions. The parameterized tests repeat
 * the same exchange over each protocol. The others set limits, a short patience or a certificate
 * and watch when a connection is kept, refused or closed.
 */
#include "server/http/listener.h"

#include <gmock/gmock.h>

#include <atomic>

#include "base/text.h"
#include "support/eventually.h"
#include "support/http2_client.h"
#include "support/log_capture.h"
#include "support/web_clients.h"

namespace vantik::http {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

// Must exceed kMaxUnsentBytes, so that a single answer uses up what the listener may hold for a
// client. The size also stands as text in the expected curl reports.
constexpr size_t kLargeAnswerBytes = 3'000'000;

void EchoMessages(CWebSocket& socket) {
    try {
        while (const auto message = socket.Receive([] { return true; })) socket.Send(*message);
    } catch (const std::runtime_error& error) {
        // An error from Receive or Send ends the conversation and leaves a log line, which the
        // WebSocket test looks for after a binary message.
        VANTIK_LOG(Error) << error.what();
    }
}

Response Echo(const Request& request) {
    if (request.isWebSocketHandshake) return {.webSocket = EchoMessages};
    if (request.target == "/large") return PlainText(200, std::string(kLargeAnswerBytes, 'x'));
    if (request.target == "/unchanged") return {.status = 304};
    // The header is asked for as HOST although clients send Host, so the lookup has to ignore
    // case. Ten bytes of the body are enough to recognize it and keep the answer to a huge post
    // short.
    Response response = PlainText(201, Concat(request.method, " ", request.target, " ", request.headers.Get("HOST"),
                                              " ", request.headers.Get("Cookie"), " ", request.body.substr(0, 10)));
    // Written out as it is, this value would start a header line of its own.
    response.headers.Add("X-Note", "a\r\nX-Injected: b");
    return response;
}

std::unique_ptr<CCertificateReloader> NewCertificates(const CTempDirectory& directory) {
    MakeCertificate(directory, "first");
    return std::make_unique<CCertificateReloader>(directory.Path() / "certificate.pem",
                                                  directory.Path() / "privatekey.pem", "");
}

// The version serves both as the end of curl's --http option and as the text that curl reports for
// %{http_version}.
struct Protocol {
    const char* name;
    const char* scheme;
    const char* version;
};

class EveryProtocol : public testing::TestWithParam<Protocol> {
protected:
    // The options go before the address, so a second address among them is fetched first.
    std::string Fetch(std::string_view path, std::string_view options = {}) {
        return Curl(Concat("--http", GetParam().version, " ", options, " ", Address(path)));
    }
    std::string Address(std::string_view path) { return Url(listener_.Port(), path, GetParam().scheme); }

    CTempDirectory directory_;
    // Declared after the directory, because the certificates are written there before the listener
    // starts and have to stay until it is gone. The scheme is compared as a std::string, since
    // comparing two char pointers would compare addresses.
    CListener listener_{0, {Echo}, GetParam().scheme == std::string("https") ? NewCertificates(directory_) : nullptr};
};

INSTANTIATE_TEST_SUITE_P(, EveryProtocol,
                         testing::Values(Protocol{"Http1", "http", "1.1"}, Protocol{"Http1OverTls", "https", "1.1"},
                                         Protocol{"Http2", "https", "2"}),
                         [](const auto& info) { return info.param.name; });

TEST_P(EveryProtocol, CarriesTheSameRequestAndResponse) {
    EXPECT_EQ(
        Fetch("/a%20b?c={d}", "-X PUT -H 'Host: studio:1' -b 'a=1; b=2' -d hello -w ' %{http_code} %{http_version}'"),
        Concat("PUT /a%20b?c={d} studio:1 a=1; b=2 hello 201 ", GetParam().version));
    // Lower case, since HTTP/2 sends header names that way. Carriage return and line feed have
    // each become a space, so the injected header stays part of the value.
    EXPECT_THAT(ToLower(Fetch("/", "-i")), HasSubstr("\nx-note: a  x-injected: b\r\n"));
}

TEST_P(EveryProtocol, KeepsOneConnectionThroughLargeAndBodilessAnswers) {
    const std::string report = "-w '%{http_code}:%{size_download}:%{num_connects} ' -o /dev/null -o /dev/null ";
    // Each report gives status, bytes and new connections. The 304 comes first and opens the
    // connection, and the 0 at the end of the second report shows that it was used again.
    EXPECT_EQ(Fetch("/large", report + Address("/unchanged")), "304:0:1 200:3000000:0 ");
    // A HEAD answer must not send the body. On HTTP/1.1 the stray bytes would be taken for the
    // start of the next answer.
    EXPECT_EQ(Fetch("/large", Concat("--head ", report, Address("/large"))), "200:0:1 200:0:0 ");
}

TEST_P(EveryProtocol, BoundsWhatItTakesIn) {
    const auto statusOfPost = [&](size_t bytes) {
        // Passed to curl as a file, because a command line can not hold a body of this size.
        directory_.Write("body", std::string(bytes, 'x'));
        return Fetch("/",
                     Concat("-o /dev/null -w %{http_code} --data-binary @", (directory_.Path() / "body").string()));
    };
    // The limit itself still passes, and one byte more is refused.
    EXPECT_EQ(statusOfPost(kMaxBodyBytes), "201");
    EXPECT_EQ(statusOfPost(kMaxBodyBytes + 1), "413");
    EXPECT_THAT(Fetch("/", "-o /dev/null -w %{http_code} -H X:" + std::string(kMaxHeadBytes + 4096, 'x')),
                testing::AnyOf("431", "413"));
}

/// A client that announces no room for answers asks for a large one on every stream that it may open.
TEST(Listener, HoldsNoMoreAnswersThanTheClientTakesIn) {
    static_assert(kLargeAnswerBytes > kMaxUnsentBytes);
    // Atomic, because the handler runs on another thread than the checks below.
    std::atomic<int> answered = 0;
    const auto counted = [&](const Request& request) {
        ++answered;
        return Echo(request);
    };
    const CTempDirectory directory;
    const CListener listener(0, {counted}, NewCertificates(directory));
    CHttp2Client client(listener.Port(), 0);
    client.Get("/large", 32);
    client.Ping();
    // The first answer waits unsent and exceeds the limit on its own, so the other 31 requests
    // have not reached the handler yet.
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(client.ReceiveAll(kLargeAnswerBytes), 32);
    EXPECT_EQ(answered, 32);
}

/// The client lets a large answer in 64 KB at a time, for far longer than the patience with a client that sends
/// nothing: while the answer moves, the connection stays.
TEST(Listener, KeepsAnAnswerGoingToASlowReader) {
    const CTempDirectory directory;
    const CListener listener(0, {.handler = Echo, .patience = 300ms}, NewCertificates(directory));
    CHttp2Client client(listener.Port(), 64 * 1024);
    client.Get("/large", 1);
    const auto start = std::chrono::steady_clock::now();
    // 3,000,000 bytes in steps of 64 KB take 46 steps. At 20 ms each that is about 920 ms, three
    // times the patience of 300 ms.
    EXPECT_EQ(client.ReceiveSlowly(kLargeAnswerBytes, 20ms), 1);
    EXPECT_GT(std::chrono::steady_clock::now() - start, 900ms) << "the answer must outlast the patience";
}

TEST(Listener, FollowsItsCertificateFilesAndKeepsTheLastGoodPair) {
    CLogCapture log;
    const CTempDirectory directory;
    const CListener listener(0, {Echo}, NewCertificates(directory));
    // Each call is a new connection with a handshake of its own. curl prints the certificate's
    // subject to its error output, hence the redirection.
    const auto handshake = [&] { return Curl(Concat("-v ", Url(listener.Port(), "/", "https"), " 2>&1")); };
    EXPECT_THAT(handshake(), HasSubstr("subject: CN=first"));

    const CTempDirectory renewed;
    MakeCertificate(renewed, "second");
    // For a moment the new certificate stands beside the old key, as happens when files are
    // renewed one after the other. The listener goes on with the pair it has loaded and logs a
    // warning.
    directory.Write("certificate.pem", renewed.Read("certificate.pem"));
    EXPECT_THAT(handshake(), HasSubstr("subject: CN=first")) << "the key does not match yet";
    EXPECT_TRUE(log.Has(Severity::Warn, "certificate.pem"));

    directory.Write("privatekey.pem", renewed.Read("privatekey.pem"));
    EXPECT_THAT(handshake(), HasSubstr("subject: CN=second"));
}

TEST(Listener, DropsClientsThatStallButNotAnIdleWebSocket) {
    const CTempDirectory directory;
    const CListener plain(0, {.handler = Echo, .patience = 300ms});
    const CListener secure(0, {.handler = Echo, .patience = 300ms}, NewCertificates(directory));
    // Opened before the two stalling clients, so it has been silent for longer than the patience
    // by the time both of them are dropped.
    CWebSocketClient idle(plain.Port());
    CTcpClient halfAHead(plain.Port());
    halfAHead.Send("GET / HTTP/1.1\r\nHost:");
    CTcpClient noHandshake(secure.Port());

    const auto deadline = std::chrono::steady_clock::now() + 5s;
    EXPECT_EQ(halfAHead.ReadLine(), std::nullopt);
    EXPECT_EQ(noHandshake.ReadLine(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    idle.Send("still here");
    EXPECT_EQ(idle.Receive().payload, "still here");
}

TEST(Listener, TurnsAwayClientsBeyondItsLimitAndGarbage) {
    const CListener listener(0, {.handler = Echo, .maxConnections = 1});
    // Takes the only place without sending a byte. It is an optional so that the test can close it
    // halfway.
    std::optional<CTcpClient> first(listener.Port());
    EXPECT_EQ(Curl(Url(listener.Port(), "/")), "");
    first->Send("\x16\x03 nonsense\r\n\r\n");
    EXPECT_THAT(first->ReadLine().value_or(""), HasSubstr(" 400 "));
    first.reset();
    // Tried repeatedly, because the listener may notice only after a moment that the first client
    // has gone.
    EXPECT_TRUE(Eventually([&] { return Curl(Url(listener.Port(), "/")).starts_with("GET /"); }));
}

TEST(Listener, StoppingFinishesTheAnswerUnderWayAndEndsTheRest) {
    // The first promise tells the test that the handler is running, the second holds the handler
    // there. Each can be used once, so /slow may be requested only once.
    std::promise<void> entered, release;
    const auto slow = [&](const Request& request) {
        if (request.target == "/slow") {
            entered.set_value();
            release.get_future().wait();
        }
        return Echo(request);
    };
    std::optional<CListener> listener(std::in_place, 0, Service{slow});
    const unsigned port = listener->Port();
    CTcpClient silent(port);
    CWebSocketClient socket(port);
    // Runs on its own thread, because curl returns only after the handler has been released.
    auto answer = std::async(std::launch::async, Curl, Url(port, "/slow"));
    entered.get_future().wait();

    listener->RequestStop();
    // The handler is still held here, so the socket has to be closed without waiting for the slow
    // answer. 1001 is the code for an endpoint that goes away.
    EXPECT_EQ(socket.Receive().CloseCode(), 1001);
    // Must come before the reset: the listener lets the running answer finish, and the handler
    // would otherwise wait forever.
    release.set_value();
    listener.reset();
    EXPECT_THAT(answer.get(), HasSubstr("GET /slow"));
    EXPECT_ANY_THROW(CTcpClient{static_cast<uint16_t>(port)});
}

TEST(WebSocket, CarriesTextUpToTheLimitAndAnswersPings) {
    CLogCapture log;
    const CListener listener(0, {Echo});
    CWebSocketClient socket(listener.Port());
    ASSERT_EQ(socket.Status(), 101);
    socket.Send("?", CWebSocketClient::kPing);
    EXPECT_EQ(socket.Receive().opcode, CWebSocketClient::kPong);
    // A message of exactly the limit comes back whole. One byte more closes the socket with 1009,
    // the code for a message that is too big.
    socket.Send(std::string(CWebSocket::kMaxMessageBytes, 'x'));
    EXPECT_EQ(socket.Receive().payload.size(), CWebSocket::kMaxMessageBytes);
    socket.Send(std::string(CWebSocket::kMaxMessageBytes + 1, 'x'));
    EXPECT_EQ(socket.Receive().CloseCode(), 1009);

    // Bytes that arrive together with the handshake belong to the first message. They must neither
    // get lost nor fall behind what is sent later.
    CWebSocketClient early(listener.Port(), {}, "sent with the handshake");
    early.Send("and after it");
    EXPECT_EQ(early.Receive().payload, "sent with the handshake");
    EXPECT_EQ(early.Receive().payload, "and after it");

    CWebSocketClient binary(listener.Port());
    binary.Send("x", CWebSocketClient::kBinary);
    EXPECT_EQ(binary.Receive().opcode, CWebSocketClient::kClose);
    EXPECT_TRUE(log.Has(Severity::Error, "message type is not text"));
}

}  // namespace
}  // namespace vantik::http
