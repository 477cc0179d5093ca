/*
 * Checks when the host calls a plug-in's entries, from loading the library to process exit, and
 * what it does when one of them fails. Entries of the table are spied on or replaced before an
 * instance is created. Creating a CTestInstance runs the starting calls and destroying it the
 * ending ones, so inner scopes in the tests decide which calls have been recorded by the time they
 * are compared.
 */
#include <array>
#include <cstdio>
#include <cstring>

#include "plugins/test_plugin.h"

namespace vantik {
namespace {

using testing::ElementsAre;
using PluginLifeCycle = PluginTest;

TEST_F(PluginLifeCycle, TheEntriesAreCalledInOrder) {
    SPY_ON(plugin, StaticInit);
    SPY_ON(plugin, CanHost);
    SPY_ON(plugin, NewParameters);
    SPY_ON(plugin, InitProcess3);
    SPY_ON(plugin, LoadState);
    SPY_ON(plugin, StartUpdateThread);
    SPY_ON(plugin, IsReadyToStart);
    SPY_ON(plugin, TerminateProcess);
    SPY_ON(plugin, SaveState);
    SPY_ON(plugin, StopUpdateThread);
    SPY_ON(plugin, FreeParameters);
    SPY_ON(plugin, ExitProcess);
    {
        const CTestInstance instance("", WithPlugins(plugin.Path()));
        // InitProcess3 is preferred although the table has InitProcess2 as well.
        EXPECT_THAT(calls.Take(), ElementsAre("StaticInit", "CanHost", "NewParameters", "InitProcess3", "LoadState",
                                              "StartUpdateThread", "IsReadyToStart"));
    }
    EXPECT_THAT(calls.Take(),
                ElementsAre("TerminateProcess", "SaveState", "StopUpdateThread", "FreeParameters", "ExitProcess"));
}

TEST_F(PluginLifeCycle, StateSurvivesARestartAndAFailedSaveIsReported) {
    const CTestPlugin failing;
    failing->SaveState = [](void*) { return false; };
    // The failing plug-in stands first, so the test also shows that its failure does not keep the
    // next one from being saved.
    const auto parameters = WithPlugins(failing.As("bad") + plugin.As("g"));
    {
        const CTestInstance instance(storage.Path(), parameters);
        CTestClient(instance).Do(SetGain("g", 30));
        EXPECT_EQ(vantik_SaveState(instance), -1);
        EXPECT_EQ(storage.Read("g/gain.txt"), "30\n");
        // Not saved explicitly: the 40 reaches the file when the instance ends, and the restarted
        // one reads it back.
        CTestClient(instance).Do(SetGain("g", 40));
    }
    const CTestInstance restarted(storage.Path(), parameters);
    EXPECT_EQ(CTestClient(restarted).Get("g.preset.amp.gain"), "40");
}

TEST_F(PluginLifeCycle, TerminationReachesAllAndGivesTheFirstFailure) {
    plugin->TerminateProcess = [](void*) {
        static int turn = 0;
        calls.Add("TerminateProcess");
        // The three plug-ins return 1, -2 and -5. A positive result is no failure, so -2 is the
        // first one and must win over -5. The remainder starts the row anew in a repeated run.
        return std::array{1, -2, -5}[turn++ % 3];
    };
    {
        const CTestInstance instance("", WithPlugins(plugin.As("a") + plugin.As("b") + plugin.As("c")));
        EXPECT_EQ(vantik_TerminateProcess(instance), -2);
        EXPECT_EQ(calls.Take().size(), 3u);
        // A terminated process still answers requests.
        EXPECT_EQ(CTestClient(instance).Get("c.preset.amp.gain"), "100");
    }
    // After an explicit termination the end of the instance must not terminate the plug-ins again.
    EXPECT_THAT(calls.Take(), ElementsAre());
}

TEST_F(PluginLifeCycle, APluginThatIsNotReadyKeepsTheUpdateThreadFromStarting) {
    // A missing entry has to count as not ready, just like one that returns 0.
    for (int (*const isReady)(void*) : {+[](void*) { return 0; }, static_cast<int (*)(void*)>(nullptr)}) {
        const CTestPlugin unready;
        unready->IsReadyToStart = isReady;
        SPY_ON(unready, StopUpdateThread);
        vantik_Process* process = vantik_InitProcess2("", WithPlugins(unready.Path()).get());
        // Drops what loading has logged, so that the check below sees only the start.
        log.Clear();

        vantik_StartUpdateThread(process, 0);
        EXPECT_TRUE(log.Has(Severity::Fatal, "Processing can not start"));
        EXPECT_EQ(vantik_WaitUpdateThreadReady(process, 0), -1);
        // The plug-in's StartUpdateThread has already run, so it must get its StopUpdateThread
        // even though processing never begins.
        EXPECT_THAT(calls.Take(), ElementsAre("StopUpdateThread"));
        vantik_ExitProcess(process);
    }
}

TEST_F(PluginLifeCycle, AClientIsDeletedInThePluginOnlyWhileThatLives) {
    SPY_ON(plugin, DeleteClient);
    std::optional<CTestInstance> instance(std::in_place, "", WithPlugins(plugin.As("g")));
    // This request concerns the host alone and creates no client in the plug-in; hence one
    // DeleteClient is expected for two test clients.
    CTestClient(*instance).Get("settings");
    CTestClient(*instance).Get("g");
    EXPECT_THAT(calls.Take(), ElementsAre("DeleteClient"));

    // A host that forgets the order; the plug-in's client here is one that needs no freeing.
    plugin->NewClient = [](void* process) { return process; };
    // Allocated with strdup because the host passes each answer to FreeJsonAnswer, which calls
    // free.
    plugin->ProcessJson = [](auto...) -> const char* { return strdup(R"({"get":1})"); };
    {
        const CTestClient late(*instance);
        EXPECT_EQ(late.Get("g"), "1");
        // Ends the instance while late still exists. Its later destruction must not call into a
        // process that is gone.
        instance.reset();
    }
    EXPECT_THAT(calls.Take(), ElementsAre());
}

TEST_F(PluginLifeCycle, TheLibraryIsShutDownAtExitWhileItsStaticObjectsLive) {
    // Handlers registered with atexit run in reverse order. This one therefore stands for static
    // objects built during StaticInit, and StaticExit has to run before it.
    plugin->StaticInit = [] { return std::atexit([] { std::fputs(", statics destroyed", stderr); }) == 0; };
    plugin->StaticExit = [] { std::fputs("shut down", stderr); };
    const auto useAndExit = [&] {
        vantik_ExitProcess(vantik_InitProcess2("", WithPlugins(plugin.Path()).get()));
        std::fputs("ended, ", stderr);
        // Unlike a return from the closure, exit runs the registered handlers; the pattern below
        // checks the order of their output.
        std::exit(0);
    };
    EXPECT_EXIT(useAndExit(), testing::ExitedWithCode(0), "^ended, shut down, statics destroyed");
}

}  // namespace
}  // namespace vantik
