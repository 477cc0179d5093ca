/*
 * Exercises the C interface at its edges: parameters, refused creation, null handles, log headers
 * and the life of the update thread. Where a function returns only a bare value such as null or
 * -1, the reason is read from the captured log. Most of the running instances come from
 * CTestInstance, but two of the update thread tests create the instance, run its thread and end it
 * by hand, because the order of those calls is what they check.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include "api/test_instance.h"
#include "support/log_capture.h"
#include "support/tcp_client.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

using testing::HasSubstr;

TEST(Parameters, HaveDefaultsAndIgnoreNulls) {
    const auto parameters = MakeParameters({{"SETUP_USER", "first"}, {"SETUP_USER", "second"}});
    const auto get = [&](const char* key) {
        // The returned text belongs to the caller, so it is copied and then given back. The null
        // key yields a null pointer, which is passed to the free function as well.
        char* value = vantik_GetParameter(parameters.get(), key);
        std::string copy = value ? value : "(null)";
        vantik_FreeParameterValue(value);
        return copy;
    };
    // Neither call has an effect: a null value does not erase "second", and null parameters are
    // ignored.
    vantik_SetParameter(parameters.get(), "SETUP_USER", nullptr);
    vantik_SetParameter(nullptr, "SETUP_USER", "third");
    EXPECT_EQ(get("SETUP_USER"), "second");
    EXPECT_EQ(get("SSL_PRIVATE_PATH"), "privatekey.pem");
    // Keys are case-sensitive. An unknown key gives an empty text, while a null key gives null.
    EXPECT_EQ(get("setup_user"), "");
    EXPECT_EQ(get(nullptr), "(null)");
}

TEST(Instance, CreationRefusesWithItsReason) {
    const CLogCapture log(vantik_SetLoggerCallback);
    // Takes the last line of the log, so the reason must be the final thing that a refused
    // creation logs.
    const auto refusal = [&](const char* path, vantik_Parameters* parameters, uint32_t frames) {
        EXPECT_EQ(vantik_InitProcess3(path, parameters, frames), nullptr);
        return log.Lines().back().text;
    };
    EXPECT_EQ(refusal("", nullptr, 64), "vantik_InitProcess called without parameters");
    // The temporary parameters live until the end of the full expression, and so through the
    // creation call.
    EXPECT_EQ(refusal("", MakeParameters({{"FILE_MODE", "12s"}}).get(), 64), "FILE_MODE needs a number of seconds");
    EXPECT_EQ(refusal("", MakeParameters({{"FILE_MODE", "-5"}}).get(), 64),
              "FILE_MODE needs a positive number of seconds");
    EXPECT_EQ(refusal("", MakeParameters().get(), 96),
              "Can not create the process instance with 96 frames per chunk (allowed:#IO_AUDIOFRAME_COUNT_LIST)");
    EXPECT_EQ(refusal("/no/such/directory", MakeParameters({{"LOG_HEADER", "[a] "}}).get(), 64),
              "[a] Error accessing the save path directory, aborting");
}

TEST(Instance, ANullHandleGivesTheFailureValue) {
    const CLogCapture log(vantik_SetLoggerCallback);
    EXPECT_EQ(vantik_GetEstimatedDelay(nullptr), 0u);
    EXPECT_EQ(vantik_GetProcessChunkFrames(nullptr), 0u);
    EXPECT_EQ(vantik_GetBufferIn(nullptr), nullptr);
    // The result equals the count of 5 that was passed in, not 0 or -1.
    EXPECT_EQ(vantik_AddAudio(nullptr, "", 5, VANTIK_FORMAT_S16_LE), 5u);
    EXPECT_EQ(vantik_TerminateProcess(nullptr), -1);
    EXPECT_EQ(vantik_SaveState(nullptr), 1);
    EXPECT_EQ(vantik_NewClient(nullptr), nullptr);
    vantik_ProcessAudio(nullptr, nullptr, nullptr);
    vantik_StartUpdateThread(nullptr, 0);
    vantik_ExitProcess(nullptr);
    // Seven calls with a checked result and three without one make ten lines, one for each call.
    EXPECT_EQ(log.Lines().size(), 10u);
    EXPECT_THAT(log.Text(), HasSubstr("vantik_GetEstimatedDelay without valid instance\n"));

    EXPECT_EQ(vantik_WaitUpdateThreadReady(nullptr, 0), -1);
    vantik_PresetManager_InformChange(nullptr, "a", 1);
    EXPECT_EQ(log.Lines().size(), 10u) << "these two are silent";
    EXPECT_EQ(vantik_ProcessJson(nullptr, "{}", nullptr), nullptr);
}

TEST(Instance, EachLogsUnderItsOwnHeader) {
    const CTestInstance a({}, MakeParameters({{"LOG_HEADER", "[a]"}}));
    const CTestInstance b({}, MakeParameters({{"LOG_HEADER", "[b]"}}));
    // Starts after both instances, since the whole text is compared and their start messages would
    // be in it.
    const CLogCapture log(vantik_SetLoggerCallback);
    vantik_GetAudio(a, nullptr, 1, 1);
    CTestClient(b).Ask("[]");
    // There is no client to lead to an instance here. The expected line carries the header of `a`,
    // although `b` was created later and used last.
    vantik_DeleteClient(nullptr);
    EXPECT_EQ(log.Text(),
              "[a]vantik_GetAudio without valid payload buffer\n"
              "[b] ProcessJson parse error: No error.\n"
              "[a]vantik_DeleteClient without client\n");
}

TEST(InstanceDeathTest, AHostMayExitFromItsLogCallback) {
    // In this style the child starts the test program anew, so it does not inherit locks from
    // threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitOnError = [] {
        alarm(20);  // turns a deadlock into a failure
        vantik_ExitProcess(vantik_InitProcess(nullptr));
        // std::exit runs static destructors while the log call is still on the stack. If logging
        // held a lock that they need, the child would hang until the alarm kills it, and the exit
        // code would not be 7.
        vantik_SetLoggerCallback([](int, const char*) { std::exit(7); });
        vantik_DeleteClient(nullptr);
    };
    EXPECT_EXIT(exitOnError(), testing::ExitedWithCode(7), "");
}

TEST(UpdateThread, RunsOnceAndIsAskedInVainBeforeAndAfter) {
    const CLogCapture log(vantik_SetLoggerCallback);
    vantik_Process* process = vantik_InitProcess(nullptr);
    {
        const CTestClient client(process);
        // An instance answers this way both before its update thread runs and after it has
        // stopped.
        const auto expectDead = [&] {
            EXPECT_EQ(client.Ask(R"({"get":null})"), R"({"ERROR":"Client dead"})");
            EXPECT_EQ(vantik_SaveState(process), -1);
        };
        expectDead();
        vantik_StopUpdateThread(process);
        EXPECT_EQ(vantik_WaitUpdateThreadReady(process, 0), -1);

        std::thread thread(vantik_StartUpdateThread, process, 0);
        EXPECT_EQ(vantik_WaitUpdateThreadReady(process, 10000), 0);
        EXPECT_EQ(vantik_SaveState(process), 0);
        // Runs on the test's own thread and has to return at once. A second update loop would
        // block the test here.
        vantik_StartUpdateThread(process, 0);
        EXPECT_TRUE(log.Has(Severity::Error, "vantik_StartUpdateThread but already created"));

        vantik_StopUpdateThread(process);
        thread.join();
        // Still 0 although the thread has ended, unlike the -1 from before the start: the thread
        // did become ready once.
        EXPECT_EQ(vantik_WaitUpdateThreadReady(process, 0), 0);
        expectDead();
    }
    // The block above has already deleted the client, which must not outlast its instance.
    vantik_ExitProcess(process);
}

TEST(UpdateThread, EndsWhenItsPortIsTakenAndTheStateIsStillSaved) {
    const CPortHolder taken;
    const CTempDirectory storage;
    const CLogCapture log(vantik_SetLoggerCallback);

    vantik_Process* second = vantik_InitProcess(storage.Path().c_str());
    // Called directly and not on a thread, since it returns as soon as the port proves to be
    // taken.
    vantik_StartUpdateThread(second, taken.Port());
    EXPECT_EQ(vantik_WaitUpdateThreadReady(second, 0), -1);
    EXPECT_TRUE(log.Has(Severity::Warn, "vantik_WaitUpdateThreadReady thread has ended"));
    vantik_ExitProcess(second);
    // The update thread is long gone, so this file comes from the exit itself.
    EXPECT_TRUE(storage.Has("state.json"));
}

TEST(UpdateThread, SaversDoNotStallItsStop) {
    for (int round = 0; round < 20; ++round) {
        const CTestInstance instance;
        const auto start = std::chrono::steady_clock::now();
        // Saves without a pause until a save fails, which the stop brings about. The join below
        // relies on that.
        std::thread saver([&] {
            while (vantik_SaveState(instance) == 0) continue;
        });
        vantik_StopUpdateThread(instance);
        saver.join();
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
}

TEST(Instance, FileModeReportsItsSpeed) {
    const CLogCapture log(vantik_SetLoggerCallback);
    // Hexadecimal is accepted here, whereas "12s" is refused at creation. The temporary instance
    // ends with this statement, before the log is read.
    CTestInstance({}, MakeParameters({{"FILE_MODE", "0x10"}})).Process(TwoTones(4800));
    EXPECT_THAT(log.Text(), testing::ContainsRegex(" Processing speed was [0-9]+\\.[0-9] x realtime"));
}

}  // namespace
}  // namespace vantik
