/*
 * Kills instances with SIGKILL while they save, start or idle, then starts another on the same
 * storage and checks that it finds whole data. Each victim runs in a forked child, whose variables
 * are copies, so a shared number is the parent's only word of how far it came. The parent opens
 * the storage itself only after the kill. One test kills nothing and measures how long an edit
 * stays off the disk while other changes keep coming.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/tcp_client.h"
#include "support/temp_directory.h"
#include "system/child_process.h"
#include "system/strain.h"

namespace vantik {
namespace {

using namespace std::chrono_literals;

using testing::AnyOf;

constexpr int kKills = 8;
// The kill comes 0 to 19,999 microseconds after the first completed round is noticed, so it can
// hit any step of a later round.
constexpr int kLongestLifeUs = 20'000;

/// Without the memory of a diversity delay, an instance starts sooner.
Parameters HostParameters() {
    return MakeParameters({{"FILE_MODE", "0"}, {"SETUP_USER", "owner"}, {"STATE_ONAIR", "studio"}});
}

/// Writes every kind of file, and marks the preset, the state and an account with the number of the round.
void SaveEverything(const CTestInstance& instance, const CTestClient& client, int round) {
    const std::string mark = std::to_string(round);
    // One command sets both marks, in round 101 the name "101" and the frequency 101. The kill
    // test therefore expects the two to agree in the state, whichever round it holds.
    client.Do(Concat(R"({"set":{"processorname":")", mark, R"(","preset":{"agc":{"freq":)", mark, "}}}}"));
    client.Do(R"({"save":"Marked"})");
    client.Do(Concat(R"({"_auth":{"add":{"user":"anna","secret":")", mark, R"("}}})"));
    // There and back, so that a round ends with the names it began with and the next can repeat
    // it.
    client.Do(R"({"rename":{"preset":"Here","name":"There"}})");
    client.Do(R"({"rename":{"preset":"There","name":"Here"}})");
    client.Do(R"({"load":"Marked"})");
    EXPECT_EQ(vantik_SaveState(instance), 0);
}

int MarkIn(const CTestClient& client, const std::string& request, std::string_view path) {
    const Json answer = Parsed(client.Ask(request));
    const Json& mark = At(answer, path);
    // The name and the secret carry the mark as a string, the frequency as a number: "101" and
    // 101.0 both give 101.
    return mark.IsString() ? std::stoi(std::string(StringOf(mark))) : static_cast<int>(mark.GetDouble());
}

std::set<std::string> PresetNames(const CTestClient& client) {
    std::set<std::string> names;
    for (const Json list = Parsed(client.Get("presetlist")); const Json& info : list.GetArray()) {
        names.emplace(StringOf(At(info, "name")));
    }
    return names;
}

/// A rename that was cut short leaves the old name, the new one or both.
void TakeBackRename(const CTestClient& client) {
    // If both names are there, "There" is the one to drop. If just the new one is there, it is
    // renamed back. Either way the list equals `presets` again and the next child can rename
    // "Here".
    if (PresetNames(client).contains("Here")) {
        client.Do(R"({"delete":"There"})");
    } else {
        client.Do(R"({"rename":{"preset":"There","name":"Here"}})");
    }
}

TEST(PowerLoss, AnInstanceKilledWhileSavingRestartsWithTheOldOrTheNewOfEverything) {
    vantik_SetLogSeverity(VANTIK_LOG_FATAL);
    const CTempDirectory storage;
    int round = 100;  // a frequency that the AGC allows
    std::set<std::string> presets;
    {
        const CTestInstance instance(storage.Path(), HostParameters());
        const CTestClient client(instance);
        // Each round renames "Here", so it has to exist before the first. The block then ends this
        // instance, because the fork below needs a process without other threads.
        client.Do(R"({"save":"Here"})");
        SaveEverything(instance, client, round);
        presets = PresetNames(client);
    }

    std::mt19937 random(NextSeed());
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        CChildProcess host([&](CChildProcess::Progress& completed) {
            const CTestInstance instance(storage.Path(), HostParameters());
            // `completed` is set after SaveEverything has returned, so it names a round that is
            // wholly on disk. `++round` changes the child's copy alone. A failed expectation ends
            // the loop, the child then exits by itself, and the parent sees a status other than
            // SIGKILL.
            for (const CTestClient client(instance); !HasFailure(); completed = round) {
                SaveEverything(instance, client, ++round);
            }
        });
        // A kill before the first completed round would leave 0 as the number, and the marks could
        // not be judged.
        ASSERT_TRUE(Eventually([&] { return host.GetProgress() > 0; }));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % kLongestLifeUs));
        ASSERT_EQ(host.Kill(), SIGKILL);
        // Read after the kill, since the number can rise until then.
        round = host.GetProgress();

        const CTestInstance instance(storage.Path(), HostParameters());
        const CTestClient client(instance);
        // If the number is 105, round 105 is complete and 106 may have been under way, so each
        // mark must be 105 or 106.
        const auto oldOrNew = AnyOf(round, round + 1);
        const int stateMark = MarkIn(client, R"({"get":null})", "get.processorname");
        EXPECT_THAT(stateMark, oldOrNew);
        EXPECT_EQ(MarkIn(client, R"({"get":null})", "get.preset.agc.freq"), stateMark);
        // The saved preset and the account are stored apart from the state, so each may be old or
        // new by itself.
        EXPECT_THAT(MarkIn(client, R"({"get":null})", "get.saved.agc.freq"), oldOrNew);
        EXPECT_THAT(MarkIn(client, R"({"_auth":{"get":{"user":"anna"}}})", "_auth.get.secret"), oldOrNew);
        EXPECT_EQ(client.Get("presetinfo.name"), R"("Marked")");
        TakeBackRename(client);
        EXPECT_EQ(PresetNames(client), presets);
    }
}

/// Not in file mode, in which the storage is not watched.
TEST(PowerLoss, AStateOrOnAirFileDeletedOrDamagedWhileRunningIsWrittenAgainBeforeAKill) {
    vantik_SetLogSeverity(VANTIK_LOG_FATAL);
    struct Damage {
        // Whether the host gets STATE_ONAIR and so keeps an on-air file beside the state.
        bool withOnAirFile;
        const char* file;
        std::optional<std::string> content;  // none: deleted
    };
    // Each would make a start fall back: JSON cut short, or valid JSON without what a start needs.
    const Damage damages[] = {
        {true, "state.json", std::nullopt},
        {true, "state.json", R"({"broken)"},
        {true, "state.json", "{}"},
        {true, "state.json", "[]"},
        {false, "state.json", R"({"broken)"},
        {false, "state.json", R"({"settings":{}})"},
        {true, "studio.onair", std::nullopt},
        {true, "studio.onair", R"({"broken)"},
        {true, "studio.onair", R"({"preset":{}})"},
    };
    const auto parametersFor = [](const Damage& damage) {
        return damage.withOnAirFile ? MakeParameters({{"STATE_ONAIR", "studio"}}) : MakeParameters();
    };
    // All run side by side: each waits for a save timer.
    std::vector<std::unique_ptr<CTempDirectory>> storages;
    // Declared after the storages and so destroyed before them: the children are dead when their
    // directories are removed, even if an ASSERT leaves the test early.
    std::vector<std::unique_ptr<CChildProcess>> hosts;
    for (const Damage& damage : damages) {
        const CTempDirectory& storage = *storages.emplace_back(std::make_unique<CTempDirectory>());
        hosts.push_back(std::make_unique<CChildProcess>([&](CChildProcess::Progress& progress) {
            const CTestInstance instance(storage.Path(), parametersFor(damage));
            const CTestClient client(instance);
            client.Do(R"({"load":"Rock"})");
            client.Do(R"({"set":{"settings":{"gain":{"in":2}},"preset":{"agc":{"freq":1234}}}})");
            EXPECT_EQ(vantik_SaveState(instance), 0);
            // Tells the parent that the files are complete and may be read and damaged.
            progress = 1;
            // The instance has to live on to notice the damage. The loop is there because pause
            // returns after a handled signal.
            for (;;) pause();
        }));
    }
    std::vector<std::string> saved;
    for (size_t i = 0; i < std::size(damages); ++i) {
        const Damage& damage = damages[i];
        ASSERT_TRUE(Eventually([&] { return hosts[i]->GetProgress() == 1; }));
        // Kept before the damage as the text that must come back.
        saved.push_back(storages[i]->Read(damage.file));
        if (damage.content) {
            storages[i]->Write(damage.file, *damage.content);
        } else {
            std::filesystem::remove(storages[i]->Path() / damage.file);
        }
    }
    for (size_t i = 0; i < std::size(damages); ++i) {
        const Damage& damage = damages[i];
        SCOPED_TRACE(Concat(damage.file, " ", damage.content.value_or("deleted")));
        // The file must equal its old text before the kill. Killing earlier would test the damaged
        // file instead of the repaired one.
        EXPECT_TRUE(Eventually([&] { return storages[i]->Read(damage.file) == saved[i]; }));
        ASSERT_EQ(hosts[i]->Kill(), SIGKILL);

        const CTestInstance instance(storages[i]->Path(), parametersFor(damage));
        const CTestClient client(instance);
        EXPECT_EQ(client.Get("presetinfo.name"), R"("Rock")");
        // No command saved these two edits as a preset, so they must return through the state or
        // the on-air file.
        EXPECT_EQ(client.Get("settings.gain.in"), "2.0");
        EXPECT_EQ(client.Get("preset.agc.freq"), "1234.0");
    }
}

TEST(PowerLoss, ChangesThatKeepComingEveryThreeSecondsDelayAnEditByTenSecondsAtMost) {
    vantik_SetLogSeverity(VANTIK_LOG_FATAL);
    const CTempDirectory storage;
    const CTestInstance instance = CTestInstance::ServingJson(storage.Path());
    // Makes sure that "state.json" exists, since holdsTheEdit parses it from the first pass on.
    ASSERT_EQ(vantik_SaveState(instance), 0);
    CTcpClient client(instance.JsonPort());
    const auto ask = [&](const std::string& request) {
        client.Send(request + "\n");
        EXPECT_THAT(client.ReadLine().value_or(""), testing::HasSubstr(R"({"OK")")) << request;
    };
    const auto holdsTheEdit = [&] {
        return PrintJson(At(Parsed(storage.Read("state.json")), "settings.gain.in")) == "2.0";
    };
    const auto edited = std::chrono::steady_clock::now();
    ask(R"({"set":{"settings":{"gain":{"in":2}}}})");
    // A change of the filters every 3 s, each of which would restart a timer that waits 5 s from the last change.
    auto nextChange = edited + 3s;
    // The sleep is the loop's last step, so it also follows a `continue` and the file is looked at
    // about every 50 ms.
    for (int change = 1; !holdsTheEdit(); std::this_thread::sleep_for(50ms)) {
        // Ten seconds and two to spare. Changes go out at 3, 6 and 9 s, so a timer that restarts
        // with each could not fire before 14 s and would fail here.
        ASSERT_LT(std::chrono::steady_clock::now() - edited, 12s) << "the edit is still off the disk";
        if (std::chrono::steady_clock::now() < nextChange) continue;
        ask(Concat(R"({"set":{"presetfilters":{"tags":["t)", std::to_string(change++), R"("]}}})"));
        // Counted from the planned time and not from now, so delays do not add up.
        nextChange += 3s;
    }
}

TEST(PowerLoss, AFirstStartKilledAtAnyMomentIsCompletedByTheNext) {
    vantik_SetLogSeverity(VANTIK_LOG_FATAL);
    // The length of one undisturbed first start, which bounds the random waits below: if it takes
    // 40,000 microseconds, a kill comes after 0 to 39,999.
    std::chrono::microseconds startUs{};
    {
        const CTempDirectory storage;
        const auto started = std::chrono::steady_clock::now();
        const CTestInstance first(storage.Path(), HostParameters());
        startUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    }

    std::mt19937 random(NextSeed());
    for (int kill = 0; kill < kKills && !HasFailure(); ++kill) {
        const CTempDirectory storage;
        {
            // The end of this block kills the child and waits for it, so the next start has the
            // storage to itself.
            CChildProcess host([&](CChildProcess::Progress&) {
                const CTestInstance instance(storage.Path(), HostParameters());
                // A start that is done before the kill stays as it is. Returning would end the
                // instance in an orderly way.
                for (;;) pause();
            });
            std::this_thread::sleep_for(std::chrono::microseconds(random() % startUs.count()));
        }
        const CTestInstance instance(storage.Path(), HostParameters());
        const CTestClient client(instance);
        EXPECT_EQ(client.Get("presetinfo.name"), R"("Natural")");
        EXPECT_EQ(PresetNames(client).size(), 25u);
    }
}

}  // namespace
}  // namespace vantik
