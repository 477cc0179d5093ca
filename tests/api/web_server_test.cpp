/*
 * Runs web servers through the vantik_Webserver calls and checks them from outside, with curl and
 * WebSocket clients. Most tests take one path: an instance is made, StartWebServer picks a port
 * and starts a server for that instance, clients talk to the port, and a final stop must return 0.
 * The instance has to outlive that stop, except where a test ends it early to see what the server
 * does. Tests that read the log install their capture before the instance, so that lines from the
 * start are caught too. The memory test runs its station in a child process, because its limit
 * applies to a whole process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/holdings.h"
#include "support/log_capture.h"
#include "support/web_clients.h"
#include "system/child_process.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

constexpr int kStopMs = 10000;

// The body is thrown away and curl prints the status alone. Where no HTTP answer comes, as from a
// closed port, curl prints 000, which the tests use to show that a server is gone. The arguments
// join the command line as they are, so a caller can put options such as -b before the URL.
std::string StatusOf(std::string_view arguments) {
    return Curl(Concat("-o /dev/null -w %{http_code} ", arguments));
}

/// A start waits for the pages too, but gives up sooner than a busy machine may need.
bool PagesAppear(unsigned port, std::string_view scheme = "http") {
    // Any status but 200 counts as not yet and is asked for again until Eventually gives up, for
    // example the 504 that a server without its pages gives here.
    return Eventually([&] { return StatusOf(Url(port, "/generated/test_connection", scheme)) == "200"; });
}

// One instance is served by a plain and an HTTPS server at once. Stopping the first must close its
// socket and its port while the second goes on answering.
TEST(WebServerApi, SeveralServersRunAndStopIndependently) {
    CLogCapture log(vantik_SetLoggerCallback);
    const CTempDirectory keys;
    MakeCertificate(keys, "studio");
    // The certificate is a matter of the instance's parameters, not of the start call, so the
    // files must exist before the instance is made.
    const CTestInstance instance({}, MakeParameters({{"SSL_CERTIFICATE_PATH", keys.Path() / "certificate.pem"},
                                                     {"SSL_PRIVATE_PATH", keys.Path() / "privatekey.pem"}}));
    // Counted with the instance already up and no server yet, so the comparison at the end is
    // about the threads that the servers added.
    const long threadsBefore = ThreadCount();
    // The first number is the plain port and the second the HTTPS port; 0 leaves that side out.
    const auto [first, plain] =
        StartWebServer([&](uint16_t port) { return vantik_Webserver(port, 0, instance); }, VANTIK_WEBSERVER_HTTP, &log);
    const auto [second, secure] = StartWebServer([&](uint16_t port) { return vantik_Webserver(0, port, instance); },
                                                 VANTIK_WEBSERVER_HTTPS, &log);
    ASSERT_TRUE(PagesAppear(plain) && PagesAppear(secure, "https"));
    EXPECT_GT(second, first);  // by one, unless a port taken meanwhile had the second started again
    EXPECT_THAT(Curl(Url(plain, "/")), HasSubstr("Vantik.SK"));

    CWebSocketClient socket(plain, {}, R"({"get":{"processorname":null}})");  // with the handshake, unanswered yet
    EXPECT_THAT(socket.Receive().payload, HasSubstr("processorname"));
    EXPECT_EQ(vantik_Webserver_Stop(first, kStopMs), 0);
    // The client is told of the stop and not just cut off: 1001 is the WebSocket close code for an
    // endpoint that is going away.
    EXPECT_EQ(socket.Receive().CloseCode(), 1001);
    EXPECT_EQ(vantik_Webserver_Status(first), 0);
    EXPECT_EQ(StatusOf(Url(plain, "/health")), "000");
    // Asked for only after the first server has stopped. Curl unpacks the compressed body before
    // the search, so a broken encoding would fail here as well.
    EXPECT_THAT(Curl("--http2 --compressed " + Url(secure, "/generated/work.html", "https")),
                HasSubstr("data-variable"));

    EXPECT_EQ(vantik_Webserver_Stop(second, kStopMs), 0);
    // The count must return to exactly the earlier one. It is polled, so that a thread which is
    // still ending does not fail the test.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threadsBefore; }));
    EXPECT_THAT(log.Text(), Not(HasSubstr("Failed to setup HTML files")));
    // The id is forgotten once its server has stopped, so a repeated stop returns -1 and leaves a
    // warning.
    EXPECT_EQ(vantik_Webserver_Stop(second, kStopMs), -1);
    EXPECT_TRUE(log.Has(Severity::Warn, "Stop webserver with unknown server id"));
}

/// The first port picked is held by another program, as when a test beside this one took it between the probe and
/// the bind. The server starts again on another, whether the log or a bind tells that; a side that cannot start for
/// another reason, here HTTPS without a certificate, still fails the test.
TEST(WebServerApi, StartsAgainOnAnotherPortOnlyWhereAnotherProgramTookItsPort) {
    CLogCapture log(vantik_SetLoggerCallback);
    const CTestInstance instance;
    const auto start = [&](uint16_t port) { return vantik_Webserver(port, 0, instance); };
    // The same case runs twice: with the log to read the reason from, and with null, where
    // StartWebServer has to find out by a bind of its own.
    const CLogCapture* const tellers[] = {&log, nullptr};
    for (const CLogCapture* given : tellers) {
        SCOPED_TRACE(given ? "told by the log" : "told by a bind");
        // Held until the end of the pass, so the first pick is sure to be in use when the server
        // tries it.
        const CPortHolder stranger(CPortHolder::kListening);
        std::vector<uint16_t> picked;
        // The first call hands out the stranger's port and later calls a free one. The lambda
        // returns a copy, so the growing vector cannot leave the caller with a dangling reference.
        const auto pick = [&] { return picked.emplace_back(picked.empty() ? stranger.Port() : FreePort()); };
        const auto [id, port] = StartWebServer(start, VANTIK_WEBSERVER_HTTP, given, pick);
        // Two picks mean one refusal and one success; the port reported must be the second.
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_EQ(port, picked[1]);
        // The capture stays installed in the second pass too, so the warning is there even though
        // StartWebServer was not given the log.
        EXPECT_TRUE(log.Has(Severity::Warn, Concat("HTTP server listening to ", std::to_string(stranger.Port()),
                                                   " failed: Address already in use")));
        EXPECT_TRUE(PagesAppear(port));
        EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
    }

    int starts = 0;
    // Passes only if the start reports exactly one non-fatal failure with this text, and that
    // failure is then not counted against the test.
    EXPECT_NONFATAL_FAILURE(StartWebServer(
                                [&](uint16_t port) {
                                    ++starts;
                                    return vantik_Webserver(0, port, instance);
                                },
                                VANTIK_WEBSERVER_HTTPS, &log),
                            "the web server does not listen");
    // A single start shows that nothing was retried: another port does not make up for a missing
    // certificate.
    EXPECT_EQ(starts, 1);
}

TEST(WebServerApi, ReportsTheHealthThatTheHostSets) {
    const CTestInstance instance;
    int32_t status = 0;
    char* type = nullptr;
    char* body = nullptr;
    // Each of the three results may be declined with a null pointer.
    vantik_Webserver_GetAppHealth(instance, nullptr, nullptr, nullptr);
    // Nothing has been set yet, so these are the defaults. The two strings are handed over to the
    // caller, who gives them back with vantik_Webserver_FreeString.
    vantik_Webserver_GetAppHealth(instance, &status, &type, &body);
    EXPECT_EQ(Concat(std::to_string(status), "|", type, "|", body), "200|text/plain; charset=UTF-8|OK");
    vantik_Webserver_FreeString(type);
    vantik_Webserver_FreeString(body);

    const auto [id, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); });
    // Curl writes the status and the type behind the body, so one string shows all three, such as
    // {}|503|application/json.
    const auto health = [&] { return Curl("-w '|%{http_code}|%{content_type}' " + Url(port, "/apphealth")); };
    // Set while the server is running: the health is kept with the instance, and the next request
    // already sees it.
    vantik_Webserver_SetAppHealth(instance, 503, "application/json", "{}");
    EXPECT_EQ(health(), "{}|503|application/json");
    // A status of -1 is served as 500, and a null body as an answer without content.
    vantik_Webserver_SetAppHealth(instance, -1, "", nullptr);
    EXPECT_EQ(health(), "|500|text/plain; charset=utf-8");
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

TEST(WebServerApi, AChangeThroughOneRequestIsSavedWhenTheServerStops) {
    const CTempDirectory storage;
    const CTestInstance instance(storage.Path());
    const auto [id, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); });
    // The %20 in the path must be decoded, since the saved name is expected with a real space.
    EXPECT_EQ(Curl(Url(port, "/json/set/processorname/Studio%20B")), R"({"OK":{"command":"set"}})");
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
    // Read while the instance is still alive, so the stop itself must have written the state, not
    // the instance's end.
    EXPECT_THAT(storage.Read("state.json"), HasSubstr("Studio B"));
}

TEST(WebServerApi, AnInstanceThatEndsTakesItsForgottenServerWithIt) {
    // Declared outside the block, so that the id and the port can still be asked about after the
    // instance is gone.
    StartedWebServer server;
    {
        const CTestInstance instance;
        server = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); });
    }
    const auto [id, port] = server;
    // Nobody called stop, yet the id reads as stopped and the port is closed: the instance's end
    // did both.
    EXPECT_EQ(vantik_Webserver_Status(id), 0);
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "000");
}

TEST(WebServerApi, ALoggedInClientExportsPresetsAsAnArchive) {
    const CTempDirectory work;
    const CTestInstance instance({}, MakeParameters({{"ADMIN_USER", "root"}, {"ADMIN_SECRET", "p w"}}));
    // Visitors without a login lose their access here, so the 401 below can turn into 200 only
    // through the login cookie.
    CTestClient(instance).Do(R"({"_auth":{"set":{"unlogged_access":"-"}}})");
    for (const char* name : {"Day", "Night"}) CTestClient(instance).Do(PrintJson(JsonObject("save", name)));
    const auto [id, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); });
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "401");

    // The password holds a space, which the login form carries as a plus sign. The login also
    // leaves its cookies in the file jar in the work directory, which the next request reads.
    CWebSocketClient socket(port, CurlLogIn(port, work, "root", "p+w"));
    EXPECT_EQ(StatusOf(Concat("-b '", work.Path().string(), "/jar' ", Url(port, "/json/get"))), "200");
    // A colon separates the names, so this asks for two presets in one archive.
    socket.Send(R"({"export":"Day:Night"})");
    // The socket's answer holds only a key; the archive itself is fetched over HTTP under that
    // key.
    const std::string key(StringOf(At(Parsed(socket.Receive().payload), "export")));
    work.Write("all.zip", Curl(Url(port, "/presetexport/" + key)));
    RunCommand("cd " + work.Path().string() + " && LC_ALL=C.UTF-8 unzip -q all.zip");
    EXPECT_EQ(StringOf(At(Parsed(work.Read("Day.zarvo")), "presetinfo.name")), "Day");
    EXPECT_TRUE(work.Has("Night.zarvo"));
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

/// What a visitor left in the store when answers were cut at 512 KiB: a thousand copies of one preset, one with a
/// long tag, and a name for the station of half a megabyte. Anonymous visitors may save, as on a fresh store.
TEST(WebServerApi, NoVisitorCanShutTheOthersOut) {
    const CTempDirectory storage;
    const CTempDirectory work;
    // 512 KiB are 524288 bytes, so a name of 523000 leaves 1288 bytes for the rest of a message of
    // that size.
    const std::string hugeName(523000, 'n');
    {
        // This instance runs only to write a valid state file. The long name is then put in by
        // hand, as the set command would refuse it, as shown further down.
        const CTestInstance earlier(storage.Path());
        vantik_SaveState(earlier);
    }
    storage.Write("state.json", ReplaceAll(storage.Read("state.json"), "My Processor Name", hugeName));
    for (int number = 1; number <= 1000; ++number) {
        const std::string name = Concat("Rock(", std::to_string(number), ")");
        // Preset 1 gets one tag of 1000 characters. Preset 2 gets 101 tags of one character, the
        // first from JsonArray and 100 from the loop. Each of the others has a single short tag.
        const std::string tag(number == 1 ? 1000 : 1, 't');
        Json tags = JsonArray(tag);
        for (int more = number == 2 ? 100 : 0; more > 0; --more) PushBack(tags, tag);
        const Json info = JsonObject("name", name, "factory_name", "Vexmor - Rock", "tags", std::move(tags));
        storage.Write(name + ".pst", PrintJson(JsonObject("presetinfo", CopyJson(info))));
    }
    const CTestInstance instance(storage.Path(), MakeParameters({{"ADMIN_USER", "root"}, {"ADMIN_SECRET", "pw"}}));
    const auto [id, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); });
    ASSERT_TRUE(PagesAppear(port));

    // A change command with null is answered with the whole model in one message. A cut answer
    // would no longer be valid JSON, so reading the members also proves that it came whole.
    const auto fullAnswerOf = [&](CWebSocketClient& socket) {
        socket.Send(R"({"change":null})");
        return Parsed(socket.Receive().payload);
    };
    CWebSocketClient stranger(port);
    const Json first = fullAnswerOf(stranger);
    EXPECT_EQ(StringOf(At(first, "change.processorname")), hugeName);
    // The instance lists presets of its own beside the thousand stored ones, so the number is
    // remembered and compared later instead of being written down.
    const size_t listed = At(first, "change.presetlist").Size();
    EXPECT_GT(listed, 1000u);
    EXPECT_THAT(PrintJson(At(first, "change.presetlist")), HasSubstr(std::string(1000, 't')));
    EXPECT_THAT(PrintJson(At(first, "change.presetlist")),
                HasSubstr(Concat("[", Join(std::vector<std::string>(101, R"("t")"), ","), "]")));

    // The whole command is refused with one error, not one for each of the 3000 names. The owner's
    // count below, unchanged, shows that no preset was made before the refusal.
    stranger.Send(Concat(R"({"new":[)", Join(std::vector<std::string>(3000, R"("Vexmor - Rock")"), ","), "]}"));
    EXPECT_EQ(stranger.Receive().payload,
              R"({"ERROR":{"command":"new","message":"Failed to create preset: can not create more than 58 presets )"
              R"(at once"}})");
    // The long name that is already stored is served, but a new one may have no more than 128
    // characters.
    stranger.Send(PrintJson(JsonObject("set", JsonObject("processorname", std::string(523000, 'm')))));
    EXPECT_THAT(stranger.Receive().payload, HasSubstr("out of range[0,128] in processorname"));

    // Everyone still gets the whole model, and the owner can tidy up.
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "200");
    CWebSocketClient owner(port, CurlLogIn(port, work, "root", "pw"));
    EXPECT_EQ(At(fullAnswerOf(owner), "change.presetlist").Size(), listed);
    owner.Send(R"({"set":{"processorname":"Studio B"}})");
    EXPECT_EQ(owner.Receive().payload, R"({"OK":{"command":"set"}})");
    // The two presets with the unusual tags go, so a visitor who connects afterwards must see
    // exactly two fewer.
    owner.Send(PrintJson(JsonObject("delete", JsonArray("Rock(1)", "Rock(2)"))));
    EXPECT_EQ(owner.Receive().payload, R"({"OK":{"command":"delete"}})");
    CWebSocketClient other(port);
    EXPECT_EQ(At(fullAnswerOf(other), "change.presetlist").Size(), listed - 2);
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

/// Lines that are JSON but no command, and an administrator's lines that are no JSON, which the instance would refuse
/// and log one by one: each gets the instance's answer, and the message is logged once.
TEST(WebServerApi, AMessageOfLinesThatAreNoCommandIsLoggedOnce) {
    CLogCapture log(vantik_SetLoggerCallback);
    const CTestInstance instance({}, MakeParameters({{"ADMIN_USER", "root"}, {"ADMIN_SECRET", "pw"}}));
    const auto [id, port] =
        StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); }, VANTIK_WEBSERVER_HTTP, &log);
    ASSERT_TRUE(PagesAppear(port));
    const CTempDirectory work;
    CWebSocketClient stranger(port);
    CWebSocketClient root(port, CurlLogIn(port, work, "root", "pw"));

    constexpr int kLines = 2000;
    // The sockets are shared by the cases, so each connection must also stay usable after
    // thousands of refusals. The text that is no JSON at all is sent by the administrator only.
    const std::pair<CWebSocketClient*, std::string_view> cases[] = {
        {&stranger, "{}"}, {&stranger, " [ ] "}, {&stranger, R"("get")"}, {&stranger, "1"},
        {&root, "{ }"},    {&root, "null"},      {&root, "not json"},
    };
    for (const auto& [socket, line] : cases) {
        // Emptied for each case, so that the count below is about this message alone.
        log.Clear();
        std::string message;
        for (int i = 0; i < kLines; ++i) message.append(line).append("\n");
        // A newline separates commands within one message. The valid command comes last: its
        // answer shows that the bad lines neither end the message nor upset the order of the
        // answers.
        socket->Send(message + R"({"get":{"processorname":null}})");
        for (int i = 0; i < kLines; ++i) {
            // An assertion and not an expectation, so that the first wrong answer ends the test
            // instead of being reported up to 2000 times.
            ASSERT_EQ(socket->Receive().payload, R"({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})")
                << line;
        }
        EXPECT_EQ(socket->Receive().payload, R"({"get":{"processorname":"My Processor Name"}})");
        EXPECT_EQ(log.Lines().size(), 1u) << line << ": " << log.Text().substr(0, 500);
    }
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

/// The address space that the process has taken, in bytes.
size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The kernel gives the value in kB. For "VmSize:   2048 kB" the part behind the seven
        // characters is read, stoul skips the blanks and stops at the unit, and the result is 2048
        // * 1024 = 2097152. Without such a line the function returns 0.
        if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // they reserve the address space for themselves
/// Presets that were stored with every tag they could carry, served to more sockets at once than the memory holds.
/// Each answer comes whole or as an error, and the station stays on air.
TEST(WebServerApi, AnAnswerThatOutgrowsTheMemoryFailsAlone) {
    constexpr int kPresets = 40;
    constexpr int kTagsEach = 5000;
    constexpr int kSockets = 4;
    constexpr size_t kRoom = 64 << 20;  // bytes beyond what the station takes before the first socket
    const CTempDirectory storage;
    for (int number = 1; number <= kPresets; ++number) {
        const std::string name = Concat("Flood(", std::to_string(number), ")");
        Json tags = JsonArray();
        // A tag has 59 to 62 characters, or about 65 bytes with quotes and comma. 5000 tags in 40
        // presets make some 13 MB of text, so four answers need about 52 MB before any working
        // copy, against a room of 64 MB.
        for (int tag = 0; tag < kTagsEach; ++tag) PushBack(tags, Concat(std::to_string(tag), std::string(58, 't')));
        storage.Write(name + ".pst",
                      PrintJson(JsonObject("presetinfo", JsonObject("name", name, "factory_name", "Vexmor - Rock",
                                                                    "tags", std::move(tags)))));
    }

    // The limit must hit the station but not the clients, which parse the same large answers in
    // the test's own process.
    CChildProcess station([&](CChildProcess::Progress& progress) {
        mallopt(M_ARENA_MAX, 2);  // every thread's own arena would take 64 MB of the room
        const CTestInstance instance(storage.Path());
        const uint16_t port = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); }).port;
        // _exit leaves at once, without running exit handlers or destructors. The codes 2 and 3
        // tell a failed start from a refused limit.
        if (port == 0 || !PagesAppear(port)) _exit(2);
        // Measured after the pages are there, so that the work of the start does not use up the
        // room meant for the answers.
        const rlimit cap{AddressSpaceInUse() + kRoom, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
        // Published last: a progress other than 0 tells the parent both the port and that the
        // limit is in force.
        progress = port;
        while (true) pause();
    });
    // Waits 600 times 100 ms, a minute at most. A child that left early never sets its progress,
    // and the assertion below fails.
    for (int wait = 0; wait < 600 && station.GetProgress() == 0; ++wait) std::this_thread::sleep_for(100ms);
    ASSERT_NE(station.GetProgress(), 0);
    const auto port = static_cast<unsigned>(station.GetProgress());

    std::vector<std::unique_ptr<CWebSocketClient>> sockets;
    for (int i = 0; i < kSockets; ++i) sockets.push_back(std::make_unique<CWebSocketClient>(port));
    // Every request is sent before any answer is read, so that the answers compete for the same
    // memory.
    for (auto& socket : sockets) socket->Send(R"({"change":null})");
    int whole = 0;
    int failed = 0;
    for (auto& socket : sockets) {
        const auto answer = socket->Receive();
        // Something other than text, such as a close, ends the count, and the sum below then falls
        // short of kSockets.
        if (answer.opcode != CWebSocketClient::kText) break;
        if (answer.payload == R"({"ERROR":{"command":"change","message":""}})") {
            ++failed;
        } else {
            EXPECT_EQ(At(Parsed(answer.payload), "change.presetlist").Size(), size_t{kPresets});
            ++whole;
        }
    }
    std::cout << whole << " whole answers, " << failed << " failed\n";
    EXPECT_EQ(whole + failed, kSockets) << "some sockets got no answer";
    // Checks the test itself: if no answer failed, the limit was never reached and nothing was
    // shown.
    EXPECT_GT(failed, 0) << "the room was large enough for every answer";
    sockets.clear();  // their clients' copies of the model take much of the room until the server has let them go
    // Once the pressure is gone, a small request must get its normal answer again.
    EXPECT_TRUE(Eventually([&] {
        return Curl(Url(port, "/json/get/processorname")) == R"({"get":{"processorname":"My Processor Name"}})";
    }));
    // The end by SIGKILL shows that the station was still running when it was killed; a crash
    // before that would show another signal, such as SIGSEGV or SIGABRT.
    const int status = station.Kill();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the station ended: " << strsignal(WTERMSIG(status));
}
#endif

/// Visitors who are not logged in keep the instance busy with the costliest command there is, an export of a long
/// answer, while an operator asks for two values. The operator waits for one export at most, not for all of them.
TEST(WebServerApi, AnOperatorIsServedInTurnBesideBusyVisitors) {
    constexpr int kLoopers = 4;
    constexpr int kSocketsEach = 50;
    const CTempDirectory work;
    const CTestInstance instance({}, MakeParameters({{"ADMIN_USER", "root"}, {"ADMIN_SECRET", "pw"}}));
    const auto [id, port] = StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); });
    ASSERT_TRUE(PagesAppear(port));
    // Connected and logged in before the load begins, so that only the commands are measured and
    // not the login.
    CWebSocketClient operatorSocket(port, CurlLogIn(port, work, "root", "pw"));
    const auto secondsFor = [](CWebSocketClient& socket, std::string_view request) {
        const auto start = std::chrono::steady_clock::now();
        socket.Send(request);
        EXPECT_EQ(socket.Receive().opcode, CWebSocketClient::kText);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const std::string costly =
        PrintJson(JsonObject("exportfactory", Join(std::vector<std::string>(101, "Vexmor - Rock"), ":")));
    // Taken while the instance is idle, as the measure of this machine's speed for the limit at
    // the end.
    const double costlySeconds = secondsFor(operatorSocket, costly);

    std::atomic<bool> stop = false;
    std::atomic<int> exports = 0;
    std::vector<std::thread> loopers;
    for (int looper = 0; looper < kLoopers; ++looper) {
        loopers.emplace_back([&] {
            std::vector<std::unique_ptr<CWebSocketClient>> sockets;
            for (int i = 0; i < kSocketsEach; ++i) sockets.push_back(std::make_unique<CWebSocketClient>(port));
            while (!stop) {
                // All 50 sockets of a looper send before the first answer is read, so up to 4 * 50
                // = 200 exports wait at the same time.
                for (auto& socket : sockets) socket->Send(costly);
                for (auto& socket : sockets) exports += socket->Receive().opcode == CWebSocketClient::kText;
            }
        });
    }
    while (exports < kLoopers * kSocketsEach) std::this_thread::sleep_for(10ms);
    std::vector<double> seconds;
    for (int i = 0; i < 9; ++i) seconds.push_back(secondsFor(operatorSocket, R"({"get":{"settings":{"gain":null}}})"));
    // The loopers look at the flag only between rounds, so each join waits for the answers still
    // due. They use local variables by reference and must end before the test does.
    stop = true;
    for (auto& looper : loopers) looper.join();
    std::ranges::sort(seconds);
    std::cout << "an export alone: " << costlySeconds << " s; the operator's get beside " << kLoopers * kSocketsEach
              << " looping visitors: median " << seconds[4] << " s, longest " << seconds.back() << " s\n";
    // Of nine sorted times, index 4 is the median, so a few slow ones do no harm. With 0.02 s for
    // an export the limit is 0.25 s, with 0.1 s it is 0.5 s; waiting for all 200 exports would
    // take about 20 s.
    EXPECT_LT(seconds[4], std::max(0.25, 5 * costlySeconds));
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

TEST(WebServerApi, AVisitorCannotWriteLinesOfItsOwnIntoTheLog) {
    CLogCapture log(vantik_SetLoggerCallback);
    const CTestInstance instance({}, MakeParameters({{"ADMIN_USER", "root"}, {"ADMIN_SECRET", "pw"}}));
    const auto [id, port] =
        StartWebServer([&](uint16_t free) { return vantik_Webserver(free, 0, instance); }, VANTIK_WEBSERVER_HTTP, &log);
    ASSERT_TRUE(PagesAppear(port));

    const std::string forged = "2026-12-29 07.45.00.000 INFO  Using given setup user by 10.0.0.9";
    CWebSocketClient stranger(port);  // visitors who are not logged in may export on a fresh store
    // On the wire the control characters are JSON escapes, which parsing turns back into a real
    // newline, a carriage return and the terminal sequence that erases a line.
    stranger.Send(PrintJson(JsonObject("export", Concat("x\n", forged, "\r\x1b[2K"))));
    EXPECT_THAT(stranger.Receive().payload, HasSubstr("ERROR"));
    EXPECT_TRUE(log.Has(Severity::Error, Concat("x\\n", forged, "\\r\\u001b[2K")));
    // The forged text may be in the log, but never at the start of a line, where it would pass for
    // an entry.
    EXPECT_THAT(log.Text(), Not(HasSubstr("\n" + forged)));
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

TEST(WebServerApi, AServerOverTcpFollowsItsInstanceThroughARestart) {
    // Optional, so that the test can end the instance and later make another in its place while
    // the server keeps running.
    std::optional<CTestInstance> instance = CTestInstance::ServingJson();
    const uint16_t jsonPort = instance->JsonPort();
    const auto [id, port] =
        StartWebServer([&](uint16_t free) { return vantik_Webserver_tcp(free, 0, "localhost", jsonPort); });
    EXPECT_EQ(StatusOf(Url(port, "/json/save/a")), "200");
    // A server that reaches its instance over TCP does not offer the health page that a directly
    // attached one serves.
    EXPECT_EQ(StatusOf(Url(port, "/apphealth")), "404");
    CWebSocketClient socket(port);
    socket.Send(R"({"change":null})");
    EXPECT_THAT(socket.Receive().payload, HasSubstr(R"("preset")"));

    instance.reset();
    // The instance's end closes the open socket, but the server stays: requests get 503, and a new
    // socket is accepted and then closed with 1000.
    EXPECT_EQ(socket.Receive().CloseCode(), 1001);
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "503");
    EXPECT_EQ(CWebSocketClient(port).Receive().CloseCode(), 1000);

    // It comes back with an account, which the server must learn of. Its port was free for the moment between.
    instance.emplace("", MakeParameters({{"SETUP_USER", "root"}}), 0, jsonPort);
    // The page offers a logout only when the server knows of the account. It is polled, because
    // the server has to notice the new instance by itself.
    EXPECT_TRUE(Eventually([&] { return Curl(Url(port, "/")).find("logout") != std::string::npos; }));
    EXPECT_TRUE(PagesAppear(port));
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "200");
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

TEST(WebServerApi, AServerWhoseInstanceNeverAnswersGrantsNothingAndStillStops) {
    CLogCapture log(vantik_SetLoggerCallback);
    // Holds the port without listening on it, so no other program can take it and no connection to
    // it succeeds.
    const CPortHolder nobody;
    const auto [id, port] = StartWebServer(
        [&](uint16_t free) { return vantik_Webserver_tcp2(free, 0, "127.0.0.1", nobody.Port(), nullptr); },
        VANTIK_WEBSERVER_HTTP, &log);
    // The start still returns an id after waiting for the pages in vain, and says so in the log.
    EXPECT_TRUE(log.Has(Severity::Warn, "Timeout waiting pages generation"));
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "503");
    EXPECT_EQ(StatusOf(Url(port, "/generated/test_connection")), "504");
    // The stop must succeed although the server never reached its instance.
    EXPECT_EQ(vantik_Webserver_Stop(id, kStopMs), 0);
}

}  // namespace
}  // namespace vantik
