/*
 * Checks the event loop service: how references and exit codes end a run, and how timers,
 * notifiers and posted tasks behave at their edges. Most tests run the loop on their own thread.
 * Those that post to a running loop give it a second thread, hold it with AddRef and let it go
 * with Release, before the jthread joins at the end of the scope.
 */
#include "services/event_service.h"

#include <event2/event.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <latch>

#include "loop_fixture.h"
#include "support/log_capture.h"

namespace vantik {
namespace {

using EventServiceTest = LoopTest;

TEST_F(EventServiceTest, RunsUntilTheLastReleaseAndKeepsTheHighestExitCode) {
    service_.Run();  // returns, since nobody holds it

    // Codes are taken from the back, so the releases carry 1, 3 and 0. The last is the lowest, yet
    // 3 must remain.
    std::vector<int> codes{0, 3, 1};
    const auto timer = service_.NewTimer(
        [&] {
            service_.Release(codes.back());
            codes.pop_back();
        },
        true);
    for (size_t i = 0; i < codes.size(); ++i) service_.AddRef();
    timer->Start(1ms);
    service_.Run();

    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(service_.GetExitCode(), 3);
    EXPECT_TRUE(timer->IsPending());
}

TEST_F(EventServiceTest, AReleaseThatRacesWithTheStartOfTheLoopStopsIt) {
    for (int round = 0; round < 500; ++round) {
        service_.AddRef();
        std::latch together(2);
        auto loop = std::async(std::launch::async, [&] {
            together.arrive_and_wait();
            service_.Run();
        });
        together.arrive_and_wait();
        // The release may fall before, during or after the start of Run, and the loop has to
        // return in each case.
        service_.Release(kExitNormal);
        ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
    }
}

TEST_F(EventServiceTest, AOneShotTimerFiresOnceFromItsLatestStart) {
    int fired = 0;
    const auto timer = service_.NewTimer([&] { ++fired; }, false);

    timer->Start(0ms);
    // A new Start replaces the earlier one: nothing fires within 5 ms, and the timer still waits
    // for its hour.
    timer->Start(1h);
    RunFor(5ms);
    EXPECT_TRUE(timer->IsPending());

    timer->Start(0ms);
    timer->Cancel();
    RunFor(5ms);
    EXPECT_EQ(fired, 0);

    timer->Start(1ms);
    RunFor(10ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->IsPending());
}

TEST_F(EventServiceTest, NotificationsCoalesceUntilTheCallbackStarts) {
    int calls = 0;
    std::unique_ptr<CEventNotifier> notifier = service_.NewNotifier([&] {
        // The pending mark is cleared before the callback begins, so a Notify from inside counts
        // as new. Three calls before the loop make one run, and the one from inside makes the
        // second.
        EXPECT_FALSE(notifier->IsPending());
        if (++calls == 1) notifier->Notify();
    });
    for (int i = 0; i < 3; ++i) notifier->Notify();
    EXPECT_TRUE(notifier->IsPending());

    RunFor(5ms);
    EXPECT_EQ(calls, 2);
}

TEST_F(EventServiceTest, ACallbackMayDestroyItsTimerAndThrow) {
    const CLogCapture log;
    // The string is too long to be stored inside the object, so it lives on the heap. Reading it
    // after the reset shows that the callback outlives the timer that owned it.
    std::unique_ptr<CEventTimer> timer = service_.NewTimer(
        [&timer, captured = std::string(100, 'x')] {
            timer.reset();
            throw std::runtime_error(captured);
        },
        true);
    timer->Start(0ms);
    RunUntil([&] { return !timer; });
    EXPECT_TRUE(log.Has(Severity::Error, std::string(100, 'x')));
}

TEST_F(EventServiceTest, ATaskThatTimedOutNeverRuns) {
    bool ran = false;
    // No loop is running, so the wait must time out. The task has to be withdrawn then, or the
    // next run would still execute it.
    EXPECT_EQ(service_.PostAndWait([&] { ran = true; }, 1ms), PostResult::TimedOut);
    RunFor(5ms);
    EXPECT_FALSE(ran);
    EXPECT_EQ(service_.GetExitCode(), kExitPostTimedOut);
}

TEST_F(EventServiceTest, ThePosterIsToldTheTruthWhenTheTimeOutFallsOnItsTask) {
    service_.AddRef();
    const std::jthread loop([this] { service_.Run(); });
    for (int round = 0; round < 300; ++round) {
        bool finished = false;
        const auto slowTask = [&] {
            std::this_thread::sleep_for(200us);
            finished = true;
        };
        // With no time allowed, the time-out often meets a task that is just starting. The poster
        // must then wait for its end, because the task refers to variables of this round.
        const PostResult result = service_.PostAndWait(slowTask, 0ms);
        EXPECT_EQ(finished, result == PostResult::Done);
    }
    service_.Release(kExitNormal);
}

TEST_F(EventServiceTest, ATaskThrowsToItsPosterAndCannotWaitForAnotherTask) {
    service_.AddRef();
    const std::jthread loop([this] { service_.Run(); });

    EXPECT_THROW(service_.PostAndWait([] { throw std::out_of_range("task"); }), std::out_of_range);
    // The loop's thread would wait for itself here, so the inner call has to give up at once and
    // not after its hour.
    service_.PostAndWait([this] { EXPECT_EQ(service_.PostAndWait([] {}, 1h), PostResult::TimedOut); });
    service_.Release(kExitNormal);
}

/// For a child process: it keeps the standard streams and can open only `count` descriptors more.
void LeaveDescriptors(rlim_t count) {
    closefrom(STDERR_FILENO + 1);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The limit is one above the highest number allowed: a count of 2 leaves descriptors 3 and 4.
    limit.rlim_cur = STDERR_FILENO + 1 + count;
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(EventLibraryDeathTest, AHostThatIsShortOfDescriptorsSurvivesTheStart) {
    const auto startWithEverMore = [] {
        CEventService().Start();  // the sanitizer needs descriptors of its own when it first meets a type
        // Start has to return false while descriptors are short, and not end the process. The
        // child exits at the first count that suffices, with a failure if that is 0, since the
        // limit would then have had no effect.
        for (rlim_t count = 0; count < 10; ++count) {
            LeaveDescriptors(count);
            if (CEventService().Start()) std::_Exit(count > 0 ? EXIT_SUCCESS : EXIT_FAILURE);
        }
    };
    EXPECT_EXIT(startWithEverMore(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

TEST(EventLibraryDeathTest, AFatalErrorIsLogged) {
    const auto provoke = [] {
        EnsureLogger();
        SetLogSeverity(Severity::Error);
        CEventService().Start();
        event_enable_debug_mode();  // not allowed once there has been a loop
    };
    EXPECT_EXIT(provoke(), testing::ExitedWithCode(EXIT_FAILURE), "EVENT_LOG: Fatal error 1");
}

}  // namespace
}  // namespace vantik
