/*
 * Makes the write, the sync or the close of temporary files fail and checks that commands report
 * it, that files and model stay as they were, and that the state reaches the disk once there is
 * room. The life of a CFailingDisk is the time without room, so the end of its scope gives the
 * room back. The last test lets the disk fail before the instance exists and expects sound and a
 * login all the same.
 */
#include <gmock/gmock.h>

#include <map>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/web_clients.h"
#include "system/failing_disk.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;
using Call = CFailingDisk::Call;

// Each is sent to the failing disk first and again, in this order, when there is room. The test
// makes "Mine" and "anna" beforehand, since renaming or removing something absent could fail for
// another reason than the disk.
constexpr const char* kWritingCommands[] = {
    R"({"save":null})",
    R"({"save":"Another"})",
    R"({"save":"Pop"})",
    R"({"rename":{"preset":"Mine","name":"Renamed"}})",
    R"({"new":{"name":"Fresh","factory":"Vexmor - Natural"}})",
    R"({"new":["Vexmor - Natural"]})",
    R"({"import":{"preset":"Imported","content":{"presetinfo":{"factory_name":"Vexmor - Natural"}}}})",
    R"({"_auth":{"add":{"user":"ben","secret":"b"}}})",
    R"({"_auth":{"remove":{"user":"anna"}}})",
    R"({"_auth":{"set":{"unlogged_access":"A"}}})",
};

/// A failed write leaves no temporary file behind either.
std::map<std::string, std::string> FilesIn(const CTempDirectory& storage) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(storage.Path())) {
        const std::string name = entry.path().filename();
        files[name] = storage.Read(name);
    }
    return files;
}

/// What the commands above would change. The list is left to its size, since reading it anew may change its order.
std::string Snapshot(const CTestClient& client) {
    return Concat(client.Ask(R"({"get":{"presetinfo":null,"preset":null,"saved":null,"status":null}})"),
                  client.Ask(R"({"_auth":{"list":null}})"), client.Ask(R"({"_auth":{"get":{"unlogged_access":null}}})"),
                  std::to_string(Parsed(client.Get("presetlist")).Size()));
}

class FullDisk : public testing::TestWithParam<Call> {
protected:
    FullDisk() { vantik_SetLogSeverity(VANTIK_LOG_FATAL); }

    const CTempDirectory storage_;
    const Parameters parameters_ = MakeParameters({{"SETUP_USER", "owner"}});
};

TEST_P(FullDisk, EveryWriteAnswersErrorAndChangesNothingUntilThereIsRoom) {
    const CTestInstance instance(storage_.Path(), parameters_);
    const CTestClient client(instance);
    client.Do(R"({"_auth":{"add":{"user":"anna","secret":"a"}}})");
    client.Do(R"({"save":"Mine"})");
    client.Do(R"({"set":{"preset":{"agc":{"freq":1234}}}})");
    const auto files = FilesIn(storage_);
    const std::string model = Snapshot(client);
    {
        const CFailingDisk disk(GetParam());
        for (const char* command : kWritingCommands) {
            EXPECT_THAT(client.Ask(command), testing::StartsWith(R"({"ERROR")")) << command;
            // Compared after each command, so that a change is blamed on the command that made it.
            // EXPECT_TRUE keeps the two long snapshots out of the message.
            EXPECT_TRUE(Snapshot(client) == model) << command;
        }
        EXPECT_EQ(vantik_SaveState(instance), -1);
        // Names and contents are compared while the disk still fails, so neither a leftover nor a
        // half-replaced file can pass.
        EXPECT_TRUE(FilesIn(storage_) == files);
    }

    EXPECT_EQ(vantik_SaveState(instance), 0);
    // The frequency was set before the disk failed and was refused by the save above. It has to be
    // still in the model to arrive here.
    EXPECT_THAT(storage_.Read("state.json"), testing::HasSubstr("1234"));
    for (const char* command : kWritingCommands) client.Do(command);
}

TEST_P(FullDisk, AnEditOnAirReachesTheDiskOnceThereIsRoomWithoutAnotherChange) {
    const CTestInstance instance(storage_.Path(), parameters_);
    const CTestClient client(instance);
    // The fixture's FATAL would hold back the failures that are counted below.
    vantik_SetLogSeverity(VANTIK_LOG_ERROR);
    const CLogCapture log(vantik_SetLoggerCallback);
    {
        const CFailingDisk disk(GetParam());
        client.Do(R"({"set":{"preset":{"agc":{"freq":1234}}}})");
        EXPECT_EQ(vantik_SaveState(instance), -1);
        EXPECT_EQ(client.Get("status.state_unsaved"), "true");
        std::this_thread::sleep_for(1500ms);  // past the first of the tries that follow
    }
    // No command is sent after the room is back, so the write must come from the instance's own
    // repeated tries.
    EXPECT_TRUE(Eventually([&] { return storage_.Read("state.json").find("1234") != std::string::npos; }));
    EXPECT_EQ(client.Get("status.state_unsaved"), "false");
    const auto lines = log.Lines();
    const auto failures = std::ranges::count_if(
        lines, [](const auto& line) { return line.text.find("Failed to save settings state") != std::string::npos; });
    // The explicit save and at least one later try have failed by now, but a lasting failure may
    // be logged just once.
    EXPECT_EQ(failures, 1) << log.Text();
    EXPECT_FALSE(storage_.Has("state.json.tmp"));
}

// OpenDirectory is left out, because it does not stop files from being written.
INSTANTIATE_TEST_SUITE_P(, FullDisk, testing::Values(Call::Write, Call::Sync, Call::Close));

// Runs once and without a parameter, so it names the failing call itself. GetParam has no value in
// a TEST_F.
TEST_F(FullDisk, AFirstStartStillGoesOnAirAndKeepsItsLogin) {
    // Comes before the instance, so that the first start itself meets the full disk.
    const CFailingDisk disk(Call::Write);
    const CTestInstance instance(storage_.Path(), parameters_);
    EXPECT_GT(std::ranges::max(instance.Process(TwoTones(9600))), 0.01f);

    const uint16_t port = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); }).port;
    EXPECT_TRUE(Eventually([&] { return Curl(Url(port, "/json/get/status")).starts_with(R"({"get")"); }));
    // The account from SETUP_USER could not be stored, and "logout" on the page is taken as the
    // sign that its login is in force.
    EXPECT_THAT(Curl(Url(port, "/")), testing::HasSubstr("logout"));
}

}  // namespace
}  // namespace vantik
