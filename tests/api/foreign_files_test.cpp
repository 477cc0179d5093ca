#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/temp_directory.h"

// Files that others put in the storage: what no instance writes must neither stall it, nor fill its memory, nor open
// its web interface.

namespace vantik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;
using testing::StartsWith;

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

/// A preset of `bytes`, padded with a long tag.
void WriteLargePreset(const fs::path& path, size_t bytes) {
    std::ofstream file(path);
    const std::string head = R"({"presetinfo":{"name":"Big","factory_name":"Vexmor - Rock","tags":[")";
    file << head;
    const std::string block(size_t{1} << 20, 't');
    for (size_t written = head.size(); written < bytes; written += block.size()) file << block;
    file << R"("]}})";
}

TEST(ForeignFiles, ADeviceAFifoOrAHugeFileIsRefusedWithoutAWait) {
    const CTempDirectory storage;
    CLogCapture log(vantik_SetLoggerCallback);
    const CTestInstance instance(storage.Path());
    const CTestClient client(instance);
    client.Ask(R"({"get":null})");

    // A FIFO that someone holds open and fills a little.
    ASSERT_EQ(mkfifo((storage.Path() / "Fifo.pst").c_str(), 0600), 0);
    const int fifo = open((storage.Path() / "Fifo.pst").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, "{", 1), 1);

    // Written from outside while the instance runs, and so looked at at once, while requests keep coming.
    const long residentBefore = ResidentBytes();
    Clock::duration slowest{};
    std::jthread asking([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const auto asked = Clock::now();
            client.Ask(R"({"get":{"presetlist":null}})");
            slowest = std::max(slowest, Clock::now() - asked);
        }
    });
    WriteLargePreset(storage.Path() / "Big.pst", size_t{100} << 20);
    ASSERT_TRUE(Eventually([&] { return log.Has(Severity::Error, "Loading preset Big: failed to read file"); }));
    std::this_thread::sleep_for(100ms);
    asking.request_stop();
    asking.join();
    EXPECT_LT(slowest, 100ms);
    EXPECT_LT(ResidentBytes() - residentBefore, 50L << 20);

    // Last, since a regression reads it until memory runs out.
    fs::create_symlink("/dev/zero", storage.Path() / "Zero.pst");

    const std::pair<std::string, std::string> cases[] = {
        {"Fifo", "Not a regular file, not read"},
        {"Big", "File too large (over 16 MiB), not read"},
        {"Zero", "Not a regular file, not read"},
    };
    for (const auto& [name, cause] : cases) {
        SCOPED_TRACE(name);
        log.Clear();
        const auto asked = Clock::now();
        const std::string answer = client.Ask(PrintJson(JsonObject("load", name)));
        EXPECT_LT(Clock::now() - asked, 100ms);
        EXPECT_THAT(answer, StartsWith(R"({"ERROR":{"command":"load")"));
        EXPECT_THAT(log.Text(), HasSubstr(cause));
    }
    EXPECT_THAT(client.Get("presetinfo.name"), HasSubstr("Natural"));
    EXPECT_THAT(client.Get("presetlist"), testing::Not(HasSubstr(R"("Big")")));
    close(fifo);
}

}  // namespace
}  // namespace vantik
