/*
 * Puts connections between a client and a processing instance through their failures as well as
 * their answers. The TCP tests talk over loopback to a peer that the fixture plays by hand on a
 * second thread. The in-process tests use an instance that echoes requests and counts its saves,
 * so that the timing of saves can be seen from outside. The last test sets a JSON manager on top
 * of such a connection and reads the captured log.
 */
#include <gmock/gmock.h>
#include <sys/socket.h>

#include <future>

#include "support/eventually.h"
#include "support/json_helpers.h"
#include "support/log_capture.h"
#include "tools/processconn/direct_conn.h"
#include "tools/processconn/json_manager.h"
#include "tools/processconn/tcp_conn.h"

namespace vantik::processconn {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// Gives the kind of a CConnError, or nullopt when the call returns. Other exceptions pass through
// and fail the test.
template <class Call>
std::optional<Failure> FailureOf(Call call) {
    try {
        call();
        return std::nullopt;
    } catch (const CConnError& error) {
        return error.Kind();
    }
}

/// A connection whose other end the test plays by hand.
class TcpConn : public testing::Test {
protected:
    /// Waits for the request, and then writes.
    std::future<void> AnswerWith(std::string bytes) {
        // Runs beside the test, which is itself blocked in Ask. A future from std::async waits for
        // its task when it is destroyed, so a caller that drops the result waits at that point.
        return std::async(std::launch::async, [this, bytes = std::move(bytes)] {
            Await(peer_, platform::Direction::Read);
            char request[64];
            recv(peer_.Get(), request, sizeof request, 0);
            // A socket may take only part of a long answer, so the rest is sent piece by piece,
            // each time after waiting for room.
            for (std::string_view rest = bytes; !rest.empty();) {
                Await(peer_, platform::Direction::Write);
                const ssize_t sent = platform::SendSome(peer_.Get(), rest);
                if (sent < 0) break;
                rest.remove_prefix(sent);
            }
        });
    }

    std::string Ask(std::chrono::milliseconds timeout = 10s) { return link_->Exchange("{}", platform::After(timeout)); }

    // Hands the socket back so that the initialiser of peer_ can wait and accept in one
    // expression.
    const platform::CFileDescriptor& Await(const platform::CFileDescriptor& socket, platform::Direction direction) {
        platform::WaitForSocket(socket.Get(), direction, platform::After(10s), never_);
        return socket;
    }

    // Never raised, so that waits end only by readiness or timeout. It must stay above peer_,
    // whose initialiser already uses it.
    platform::CStopSignal never_;
    // The order of these members is the order of the handshake: the system picks a free port,
    // conn_ reads it, link_ connects, and peer_ accepts. One thread is enough, as the system
    // completes a connection to a listening socket before it is accepted.
    platform::CFileDescriptor listener_ = platform::ListenOnPort(0);
    CTcpConn conn_{"127.0.0.1", platform::LocalPort(listener_.Get())};
    std::unique_ptr<CConnInstance> link_ = conn_.Connect();
    platform::CFileDescriptor peer_ = platform::AcceptConnection(Await(listener_, platform::Direction::Read).Get());
};

TEST_F(TcpConn, CutsAnswersAtLineEndsAndDropsWhatNobodyAskedFor) {
    CLogCapture log;
    // Two lines answer one request. The first loses its CR LF, and "unasked" must be gone before
    // "two" is read.
    auto peer = AnswerWith("one\r\nunasked\n");
    EXPECT_EQ(Ask(), "one");
    peer = AnswerWith("two\n");
    EXPECT_EQ(Ask(), "two");
    EXPECT_TRUE(log.Has(Severity::Error, "Unexpected answer without command"));
}

/// The preset list is in every full answer, and has no limit.
constexpr size_t kLongAnswerBytes = 20 << 20;

TEST_F(TcpConn, TakesAnswersOfAnySize) {
    auto peer = AnswerWith(std::string(kLongAnswerBytes, 'x') + "\n");
    EXPECT_EQ(Ask().size(), kLongAnswerBytes);
    peer = AnswerWith("next\n");
    EXPECT_EQ(Ask(), "next");
}

TEST_F(TcpConn, NeverHandsALateAnswerToTheNextRequest) {
    EXPECT_EQ(FailureOf([&] { Ask(10ms); }), Failure::Timeout);
    // The first request still lies unread at the peer, so this answers it at once. After a timeout
    // the link refuses further requests, and "late" cannot pass for the answer to a new one.
    AnswerWith("late\n").wait();
    EXPECT_EQ(FailureOf([&] { Ask(); }), Failure::ConnectionClosed);
}

TEST_F(TcpConn, NoticesAPeerThatHasGone) {
    EXPECT_TRUE(link_->IsOpen());
    peer_.Close();
    EXPECT_TRUE(Eventually([&] { return !link_->IsOpen(); }));
}

TEST_F(TcpConn, ClosingAllEndsAWaitAndOnlyShutdownRefusesNewConnections) {
    auto waiting = std::async(std::launch::async, [&] { return FailureOf([&] { Ask(1h); }); });
    // Makes sure that the request is out and its sender is waiting for an answer before everything
    // is closed.
    Await(peer_, platform::Direction::Read);
    conn_.CloseAll();
    EXPECT_EQ(waiting.get(), Failure::EndOfStream);
    EXPECT_TRUE(conn_.Connect()->IsOpen());
    conn_.Shutdown();
    EXPECT_EQ(FailureOf([&] { conn_.Connect(); }), Failure::ConnectionClosed);
}

/// Answers each request with itself; one that holds "set" changes the state, and one that holds "add" fails.
class CEchoInstance : public CLocalInstance, CLocalClient {
public:
    explicit CEchoInstance(std::atomic<int>& saves) : saves_(saves) {}

    std::unique_ptr<CLocalClient> NewClient(std::string /*party*/) override {
        // CLocalClient is a private base, so the conversion works only inside this class, and
        // std::unique_ptr could not make it by itself. The new client shares the counter.
        return std::unique_ptr<CLocalClient>(static_cast<CLocalClient*>(new CEchoInstance(saves_)));
    }
    void SaveState() override { ++saves_; }

private:
    Answer ProcessJson(std::string_view request) override {
        const auto holds = [&](const char* word) { return request.find(word) != std::string_view::npos; };
        // The second value tells the connection that the state has changed, which is what leads to
        // a save.
        return {holds("add") ? R"({"ERROR":{"command":"_auth"}})" : std::string(request), holds("set")};
    }

    std::atomic<int>& saves_;
};

TEST(DirectConn, TakesAnswersOfAnySize) {
    std::atomic<int> saves = 0;
    CDirectConn conn(std::make_unique<CEchoInstance>(saves), "");
    EXPECT_EQ(conn.Connect()->Exchange(std::string(kLongAnswerBytes, 'x'), {}).size(), kLongAnswerBytes);
}

TEST(DirectConn, SavesAfterAChangeEvenWhenItsConnectionIsGone) {
    std::atomic<int> saves = 0;
    CDirectConn conn(std::make_unique<CEchoInstance>(saves), "", {.delay = 1ms});
    // The temporary connection ends with this statement, while the save is still to come.
    conn.Connect()->Exchange("set", {});
    EXPECT_TRUE(Eventually([&] { return saves == 1; }));
}

TEST(DirectConn, SavesChangesThatKeepComingAtTheLatestABoundAfterTheFirst) {
    std::atomic<int> saves = 0;
    std::atomic<int64_t> now = 0;  // ms
    const auto clock = [&] { return CSaveSchedule::Clock::time_point(std::chrono::milliseconds(now.load())); };
    CDirectConn conn(std::make_unique<CEchoInstance>(saves), "", {.delay = 5s, .longest = 10s}, clock);
    const auto client = conn.Connect();
    // Each change comes 3 s after the one before, within the delay of 5 s, and puts the save off
    // again: after the last it would be due at 6 + 5 = 11 s. The bound counts from the first
    // change and gives 0 + 10 = 10 s.
    for (const int second : {0, 3, 6}) {
        now = second * 1000;
        client->Exchange("set", {});
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(saves, 0);
    now = 10'000;
    client->Exchange("set", {});
    EXPECT_TRUE(Eventually([&] { return saves == 1; }));
}

TEST(DirectConn, GathersChangesIntoOneSaveThatItMakesAtTheLatestWhenItEnds) {
    // With a delay of an hour, only the end of the inner block can bring the save: one for three
    // changes, and none for three reads.
    for (const auto& [request, expected] : {std::pair("get", 0), std::pair("set", 1)}) {
        std::atomic<int> saves = 0;
        {
            CDirectConn conn(std::make_unique<CEchoInstance>(saves), "", {.delay = 1h, .longest = 1h});
            for (int i = 0; i < 3; ++i) conn.Connect()->Exchange(request, {});
            EXPECT_EQ(saves, 0);
        }
        EXPECT_EQ(saves, expected);
    }
}

TEST(JsonManager, FailsOnAnErrorAnswerAndKeepsSecretsOutOfTheLog) {
    CLogCapture log;
    std::atomic<int> saves = 0;
    CDirectConn conn(std::make_unique<CEchoInstance>(saves), "[web] ");
    CJsonManager manager(conn);
    const auto failureOf = [&](const char* request) {
        return FailureOf([&] { manager.ProcessRequest(Parsed(request)); });
    };

    EXPECT_EQ(failureOf("{}"), Failure::ConnectionClosed);
    ASSERT_TRUE(manager.Connect());
    // The answer is the request itself. Its "ERROR" lies below "get" and not at the top, so it
    // does not count as a failure.
    EXPECT_EQ(failureOf(R"({"get":{"ERROR":1}})"), std::nullopt);
    EXPECT_EQ(failureOf(R"({"_auth":{"add":{"user":"anna","secret":"c0ffee"}}})"), Failure::ServerError);
    EXPECT_TRUE(log.Has(Severity::Error, "[web] ProcessRequest: returned error for _auth add"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("c0ffee")));
}

}  // namespace
}  // namespace vantik::processconn
