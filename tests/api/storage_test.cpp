/*
 * Checks what an instance keeps in its storage, first through callbacks that a host registers and
 * then in a directory. HostFiles plays the host: its callbacks work on a map in memory, so a test
 * can alter, hide or fail files under a running instance and inspect what was written. Host tests
 * report outside changes with vantik_PresetManager_InformChange, while directory tests change
 * files and wait until the instance notices. A HostFiles must outlive the instances registered
 * with it, since they save once more as they end.
 */
#include <gmock/gmock.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/temp_directory.h"

namespace vantik {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

/// Storage as a host would keep it.
struct HostFiles {
    // The read and list callbacks hand out pointers into this map, not copies. They hold only
    // until the entry is changed or erased.
    std::map<std::string, std::string> files;
    // These names are still listed and reported as existing, but reading them gives null.
    std::set<std::string> unreadable;
    // While set, a write leaves a damaged file behind and reports failure.
    bool full = false;
    std::atomic<std::chrono::milliseconds> stall{};  // how long the next write takes
    int failedLists = 0;                             // of those to come

    // Builds parameters whose callbacks reach this object through the `user` pointer, so it must
    // stay at its address. It can be called again to start another instance on the same files.
    Parameters Register(bool readOnly = false) {
        // Being static, it can be used by the lambdas below without a capture, and only lambdas
        // without captures convert to the C function pointers.
        static constexpr auto of = [](void* user) -> auto& {
            return static_cast<HostFiles*>(user)->files;
        };
        const auto read = [](const char* name, void* user) {
            const bool readable = !static_cast<HostFiles*>(user)->unreadable.contains(name);
            // The name is looked up first because operator[] would add an empty file for a missing
            // one.
            return of(user).contains(name) && readable ? of(user)[name].c_str() : nullptr;
        };
        const auto write = [](const char* name, const char* content, void* user) {
            // The exchange takes the delay and resets it to zero before the sleep, so it slows one
            // write only, and a zero tells a waiting test that the write has begun.
            std::this_thread::sleep_for(static_cast<HostFiles*>(user)->stall.exchange({}));
            const bool isFull = static_cast<HostFiles*>(user)->full;
            // Like a disk that fills up midway: the name is left with a torn content, not with its
            // old one.
            of(user)[name] = isFull ? "{" : content;
            return isFull ? -1 : 0;
        };
        // Zero means yes here, and success in the remove and rename callbacks.
        const auto exists = [](const char* name, void* user) { return of(user).contains(name) ? 0 : 1; };
        const auto list = [](void* user) -> char** {
            // Counts down at every call. With 1, the next list fails and the later ones succeed
            // while the counter runs on below zero.
            if (static_cast<HostFiles*>(user)->failedLists-- > 0) return nullptr;
            // One element more than there are files, all set to null, so the array ends with a
            // null pointer. Two files give three elements, and no files give just the terminator.
            auto** names = new char* [of(user).size() + 1] {};
            for (char** next = names; const auto& file : of(user)) *next++ = const_cast<char*>(file.first.c_str());
            return names;
        };
        // Frees the array alone, since the names in it belong to the map's keys.
        const auto freeList = [](char** names, void*) { delete[] names; };
        const auto remove = [](const char* name, void* user) { return of(user).erase(name) ? 0 : 1; };
        const auto rename = [](const char* from, const char* to, void* user) {
            // The right side is evaluated first, so the old name has left the map before the new
            // one is looked up. `from` has to exist, and a file already under `to` is replaced.
            of(user)[to] = of(user).extract(from).mapped();
            return 0;
        };
        auto parameters = MakeParameters({{"STORAGE_RO", "0"}});
        vantik_SetPresetManager(parameters.get(), read, nullptr, write, exists, list, freeList, remove, rename,
                                readOnly, this);
        return parameters;
    }
};

const std::string kEdit = R"({"set":{"preset":{"setup":{"hp_freq":23}}}})";

TEST(HostStorage, CarriesAnInstanceOverARestart) {
    HostFiles host;
    {
        const CTestInstance instance("/not/used", host.Register());
        const CTestClient client(instance);
        client.Do(R"({"save":"Gone"})");
        client.Do(R"({"save":"Kept"})");
        client.Do(R"({"delete":"Gone"})");
        // Comes after the last save of a preset, so only the saved state can carry it over the
        // restart.
        client.Do(kEdit);
    }
    EXPECT_FALSE(host.files.contains("Gone.pst"));

    const auto before = host.files;
    {
        const CTestInstance instance({}, host.Register(/*readOnly=*/true));
        const CTestClient client(instance);
        EXPECT_EQ(client.Get("presetinfo.name"), R"("Kept")");
        EXPECT_EQ(client.Get("preset.setup.hp_freq"), "23.0");
        client.Do(R"({"save":"Not written"})");
    }
    // The save is answered without an error, yet neither it nor the state written at exit may
    // reach a read-only host. The whole map is compared, so an additional file would show as well.
    EXPECT_EQ(host.files, before);
}

TEST(HostStorage, AFailedWriteKeepsTheGoodFile) {
    HostFiles host;
    const CTestInstance instance({}, host.Register());
    const CTestClient client(instance);
    client.Do(R"({"save":"A"})");
    const std::string good = host.files["A.pst"];

    host.full = true;
    client.Do(kEdit);
    EXPECT_THAT(client.Ask(R"({"save":null})"), StartsWith(R"({"ERROR")"));
    EXPECT_EQ(vantik_SaveState(instance), -1);
    // The failing callback has spoilt whatever name it was given. The preset survives only if the
    // instance writes under another name and renames after success.
    EXPECT_EQ(host.files["A.pst"], good);

    host.full = false;
    // The edit was kept in memory through the failures, so a later save still writes it.
    EXPECT_EQ(vantik_SaveState(instance), 0);
    EXPECT_THAT(host.files["state.json"], HasSubstr("23.0"));
}

TEST(HostStorage, AListThatFailsKeepsThePresetsUntilTheNextOneThatDoesNot) {
    HostFiles host;
    const CTestInstance instance({}, host.Register());
    const CTestClient client(instance);
    const std::string presets = client.Get("presetlist");
    host.failedLists = 1;
    // Put straight into the map, so the instance can learn of it only from the report and from
    // listing the files.
    host.files["Outside.pst"] = R"({"presetinfo":{"name":"Outside","factory_name":"Vexmor - Natural"}})";
    vantik_PresetManager_InformChange(instance, "Outside.pst", VANTIK_FILE_CREATED);
    EXPECT_EQ(client.Get("presetlist"), presets);
    // There is no second report. The instance has to ask for the list again by itself after the
    // failed one.
    EXPECT_TRUE(Eventually([&] { return client.Get("presetlist").find("Outside") != std::string::npos; }));
}

TEST(HostStorage, ANewPresetThatCannotBeLoadedIsStillNamedInTheAnswer) {
    HostFiles host;
    // The preset can be written but not read back, so creating it works and loading it fails.
    host.unreadable.insert("Fresh.pst");
    const CTestInstance instance({}, host.Register());
    const CTestClient client(instance);
    EXPECT_THAT(client.Ask(R"({"new":{"name":"Fresh","factory":"Vexmor - Natural"}})"),
                testing::AllOf(StartsWith(R"({"ERROR":{"command":"new")"), HasSubstr(R"("created":["Fresh"])")));
    EXPECT_TRUE(host.files.contains("Fresh.pst"));
}

TEST(HostStorage, AFileLargerThanAnInstanceWritesIsRefusedUnread) {
    HostFiles host;
    // The tag alone is 17 MiB, one more than the limit of 16 MiB that the answer names.
    host.files["Big.pst"] = Concat(R"({"presetinfo":{"name":"Big","factory_name":"Vexmor - Rock","tags":[")",
                                   std::string(size_t{17} << 20, 't'), R"("]}})");
    const CTestInstance instance({}, host.Register());
    EXPECT_EQ(CTestClient(instance).Ask(R"({"load":"Big"})"),
              R"x({"ERROR":{"command":"load","message":"Loading preset Big: failed to read file )x"
              R"x((File too large (over 16 MiB))"}})x");
}

TEST(HostStorage, AStepBackToATextLongerThanClientsMaySendIsNotLost) {
    HostFiles host;
    {
        const CTestInstance instance({}, host.Register());
        CTestClient(instance).Do(R"({"set":{"processorname":"marker"}})");
    }
    const std::string older(200, 'x');  // from before the bound
    // The first instance has ended, so the saved text can be altered in place before the next one
    // reads it.
    std::string& state = host.files.at("state.json");
    // The 6 is the length of "marker", which the first instance saved as its name so that the
    // place can be found here.
    state.replace(state.find("marker"), 6, older);

    const CTestInstance instance({}, host.Register());
    const CTestClient client(instance);
    const std::string frequency = client.Get("preset.setup.hp_freq");
    // Name and frequency change in one request, so a single undo has to bring back both, including
    // the text of 200 characters.
    client.Do(R"({"set":{"preset":{"setup":{"hp_freq":23}},"processorname":"short"}})");
    EXPECT_EQ(client.Ask(R"({"undo":null})"), R"({"OK":{"command":"undo"}})");
    EXPECT_EQ(client.Get("processorname"), Concat("\"", older, "\""));
    EXPECT_EQ(client.Get("preset.setup.hp_freq"), frequency);
}

// The instance cannot be freed under an update thread that is still at work, so it is left for the rest of the process.
// That runs in a child of its own, which ends without the leak check.
TEST(HostStorageDeathTest, AnInstanceWhoseUpdateThreadOutlastsTheExitIsLeftAlive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exitWhileTheThreadWorks = [] {
        using namespace std::chrono_literals;
        alarm(60);  // turns a deadlock into a failure
        HostFiles host;
        vantik_Process* process = vantik_InitProcess2(nullptr, host.Register().get());
        std::thread updateThread(vantik_StartUpdateThread, process, 0);
        // A code of its own, so a thread that never became ready is told from a failed check,
        // which gives 1.
        if (vantik_WaitUpdateThreadReady(process, 10000) != 0) std::_Exit(2);

        // Longer than the exit waits for its save to begin and then for the thread to end.
        host.stall = 10s;
        // The request hangs inside the write callback for the length of the stall, which keeps the
        // instance busy during the exit.
        std::thread saver([&] { CTestClient(process).Ask(R"({"save":"Slow"})"); });
        while (host.stall.load() != 0ms) std::this_thread::sleep_for(1ms);  // until the write has begun

        const CLogCapture log(vantik_SetLoggerCallback);
        // Gives up waiting and returns while the write is still asleep. Both threads go on using
        // the instance after this.
        vantik_ExitProcess(process);
        const bool timedOut = log.Has(Severity::Error, "vantik_ExitProcess timeout waiting thread stopped");
        saver.join();
        updateThread.join();  // once the write has returned, into an instance that is still there
        // The map is looked at only after both joins, since the write callback changes it on
        // another thread. std::_Exit also skips the static destructors.
        std::_Exit(timedOut && host.files.contains("Slow.pst") ? 0 : 1);
    };
    EXPECT_EXIT(exitWhileTheThreadWorks(), testing::ExitedWithCode(0), "");
}

TEST(HostStorage, ChangesThatTheHostReportsAreFollowed) {
    HostFiles host;
    const CTestInstance instance({}, host.Register());
    const CTestClient client(instance);
    client.Do(kEdit);
    client.Do(R"({"save":"A"})");
    // Collects the changes so far, so that a null answer further down means that nothing new has
    // happened.
    client.Ask(R"({"change":null})");

    host.files["A.pst"] = ReplaceAll(host.files["A.pst"], "23.0", "24.0");
    // Neither report may lead to a reload: the first names a file in another directory, and the
    // second claims a removal that the exists callback contradicts.
    vantik_PresetManager_InformChange(instance, "elsewhere/A.pst", VANTIK_FILE_MODIFIED);
    vantik_PresetManager_InformChange(instance, "A.pst", VANTIK_FILE_REMOVED);  // but it is there
    EXPECT_EQ(client.Ask(R"({"change":null})"), R"({"change":null})");
    // The text was altered before the two ignored reports, but the new value is taken over only
    // with this one.
    vantik_PresetManager_InformChange(instance, "A.pst", VANTIK_FILE_MODIFIED);
    EXPECT_EQ(client.Get("preset.setup.hp_freq"), "24.0");

    host.files["auth.json"] = R"({"setup_account":{"user":"new","secret":"s","access":"S"}})";
    vantik_PresetManager_InformChange(instance, "auth.json", VANTIK_FILE_CREATED);
    // A replaced accounts file is announced to clients as a flag in their changes.
    EXPECT_THAT(client.Ask(R"({"change":null})"), HasSubstr(R"("_auth_changed_":true)"));
}

TEST(HostStorage, ASwitchThatThePresetsModeLacksIsNoEdit) {
    HostFiles host;
    host.files["A.pst"] = R"({"presetinfo":{"name":"A","factory_name":"Vexmor - Natural",
                                            "create":"2024-05-01T10:20:30Z","modify":"2024-05-01T10:20:30Z"},
                              "preset":{"setup":{"display_bandlook":true}}})";
    // The host outlives the loop, so the second round starts from the state that the first one
    // saved.
    for (int start = 0; start < 2; ++start) {
        const CTestInstance instance({}, host.Register());
        const CTestClient client(instance);
        // The file holds the same switch with the same value, so setting it must not mark the
        // preset as changed.
        client.Do(R"({"set":{"preset":{"setup":{"display_bandlook":true}}}})");
        EXPECT_EQ(client.Get("status.preset_changed"), "false");

        client.Do(kEdit);
        // The preset is read again while an edit is pending. The undo after it must still lead
        // back to an unchanged preset.
        vantik_PresetManager_InformChange(instance, "A.pst", VANTIK_FILE_MODIFIED);
        client.Do(R"({"undo":null})");
        EXPECT_EQ(client.Get("status.preset_changed"), "false");
    }
}

TEST(DirectoryStorage, ASecondInstanceFollowsTheFirst) {
    const CTempDirectory storage;
    const CTestInstance leader(storage.Path());
    const CTestInstance follower(storage.Path(), MakeParameters({{"STATE_RO", "yes"}}));
    // Declared after the instances, so both clients are deleted before them.
    const CTestClient client(leader), watcher(follower);
    client.Do(kEdit);
    client.Do(R"({"save":"A"})");
    client.Do(R"({"set":{"settings":{"gain":{"in":3}}}})");
    EXPECT_EQ(vantik_SaveState(leader), 0);

    // Polls up to 500 times with 20 ms between, about 10 seconds. The gain was changed last, so
    // once it has arrived the saved preset and its edit should be there too. After a timeout the
    // checks below report the failure.
    for (int i = 0; i < 500 && watcher.Get("settings.gain.in") != "3.0"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(watcher.Get("settings.gain.in"), "3.0");
    EXPECT_EQ(watcher.Get("presetinfo.name"), R"("A")");
    EXPECT_EQ(watcher.Get("preset.setup.hp_freq"), "23.0");
}

TEST(DirectoryStorage, FilesDeletedByHandAreWrittenAgainByTheNextSaveAndAtExit) {
    const CTempDirectory storage;
    CLogCapture log(vantik_SetLoggerCallback);
    // The messages about created files are logged at this level only. The level holds for the
    // whole process, so it is set back further down.
    vantik_SetLogSeverity(VANTIK_LOG_VERB5);
    // The watcher reports the net result of a burst, so each step waits until it has seen the last.
    const auto seen = [&](std::string_view what, Severity severity) {
        return Eventually([&] {
            return log.Has(severity, Concat("State has been ", what)) &&
                   log.Has(severity, Concat("On-air has been ", what));
        });
    };
    const auto removeBoth = [&] {
        // Forgets earlier messages first, so that only this deletion can satisfy the wait.
        log.Clear();
        std::filesystem::remove(storage.Path() / "state.json");
        std::filesystem::remove(storage.Path() / "now.onair");
        return seen("deleted on storage", Severity::Warn);
    };
    {
        const CTestInstance instance(storage.Path(), MakeParameters({{"STATE_ONAIR", "now"}}));
        const CTestClient client(instance);
        client.Do(kEdit);
        client.Do(R"({"save":"A"})");
        client.Do(R"({"set":{"settings":{"gain":{"in":3}}}})");
        ASSERT_EQ(vantik_SaveState(instance), 0);
        ASSERT_TRUE(seen("created/updated on storage", Severity::Verb5));

        ASSERT_TRUE(removeBoth());
        // Nothing has changed in the instance since the last save, but the missing files must
        // still be written.
        EXPECT_EQ(vantik_SaveState(instance), 0);
        EXPECT_TRUE(storage.Has("state.json") && storage.Has("now.onair"));
        ASSERT_TRUE(seen("created/updated on storage", Severity::Verb5));
        // Removed once more with no save to follow, so the files read after this block can only
        // come from the exit.
        ASSERT_TRUE(removeBoth());
    }
    vantik_SetLogSeverity(VANTIK_LOG_INFO);
    EXPECT_THAT(storage.Read("state.json"), HasSubstr(R"("in": 3.0)"));
    EXPECT_THAT(storage.Read("now.onair"), HasSubstr(R"("name": "A")"));
}

TEST(DirectoryStorage, ManyDamagedPresetFilesDelayNeitherTheStartNorAnyRequest) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const CTempDirectory storage;
    // Each text breaks off inside an object, so none of the files can be parsed.
    for (int i = 0; i < 1000; ++i) storage.Write(Concat("D", std::to_string(i), ".pst"), R"({"presetinfo": {)");

    const auto started = Clock::now();
    const CTestInstance instance(storage.Path());
    // Spread over 1000 files, the bound leaves about 3 ms for each.
    EXPECT_LT(Clock::now() - started, 3s);

    const CTestClient client(instance);
    Clock::duration slowest{};
    // Wraps each request of this test and keeps the longest time, so the limit at the end covers
    // them all, including those made while polling.
    const auto ask = [&](const std::string& request) {
        const auto asked = Clock::now();
        const std::string answer = client.Ask(request);
        slowest = std::max(slowest, Clock::now() - asked);
        return answer;
    };
    ask(R"({"get":null})");
    ask(kEdit);
    EXPECT_THAT(ask(R"({"save":"A"})"), StartsWith(R"({"OK")"));
    // A file copied in by hand makes the instance look at the directory again.
    storage.Write("B.pst", ReplaceAll(storage.Read("A.pst"), R"("name": "A")", R"("name": "B")"));
    EXPECT_TRUE(
        Eventually([&] { return ask(R"({"get":{"presetlist":null}})").find(R"("name":"B")") != std::string::npos; }));
    ask(R"({"get":null})");
    EXPECT_LT(slowest, 500ms);
}

}  // namespace
}  // namespace vantik
