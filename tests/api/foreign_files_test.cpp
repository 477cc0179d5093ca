/*
 * Plants files that an instance would not write into a temporary storage and checks, through the C
 * interface and real HTTP requests, how a running instance copes. The preset test measures
 * resident memory and answer times while a FIFO, two oversized files and a device link lie there,
 * then loads them by name. The accounts test runs one station with a web server for each damaged
 * file and follows it from refusal to repair. Both read the captured log as well as the answers,
 * so the wording of the log lines is part of what is checked.
 */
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
#include "support/tcp_client.h"
#include "support/temp_directory.h"
#include "support/web_clients.h"

// Files that others put in the storage: what no instance writes must neither stall it, nor fill its memory, nor open
// its web interface.

namespace vantik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;
using testing::StartsWith;

// The second number in statm is the resident set in pages, hence the factor. If the file cannot be
// read, the result is 0.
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
    // Grows by whole blocks of 1 MiB and may overshoot by up to one. For 100 MiB the short head
    // counts first, so 100 blocks are written and the text ends just past the size.
    for (size_t written = head.size(); written < bytes; written += block.size()) file << block;
    file << R"("]}})";
}

TEST(ForeignFiles, ADeviceAFifoOrAHugeFileIsRefusedWithoutAWait) {
    const CTempDirectory storage;
    CLogCapture log(vantik_SetLoggerCallback);
    const CTestInstance instance(storage.Path());
    const CTestClient client(instance);
    // Comes before the first memory reading, so what this full answer allocates is not counted as
    // growth.
    client.Ask(R"({"get":null})");

    // A FIFO that someone holds open and fills a little.
    ASSERT_EQ(mkfifo((storage.Path() / "Fifo.pst").c_str(), 0600), 0);
    // With O_RDWR Linux opens a FIFO without waiting for a peer, and the test then holds both
    // ends. A reader that took the single byte would wait for more and not see an end of file.
    const int fifo = open((storage.Path() / "Fifo.pst").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, "{", 1), 1);

    // Written from outside while the instance runs, and so looked at at once.
    constexpr size_t kLarge = size_t{100} << 20;
    const long residentBefore = ResidentBytes();
    WriteLargePreset(storage.Path() / "Big.pst", kLarge);
    ASSERT_TRUE(Eventually([&] { return log.Has(Severity::Error, "Loading preset Big: failed to read file"); }));
    // The bound is half the file's size, so a copy of the text still held at this point would
    // exceed it.
    EXPECT_LT(ResidentBytes() - residentBefore, 50L << 20) << "nothing of the file is kept";

    // Another, while requests keep coming.
    Clock::duration slowest{};
    // This thread alone uses the client and writes `slowest` until the join, and the main thread
    // reads it afterwards, so neither needs a lock.
    std::jthread asking([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const auto asked = Clock::now();
            client.Ask(R"({"get":{"presetlist":null}})");
            slowest = std::max(slowest, Clock::now() - asked);
        }
    });
    WriteLargePreset(storage.Path() / "Bigger.pst", kLarge);
    ASSERT_TRUE(Eventually([&] { return log.Has(Severity::Error, "Loading preset Bigger: failed to read file"); }));
    // Requests go on a little after the refusal is logged, so a stall that follows it is measured
    // too.
    std::this_thread::sleep_for(100ms);
    asking.request_stop();
    asking.join();
    EXPECT_LT(slowest, 250ms);

    // Last, since a regression reads it until memory runs out.
    fs::create_symlink("/dev/zero", storage.Path() / "Zero.pst");

    // Opening the link leads to the character device behind it, so it is refused for the same
    // cause as the FIFO.
    const std::pair<std::string, std::string> cases[] = {
        {"Fifo", "Not a regular file"},
        {"Big", "File too large (over 16 MiB)"},
        {"Zero", "Not a regular file"},
    };
    for (const auto& [name, cause] : cases) {
        SCOPED_TRACE(name);
        // The big file was already refused when it appeared. Without clearing, that older line
        // could satisfy the check for this load.
        log.Clear();
        const auto asked = Clock::now();
        const std::string answer = client.Ask(PrintJson(JsonObject("load", name)));
        EXPECT_LT(Clock::now() - asked, 100ms);
        EXPECT_THAT(answer, StartsWith(R"({"ERROR":{"command":"load")"));
        EXPECT_THAT(log.Text(), HasSubstr(cause));
    }
    // The refused loads have left the current preset in place, and the big file is not offered in
    // the list.
    EXPECT_THAT(client.Get("presetinfo.name"), HasSubstr("Natural"));
    EXPECT_THAT(client.Get("presetlist"), testing::Not(HasSubstr(R"("Big")")));
    close(fifo);
}

constexpr std::string_view kRefusal = " -> nobody is admitted, the file must be repaired or removed";

std::string StatusOf(const std::string& url) {
    return Curl(Concat("-o /dev/null -w %{http_code} ", url));
}

/// What a station's accounts file holds: an owner, and nothing for strangers.
std::string HealthyAccounts() {
    const CTempDirectory storage;
    {
        const CTestInstance instance(storage.Path(), MakeParameters({{"SETUP_USER", "owner"}, {"SETUP_SECRET", "pw"}}));
        CTestClient(instance).Do(R"({"_auth":{"set":{"unlogged_access":"-"}}})");
        CTestClient(instance).Do(R"({"_auth":{"set":{"api_version":2}}})");
    }
    // Read once the inner block has ended the instance, so nothing writes the file any more.
    return storage.Read("auth.json");
}

// Drops one top-level member and prints the rest. Calls nest, as in the case that lacks two
// members.
std::string Without(const std::string& accounts, std::string_view key) {
    Json document = Parsed(accounts);
    document.RemoveMember(std::string(key).c_str());
    return PrintJson(document);
}

TEST(ForeignFiles, AnAccountsFileDamagedBeforeTheStartLetsNobodyIn) {
    const std::string healthy = HealthyAccounts();
    Json ownerWithoutName = Parsed(healthy);
    ownerWithoutName["setup_account"].RemoveMember("user");
    const std::pair<std::string_view, std::string> cases[] = {
        {"visitors' rights alone", R"({"unlogged_access":"-"})"},
        {"null", "null"},
        {"an empty object", "{}"},
        {"members of other names", R"({"users":"x","visitors":5})"},
        {"no owner", Without(healthy, "setup_account")},
        {"an owner without a name", PrintJson(ownerWithoutName)},
        {"no visitors' rights and no version", Without(Without(healthy, "unlogged_access"), "api_version")},
    };
    const CLogCapture log(vantik_SetLoggerCallback);
    const auto strangerSets = [](uint16_t port) { return StatusOf(Url(port, "/json/set/processorname/Taken")); };
    // Runs on a thread of its own for each case. A failed ASSERT returns from this lambda only, so
    // the other cases carry on.
    const auto startWith = [&](size_t index) {
        const auto& [what, content] = cases[index];
        SCOPED_TRACE(what);
        // The stations share one log capture, so each gets its own header. For index 2 the counted
        // lines begin with "[case 2] LoadAuth auth.json: ".
        const std::string header = Concat("[case ", std::to_string(index), "] ");
        const std::string refusal = Concat(header, "LoadAuth auth.json: ");
        const CTempDirectory storage;
        storage.Write("auth.json", content);
        const CTestInstance instance(storage.Path(), MakeParameters({{"SETUP_USER", "owner"}, {"LOG_HEADER", header}}));
        const auto [server, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); },
                                                   VANTIK_WEBSERVER_HTTP, &log);
        // The instance refuses the file at its start, and again when the server asks for the accounts.
        ASSERT_TRUE(Eventually([&] {
            const auto lines = log.Lines();
            return std::ranges::count_if(lines, [&](const auto& line) {
                       return line.severity == Severity::Error && line.text.starts_with(refusal) &&
                              line.text.ends_with(kRefusal);
                   }) >= 2;
        }));

        EXPECT_EQ(strangerSets(port), "503");
        EXPECT_THAT(CTestClient(instance).Get("processorname"), testing::Not(HasSubstr("Taken")));
        // The refusal must not write over the damaged file, whose content is still there for a
        // repair.
        EXPECT_EQ(storage.Read("auth.json"), content);

        // Repaired by hand.
        storage.Write("auth.json", healthy);
        // The status changes without a restart: 503 while there are no usable accounts, then 401
        // because the restored file gives strangers no rights.
        EXPECT_TRUE(Eventually([&] { return strangerSets(port) == "401"; }));
        EXPECT_EQ(vantik_Webserver_Stop(server, 10000), 0);
    };
    {
        // Side by side, since a server that cannot load the accounts takes seconds to start.
        std::vector<std::jthread> stations;
        // The threads are joined when the vector goes at the end of this block, while the `cases`
        // and `log` they refer to still exist.
        for (size_t index = 0; index < std::size(cases); ++index) stations.emplace_back(startWith, index);
    }
}

}  // namespace
}  // namespace vantik
