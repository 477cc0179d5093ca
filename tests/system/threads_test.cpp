#include <gmock/gmock.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "support/eventually.h"
#include "support/holdings.h"
#include "system/station.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;

constexpr int kExitStatus = 42;
constexpr int kLastingDescriptors = 3;  // opened for the first WebSocket, and shared by all later ones

/// Repeats each activity on a thread of its own, for as long as it lives. One that throws ends the process.
class CBustle {
public:
    explicit CBustle(const std::vector<CStation::Activity>& activities) : rounds_(activities.size()) {
        for (size_t i = 0; i < activities.size(); ++i) {
            threads_.emplace_back([&count = rounds_[i], round = activities[i]](const std::stop_token& stop) {
                for (; !stop.stop_requested(); count.fetch_add(1, std::memory_order_relaxed)) round();
            });
        }
    }

    ~CBustle() {
        for (std::jthread& thread : threads_) thread.request_stop();
    }

    /// Waits until every activity has ended so many more rounds.
    void Await(int rounds) {
        for (std::atomic<int>& count : rounds_) count.store(0, std::memory_order_relaxed);
        for (const std::atomic<int>& count : rounds_) {
            while (count.load(std::memory_order_relaxed) < rounds) std::this_thread::sleep_for(10ms);
        }
    }

private:
    std::vector<std::atomic<int>> rounds_;  // without ordering, which would hide races from ThreadSanitizer
    std::vector<std::jthread> threads_;
};

TEST(Threads, EverythingAtOnceIsAnsweredAndLeavesNothingBehind) {
    vantik_SetLogSeverity(VANTIK_LOG_DEBUG);
    vantik_SetLoggerCallback([](int, const char*) {});
    const CTempDirectory storage;
    std::jthread([] {}).join();  // ThreadSanitizer starts a thread of its own with the first
    const long descriptorsBefore = DescriptorCount(), threadsBefore = ThreadCount();
    {
        const CStation station(storage);
        CBustle(station.Activities()).Await(2);
    }
    EXPECT_LE(DescriptorCount(), descriptorsBefore + kLastingDescriptors);
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threadsBefore; }));
}

CBustle* bustleAtExit = nullptr;

/// Holds up the exit until every activity has run a whole round on what is left of the process.
void Linger(int status, void*) {
    if (!bustleAtExit) return;
    bustleAtExit->Await(2);
    std::_Exit(status);  // past ThreadSanitizer's search for threads that were never joined
}

/// Registered before any library is initialised, so that it runs after all their exit handlers and destructors.
[[gnu::section(".preinit_array"), gnu::used]] void (*const registerLinger)() = [] { on_exit(Linger, nullptr); };

TEST(Threads, AHostMayExitWhileEverythingRuns) {
    const CTempDirectory storage;
    const auto host = [&] {
        alarm(240);  // turns a deadlock into a failure
#ifdef __SANITIZE_ADDRESS__
        __lsan_do_leak_check();  // now, not at exit: it cannot follow the tagged pointers of JSON values still in use
#endif
        vantik_SetLogSeverity(VANTIK_LOG_FATAL);
        const CStation station(storage);
        CBustle bustle(station.Activities());
        bustle.Await(1);
        bustleAtExit = &bustle;
        std::exit(kExitStatus);
    };
    EXPECT_EXIT(host(), testing::ExitedWithCode(kExitStatus), "^$");
}

}  // namespace
}  // namespace vantik
