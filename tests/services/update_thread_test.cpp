/*
 * Tests how CUpdateThreadContext runs requests and saves, both posted directly from other threads
 * and sent over TCP. The fixture is also the controller that the context calls back: it hands out
 * counting conversations and releases a semaphore at each save, so a test can wait for a save.
 * Start opens the network on the test thread and then runs the loop on a thread of its own; Stop
 * ends the loop and joins that thread. The clock and the failure count are atomic because both
 * threads touch them.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <semaphore>

#include "base/text.h"
#include "services/update_thread_context.h"
#include "support/log_capture.h"
#include "support/tcp_client.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kClientDead = R"({"ERROR":"Client dead"})";

/// Numbers its answers. "set" is a change, and "quiet" gets no answer.
class CCountingConversation : public CJsonConversation {
public:
    JsonAnswer ProcessJson(std::string_view request) override {
        if (request == "quiet") return {};
        // The count rises before it is printed, so a conversation begins at 1. A quiet request has
        // already returned and uses up no number.
        return {Concat(request, " ", std::to_string(++count_)), request == "set"};
    }

private:
    int count_ = 0;
};

class UpdateThreadTest : public testing::Test, public CJsonController {
protected:
    // A failed ASSERT can leave a test before its own Stop, and destroying a thread that is still
    // joinable ends the whole process.
    ~UpdateThreadTest() override { Stop(); }

    std::unique_ptr<CJsonConversation> NewConversation() override { return std::make_unique<CCountingConversation>(); }

    bool SaveState() override {
        saves_.release();
        // Compares the old value: with 3 failures to come, the calls see 3, 2 and 1 and fail, and
        // the fourth sees 0 and succeeds. Counting on below zero does no harm.
        return failures_-- <= 0;
    }

    /// The time that the save schedule sees.
    CSaveSchedule::Now Clock() {
        return [this] { return CSaveSchedule::Clock::time_point(std::chrono::milliseconds(now_.load())); };
    }

    // The default delays of an hour keep scheduled saves out of tests that are not about them. A
    // second call needs a Stop first, since a joinable thread must not be assigned to.
    void Start(UpdateThreadOptions options = {.saveTiming = {.delay = 1h, .longest = 1h}}) {
        const auto listen = [&](uint16_t port) {
            context_.emplace(*this, options);
            context_->SetJsonPort(port);
            if (context_->StartNetwork()) return true;
            context_->StopNetwork();
            return false;
        };
        // A failed start counts as a port clash only if the log names this port and the port
        // really is in use, so other failures are not taken for one.
        const auto taken = [this](uint16_t port) {
            return log_.Has(Severity::Error, ListenFailure(port)) && IsPortTaken(port);
        };
        const auto port = ListenOnFreePort(listen, taken);
        ASSERT_TRUE(port);
        port_ = *port;
        // Taken before the thread begins and given back by Stop. A loop that nobody holds returns
        // by itself, as a later test shows.
        context_->AddRef();
        thread_ = std::thread([this] {
            context_->RunLoop();
            // Runs on the loop thread, so the network is already down when the join in Stop
            // returns.
            context_->StopNetwork();
        });
    }

    // May be called twice, and does nothing if Start failed. The context itself stays alive, so
    // tests can still post to it afterwards.
    void Stop() {
        if (!thread_.joinable()) return;
        context_->Release(kExitNormal);
        thread_.join();
    }

    static std::optional<std::string> Ask(CTcpClient& client, std::string_view request) {
        client.Send(Concat(request, "\n"));
        return client.ReadLine();
    }

    static std::string ListenFailure(uint16_t port) { return "Failed to listen JSON on port " + std::to_string(port); }

    const CLogCapture log_;
    uint16_t port_ = 0;  ///< of the JSON server that `Start` started
    std::counting_semaphore<> saves_{0};
    std::atomic<int> failures_ = 0;  ///< of the saves to come
    std::atomic<int64_t> now_ = 0;   ///< ms
    CCountingConversation conversation_;
    std::optional<CUpdateThreadContext> context_;
    std::thread thread_;
};

TEST_F(UpdateThreadTest, ServesPostedRequestsOnlyWhileItRuns) {
    EXPECT_EQ(CUpdateThreadContext(*this).ProcessJsonOnUpdateThread(conversation_, "get").text, kClientDead);

    Start();
    const JsonAnswer answer = context_->ProcessJsonOnUpdateThread(conversation_, "set");
    // The number 1 shows that the request refused before Start never reached the conversation.
    EXPECT_EQ(answer.text, "set 1");
    EXPECT_TRUE(answer.changed);
    EXPECT_TRUE(context_->SaveStateOnUpdateThread());
    EXPECT_TRUE(saves_.try_acquire());

    Stop();
    EXPECT_EQ(context_->ProcessJsonOnUpdateThread(conversation_, "get").text, kClientDead);
    EXPECT_FALSE(context_->SaveStateOnUpdateThread());
    EXPECT_FALSE(saves_.try_acquire());
}

TEST_F(UpdateThreadTest, ARequestThatIsNotBegunInTimeGetsAnEmptyAnswer) {
    // The network is started but nobody runs the loop, so a post can only wait out its 1 ms.
    CUpdateThreadContext idle(*this, {.postTimeout = 1ms, .interfaces = {}});
    ASSERT_TRUE(idle.StartNetwork());

    EXPECT_EQ(idle.ProcessJsonOnUpdateThread(conversation_, "get").text, "");
    EXPECT_FALSE(idle.SaveStateOnUpdateThread());
    EXPECT_TRUE(log_.Has(Severity::Error, "ProcessJson timeout"));
    EXPECT_TRUE(log_.Has(Severity::Error, "SaveState timeout"));
}

TEST_F(UpdateThreadTest, AWaitingRequestIsServedByAPhaseThatNobodyHolds) {
    CUpdateThreadContext context(*this);
    ASSERT_TRUE(context.StartNetwork());
    auto saved = std::async(std::launch::async, [&] { return context.SaveStateOnUpdateThread(); });
    while (saved.wait_for(1ms) != std::future_status::ready) context.RunLoop();
    EXPECT_TRUE(saved.get());
}

TEST_F(UpdateThreadTest, BusyPostersHoldUpNeitherThePortNorTheStop) {
    // With a timeout of an hour, a post forgotten by Stop would hang the test instead of passing
    // as a timeout.
    Start({.postTimeout = 1h, .interfaces = {}});
    std::vector<std::jthread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([this] {
            CCountingConversation own;
            for (int count = 1;; ++count) {
                const std::string answer = context_->ProcessJsonOnUpdateThread(own, "get").text;
                if (answer == kClientDead) return;
                ASSERT_EQ(answer, "get " + std::to_string(count));
            }
        });
    }
    CTcpClient client(port_);
    for (int count = 1; count <= 50; ++count) EXPECT_EQ(Ask(client, "get"), "get " + std::to_string(count));
    Stop();
}

TEST_F(UpdateThreadTest, EachConnectionHasItsOwnConversation) {
    Start();
    CTcpClient first(port_), second(port_);
    // The answers "a 1" and "b 2" show that the carriage return is stripped and that the silent
    // request does not hold up the next.
    first.Send("a\r\nquiet\nb\n");
    EXPECT_EQ(first.ReadLine(), "a 1");
    EXPECT_EQ(first.ReadLine(), "b 2");
    EXPECT_EQ(Ask(second, "c"), "c 1");

    Stop();
    EXPECT_EQ(first.ReadLine(), std::nullopt);
    EXPECT_FALSE(saves_.try_acquire());
}

TEST_F(UpdateThreadTest, ChangesOverThePortAreSavedOnceAfterTheDelay) {
    Start({.saveTiming = {.delay = 20ms}});
    // The client is a temporary that disconnects without reading, and its changes must be saved
    // all the same.
    CTcpClient(port_).Send("set\nset\nset\n");
    EXPECT_TRUE(saves_.try_acquire_for(10s));
    Stop();
    EXPECT_FALSE(saves_.try_acquire());
}

TEST_F(UpdateThreadTest, ChangesThatKeepComingAreSavedAtTheLatestABoundAfterTheFirst) {
    // By the delay alone, the change at 6 s would put the save off to 11 s, and the one at 10 s to
    // 15 s. The bound counts from the first change, so the save is due at 10 s.
    Start({.saveTiming = {.delay = 5s, .longest = 10s}, .clock = Clock()});
    CTcpClient client(port_);
    for (const int second : {0, 3, 6}) {
        now_ = second * 1000;
        Ask(client, "set");
    }
    EXPECT_FALSE(saves_.try_acquire_for(100ms));
    now_ = 10'000;
    Ask(client, "set");
    EXPECT_TRUE(saves_.try_acquire_for(10s));

    // The next change begins a new wait.
    now_ = 10'500;
    Ask(client, "set");
    EXPECT_FALSE(saves_.try_acquire_for(100ms));
}

TEST_F(UpdateThreadTest, ASaveThatFailsIsTriedAgainUntilOneSucceeds) {
    failures_ = 3;
    Start({.saveTiming = {.delay = 1ms, .firstRetry = 1ms}});
    // The direct save uses up the first failure, two retries use up the others and the next
    // succeeds, which makes four attempts.
    EXPECT_FALSE(context_->SaveStateOnUpdateThread());
    for (int save = 0; save < 4; ++save) EXPECT_TRUE(saves_.try_acquire_for(10s)) << save;
    EXPECT_FALSE(saves_.try_acquire_for(200ms));
}

TEST_F(UpdateThreadTest, StoppingMakesTheDelayedSaveAtOnce) {
    Start();
    CTcpClient client(port_);
    Ask(client, "set");
    EXPECT_FALSE(saves_.try_acquire());
    Stop();
    // No waiting is needed, because the save is made before Stop returns.
    EXPECT_TRUE(saves_.try_acquire());
}

TEST_F(UpdateThreadTest, APortInUseFailsTheStart) {
    Start();
    CUpdateThreadContext second(*this);
    second.SetJsonPort(port_);
    EXPECT_FALSE(second.StartNetwork());
    EXPECT_TRUE(log_.Has(Severity::Error, ListenFailure(port_)));
}

TEST_F(UpdateThreadTest, TheInterfaceFilterDecidesWhoIsAnswered) {
    // An interface on both lists is allowed, names match only as a whole, and a list of allowed
    // names shuts out the rest.
    const std::pair<InterfaceFilter, bool> cases[] = {
        {{.allowed = {"lo"}, .denied = {"lo"}}, true},
        {{.allowed = {"l"}, .denied = {}}, false},
        {{.allowed = {}, .denied = {"lo"}}, false},
        {{.allowed = {}, .denied = {"eth0"}}, true},
    };
    for (const auto& [filter, answered] : cases) {
        Start({.interfaces = filter});
        CTcpClient client(port_);
        EXPECT_EQ(Ask(client, "get").has_value(), answered);
        Stop();
    }
    EXPECT_TRUE(log_.Has(Severity::Error, "Got an error on the server: connection rejected"));
}

}  // namespace
}  // namespace vantik
