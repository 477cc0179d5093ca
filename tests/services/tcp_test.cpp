/*
 * Tests TCP from the single connection up to the server and the listener, against real sockets on
 * the loopback interface. Clients connect and often send before the loop runs, which works because
 * the kernel completes connections and buffers data on its own. The loop then accepts and reads on
 * the test's thread, and callbacks gather events, messages and errors for comparison. Where a
 * client has to send or read a lot, it does so on a second thread, since it would otherwise block
 * the loop it waits for.
 */
#include <netinet/in.h>
#include <sys/un.h>

#include <future>

#include "loop_fixture.h"
#include "platform/tcp.h"
#include "services/socket_address.h"
#include "services/tcp_server.h"
#include "support/tcp_client.h"

namespace vantik {
namespace {

using enum TcpEventCode;
using testing::ElementsAre;

constexpr int kLoopback = kListenIPv4 | kListenLoopbackOnly;

// Asks every descriptor number below FD_SETSIZE. The call fails for numbers that are closed or no
// sockets, which are skipped. The lowest match wins, so the answer is clear only while the process
// has a single listening socket.
int FindListeningSocket() {
    for (int descriptor = 0; descriptor < FD_SETSIZE; ++descriptor) {
        int listening = 0;
        socklen_t length = sizeof listening;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) return descriptor;
    }
    return -1;
}

/// The port that the system gave the one socket that listens, which was asked for port 0.
uint16_t ListeningPort() {
    return static_cast<uint16_t>(platform::LocalPort(FindListeningSocket()));
}

/// One accepted connection, and the client at its other end.
class TcpConnectionTest : public LoopTest {
protected:
    void Connect(TcpMode mode = TcpMode::Line) {
        // Lives only until Connect returns. The accepted connection does not depend on it, and the
        // next Connect finds no other listening socket.
        const auto listener = service_.NewTcpListener();
        const auto accept = [&](int socket, const sockaddr*, int) {
            connection_->Start(socket, mode, [this](TcpEventCode code, std::string_view text) { Record(code, text); });
            return true;
        };
        ASSERT_TRUE(listener->ListenOn(0, kLoopback, {}, accept, nullptr));
        client_.emplace(ListeningPort());
        RunUntil([&] { return connection_->IsOpen(); });
    }

    /// Has each piece arrive in a read of its own.
    void Receive(const std::vector<std::string>& pieces) {
        for (const std::string& piece : pieces) {
            client_->Send(piece);
            // Lets the loop read this piece before the next is sent, or the kernel could join the
            // two.
            RunFor(3ms);
        }
        client_->FinishSending();
        RunUntilEnded();
    }

    void RunUntilEnded() {
        // Needs an event to look at, so Connect has to come first.
        RunUntil([&] { return events_.back() == Ended; });
    }

    // Made from the service in the base class, which is destroyed after it.
    std::unique_ptr<CTcpConnection> connection_ = service_.NewTcpConnection();
    std::optional<CTcpClient> client_;
    std::vector<TcpEventCode> events_;  // without messages and drained output
    std::vector<std::string> messages_;
    std::function<void()> onMessage_ = [] {};

private:
    void Record(TcpEventCode code, std::string_view text) {
        if (code == Message) {
            messages_.emplace_back(text);
            // Runs after the text has been stored, so a hook that destroys the connection still
            // leaves the message to be checked.
            onMessage_();
        } else if (code != OutputDrained) {
            events_.push_back(code);
        }
    }
};

TEST_F(TcpConnectionTest, CutsLinesHoweverTheyArrive) {
    using Texts = std::vector<std::string>;
    // A line ends at \r, \n or both together, and a pair counts once even when split between two
    // reads: "x\r" and "\ny\n" give "x" and "y". Empty lines are dropped, as is an unfinished rest
    // at the end. A zero byte cuts its line short, so "a\0b" arrives as "a".
    const std::pair<Texts, Texts> cases[] = {
        {{"a\r\nb\n"}, {"a", "b"}},           {{"abc", "def\n"}, {"abcdef"}},
        {{"x\r", "\ny\n"}, {"x", "y"}},       {{"a\n\n\nb\nunfinished"}, {"a", "b"}},
        {{"a\r", "b", "\n"}, {"a", "b"}},     {{std::string("a\0b\nc\n", 6)}, {"a", "c"}},
        {{"x\r\n", "\ny\n"}, {"x", "y"}},     {{"x\n", "\ny\n"}, {"x", "y"}},
        {{"x\r", "\r\n", "y\n"}, {"x", "y"}},
    };
    for (const auto& [pieces, lines] : cases) {
        messages_.clear();
        events_.clear();
        // Starts the same connection object again for each case, so nothing of the last input may
        // remain in it.
        Connect();
        Receive(pieces);
        EXPECT_EQ(messages_, lines);
        EXPECT_THAT(events_, ElementsAre(Connected, Ended));
    }
}

TEST_F(TcpConnectionTest, RawModePassesBytesUnchanged) {
    const std::string bytes("a\0\r\nb", 5);
    Connect(TcpMode::Raw);
    connection_->Send("h");
    connection_->Send("i\n");
    Receive({bytes});
    EXPECT_THAT(messages_, ElementsAre(bytes));
    // The two sends come out as one line, so raw mode adds no line end of its own.
    EXPECT_EQ(client_->ReadLine(), "hi");
}

TEST_F(TcpConnectionTest, AnEndlessLineEndsTheConnection) {
    Connect();
    // The text may be more than the socket buffers hold, so sending it from the loop's thread
    // could block for good.
    const auto flood = std::async(std::launch::async, [&] {
        // The first line has exactly the longest length allowed and gets through. The second is
        // one byte longer and has no end, which must give an error instead of more buffering.
        client_->Send(std::string(kMaxLineBytes, 'x') + "\n" + std::string(kMaxLineBytes + 1, 'x'));
    });
    RunUntilEnded();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].size(), kMaxLineBytes);
    EXPECT_THAT(events_, ElementsAre(Connected, Error, Ended));
}

TEST_F(TcpConnectionTest, WaitsForASlowReaderAndAnswersEverythingAfterItsHalfClose) {
    constexpr size_t kRequests = 100;
    // Each answer fills half of the output bound, so a few unread ones are enough to stop the
    // reading of requests.
    const std::string answer(kMaxQueuedOutputBytes / 2, 'x');
    onMessage_ = [&] { connection_->Send(answer); };
    Connect();
    for (size_t i = 0; i < kRequests; ++i) client_->Send("?\n");
    client_->FinishSending();

    RunFor(30ms);
    // Nobody has read an answer yet, so most requests must still be waiting, and not their answers
    // piling up in memory.
    EXPECT_LT(messages_.size(), kRequests / 2);

    // Once the answers are read, the connection has to go on to the last request, although the
    // client has long finished sending. Line mode ends each answer, which is how the client can
    // count them.
    auto answers = std::async(std::launch::async, [&] {
        size_t count = 0;
        while (client_->ReadLine() == answer) ++count;
        return count;
    });
    RunUntilEnded();
    EXPECT_EQ(answers.get(), kRequests);
}

TEST_F(TcpConnectionTest, WritingToAPeerThatHasGoneRaisesNoSignal) {
    // Far more than the bound, so that output is still left when the client turns out to be gone.
    // Writing to such a socket normally raises SIGPIPE, which would end the process.
    onMessage_ = [&] { connection_->Send(std::string(kMaxQueuedOutputBytes * 16, 'x')); };
    Connect();
    client_->Send("?\n");
    // The loop has not run since the request was sent, so the answer is written after the client
    // has gone.
    client_.reset();
    RunUntilEnded();
    EXPECT_THAT(events_, ElementsAre(Connected, Error, Ended));
}

TEST_F(TcpConnectionTest, TheCallbackMayDestroyTheConnection) {
    // Both lines arrive together, so the second is already there when the connection is destroyed.
    // It must not be delivered any more.
    onMessage_ = [&] { connection_.reset(); };
    Connect();
    client_->Send("first\nsecond\n");
    RunUntil([&] { return !connection_; });
    EXPECT_EQ(client_->ReadLine(), std::nullopt);
    EXPECT_THAT(messages_, ElementsAre("first"));
}

/// The only listening socket of the process.
class TcpServerTest : public LoopTest {
protected:
    TcpServerTest() {
        const auto accept = [this](int) {
            return [this](CTcpSession&, TcpEventCode code, std::string_view) { events_.push_back(code); };
        };
        const auto onError = [this](TcpEventCode, int, std::string_view text) { errors_.emplace_back(text); };
        // A port of its own choice, since a socket that the system gave a port lets it go when it stops listening.
        const auto listen = [&](uint16_t port) { return server_.ListenOn(port, kLoopback, accept, onError); };
        // Port 0 stands for no port found, which the check below turns into a failure.
        port_ = ListenOnFreePort(listen).value_or(0);
        EXPECT_NE(port_, 0);
    }

    CTcpServer server_{service_};
    uint16_t port_ = 0;
    std::vector<TcpEventCode> events_;
    std::vector<std::string> errors_;
};

TEST_F(TcpServerTest, ASessionThatDiedBeforeItWasAcceptedIsNotKept) {
    // The client is gone before the loop first runs, so the server accepts a connection that is
    // already dead. The session still sees its start and its end, but must not stay in the count.
    CTcpClient(port_).Abort();
    RunUntil([&] { return !events_.empty() && events_.back() == Ended; });
    EXPECT_EQ(events_.front(), Connected);
    EXPECT_EQ(server_.GetSessionCount(), 0u);
}

TEST_F(TcpServerTest, RefusesConnectionsBeyondItsLimit) {
    server_.SetMaxSessions(1);
    // Both are connected before the loop runs. The server accepts them in order, so the second is
    // the one turned away, and it reads the end of the stream.
    CTcpClient first(port_), second(port_);
    RunUntil([&] { return !errors_.empty(); });
    EXPECT_THAT(errors_, ElementsAre("connection rejected"));
    EXPECT_EQ(second.ReadLine(), std::nullopt);
    EXPECT_EQ(server_.GetSessionCount(), 1u);
}

TEST_F(TcpServerTest, ALastingAcceptErrorIsNotReportedAtEveryTurnAndMayPass) {
    const int listening = FindListeningSocket();
    // On Linux accept now fails with EINVAL while the socket keeps looking ready. Without a pause
    // the error would come back at every turn of the loop, but within 10 ms it may be reported
    // just once.
    shutdown(listening, SHUT_RD);
    RunFor(10ms);
    EXPECT_THAT(errors_, ElementsAre("Invalid argument"));

    // Brings the same socket back to life, so the server must still be trying it after the error.
    listen(listening, 1);
    const CTcpClient client(port_);
    RunUntil([&] { return server_.GetSessionCount() == 1; });
}

using TcpListenerTest = LoopTest;

TEST_F(TcpListenerTest, ListensOnAllThatItIsAskedForOrOnNothing) {
    // It fails without an address family, with addresses next to the loopback flag, with an
    // address of the wrong family and with a host name. In the last two cases the first address is
    // fine, so they show that a failure at the second one also closes the first.
    const struct {
        int flags;
        std::vector<std::string> addresses;
        bool listens;
    } cases[] = {
        {kLoopback, {}, true},
        {kListenIPv4 | kListenIPv6, {"127.0.0.1", "127.0.0.2"}, true},
        {kListenLoopbackOnly, {}, false},
        {kLoopback, {"127.0.0.1"}, false},
        {kListenIPv6, {"127.0.0.1"}, false},
        {kListenIPv4, {"127.0.0.1", "localhost"}, false},
        {kListenIPv4, {"127.0.0.1", "127.0.0.1"}, false},
    };
    const auto listener = service_.NewTcpListener();
    for (const auto& [flags, addresses, listens] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::tie(flags, addresses)));
        const auto listen = [&](uint16_t port) { return listener->ListenOn(port, flags, addresses, nullptr, nullptr); };
        EXPECT_EQ(ListenOnFreePort(listen).has_value(), listens);
        EXPECT_EQ(listener->IsListening(), listens);
        listener->Close();
    }

    const auto address = ParseAddress(AF_INET, "127.0.0.1", 0);
    EXPECT_TRUE(listener->Listen(address->Get(), address->length, nullptr, nullptr));
    // Port 0 rules out a clash of ports, so this is refused because the listener is already in
    // use.
    EXPECT_FALSE(listener->Listen(address->Get(), address->length, nullptr, nullptr));
}

/// The first port picked is held by another program, as when a test beside this one took it between the probe and
/// the bind. Only that is tried again; a listener that cannot listen for another reason still fails.
TEST_F(TcpListenerTest, ListensOnAFreePortThatNobodyTookFirst) {
    // In the first two cases the stranger's port fails and the second pick works. In the last the
    // flags alone prevent listening: the taken port leads to a second pick, and the failure on
    // that free port is final.
    const struct {
        CPortHolder::Hold stranger;
        int flags;
        bool listens;
        size_t picks;
    } cases[] = {
        {CPortHolder::kListening, kLoopback, true, 2},
        {CPortHolder::kBound, kLoopback, true, 2},
        {CPortHolder::kListening, kListenLoopbackOnly, false, 2},
    };
    const auto listener = service_.NewTcpListener();
    for (const auto& [hold, flags, listens, picks] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::tie(hold, flags)));
        const CPortHolder stranger(hold);
        EXPECT_TRUE(IsPortTaken(stranger.Port()));
        std::vector<uint16_t> picked;
        // Hands out the stranger's port first and a free one after that, and notes each.
        const auto pick = [&] { return picked.emplace_back(picked.empty() ? stranger.Port() : FreePort()); };
        const auto listen = [&](uint16_t port) { return listener->ListenOn(port, flags, {}, nullptr, nullptr); };
        const auto port = ListenOnFreePort(listen, IsPortTaken, pick);
        ASSERT_EQ(picked.size(), picks);
        EXPECT_EQ(port, listens ? std::optional(picked.back()) : std::nullopt);
        EXPECT_EQ(listener->IsListening(), listens);
        listener->Close();
    }
    // The port is free here, so the failure has another reason and must end the search instead of
    // repeating it for ever.
    EXPECT_EQ(ListenOnFreePort([](uint16_t) { return false; }), std::nullopt);
}

bool HasIPv6Loopback() {
    const platform::CFileDescriptor probe(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Port 0 lets the bind fail only for want of the address or the family, not because a port is
    // taken.
    const auto address = ParseAddress(AF_INET6, "::1", 0);
    return bind(probe.Get(), address->Get(), address->length) == 0;
}

bool Connects(const std::string& host, uint16_t port) {
    try {
        // Gives up after ten seconds. A refused connection arrives as a system error and counts as
        // not reachable.
        platform::ConnectTo(host, port, platform::After(10s), platform::CStopSignal());
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

TEST_F(TcpListenerTest, TakesConnectionsOfTheFamiliesAskedForAndOfNoOther) {
    if (!HasIPv6Loopback()) GTEST_SKIP() << "IPv6 is switched off";
    const struct {
        int flags;
        std::vector<std::string> addresses;
        std::vector<std::string> reachable;
    } cases[] = {
        {kListenIPv4 | kListenIPv6, {}, {"127.0.0.1", "::1"}},
        {kListenIPv4, {}, {"127.0.0.1"}},
        {kListenIPv6, {}, {"::1"}},
        {kListenIPv6 | kListenLoopbackOnly, {}, {"::1"}},
        {kListenIPv4 | kListenIPv6, {"::1"}, {"::1"}},
    };
    for (const auto& [flags, addresses, reachable] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::tie(flags, addresses)));
        std::vector<std::string> peers;
        const auto notePeer = [&](int, const sockaddr* peer, int peerLength) {
            const std::string text = AddressToText(peer, peerLength);
            // Cuts off the port, which differs each time. The last colon is the right one for IPv6
            // too: "::1:40000" becomes "::1".
            peers.push_back(text.substr(0, text.rfind(':')));
            return false;
        };
        const auto listener = service_.NewTcpListener();
        const auto port = ListenOnFreePort(
            [&](uint16_t free) { return listener->ListenOn(free, flags, addresses, notePeer, nullptr); });
        ASSERT_TRUE(port);

        // Tries both families each time and adds up the successes. An IPv6 socket that also took
        // IPv4 would show here as one peer too many.
        const size_t connections = Connects("127.0.0.1", *port) + Connects("::1", *port);
        RunUntil([&] { return peers.size() == connections; });
        EXPECT_THAT(peers, testing::UnorderedElementsAreArray(reachable));
    }
}

TEST(SocketAddressTest, IsPrintedForTheLog) {
    // The missing bytes make the length too short for the family, which has to be noticed before
    // the address is read.
    const auto print = [](const std::optional<SocketAddress>& address, int missingBytes = 0) {
        return AddressToText(address->Get(), address->length - missingBytes);
    };
    EXPECT_EQ(print(ParseAddress(AF_INET, "192.168.1.5", 8080)), "192.168.1.5:8080");
    // Port 0 is left out of the text.
    EXPECT_EQ(print(ParseAddress(AF_INET, "192.168.1.5", 0)), "192.168.1.5");
    EXPECT_EQ(print(ParseAddress(AF_INET6, "fe80:0::1", 80)), "fe80::1:80");
    EXPECT_EQ(print(ParseAddress(AF_INET6, "::1", 80), 1), "(invalid)");
    EXPECT_EQ(AddressToText(nullptr, 16), "(null)");

    // A family that has no printed form gets a fixed text instead of a misread address.
    SocketAddress local{.length = sizeof(sockaddr_un)};
    local.storage.ss_family = AF_UNIX;
    EXPECT_EQ(print(local), "Unsupported address kind");
}

}  // namespace
}  // namespace vantik
