/*
 * Starts instances on storages that are damaged, half written or cannot be listed, and checks what
 * goes on air, which files remain and what the log says. The tests damage a storage while no
 * instance runs on it, except the last, which makes directories fail to open under a running one.
 * The fixture gives each test a fresh storage and a log capture, and several expectations come
 * from a healthy start on the same code instead of a fixed list.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <set>

#include "api/test_instance.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/temp_directory.h"
#include "system/failing_disk.h"

namespace vantik {
namespace {

constexpr size_t kDefaultPresets = 25;

std::set<std::string> PresetNames(const CTestClient& client) {
    std::set<std::string> names;
    // The init statement keeps the parsed list alive for the whole loop. Before C++23, a temporary
    // inside the range expression would be destroyed before the first round.
    for (const Json list = Parsed(client.Get("presetlist")); const Json& info : list.GetArray()) {
        names.emplace(StringOf(At(info, "name")));
    }
    return names;
}

std::set<std::string> FileNames(const CTempDirectory& storage) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(storage.Path())) names.insert(entry.path().filename());
    return names;
}

class DamagedStorage : public testing::Test {
protected:
    DamagedStorage() { vantik_SetLogSeverity(VANTIK_LOG_INFO); }

    /// A first start, then "Rock" on air with an edit of the settings and of the preset.
    void PutRockOnAir(const Parameters& parameters) const {
        // The instance ends with this function, so the caller damages files that no running
        // instance holds.
        const CTestInstance instance(storage_.Path(), parameters);
        const CTestClient client(instance);
        client.Do(R"({"load":"Rock"})");
        client.Do(R"({"set":{"settings":{"gain":{"in":2}},"preset":{"agc":{"freq":1234}}}})");
    }

    const CTempDirectory storage_;
    const CLogCapture log_{vantik_SetLoggerCallback};
};

TEST_F(DamagedStorage, AStartFromAStateThatCannotBeReadTakesTheOnAirFileElseTheFirstStartsPreset) {
    // With "studio" the start can fall back to the on-air file, which has "Rock". With the empty
    // name it is expected to end at "Natural". Both rounds use the same storage, so each puts
    // "Rock" on air anew before the damage.
    for (const char* onAir : {"studio", ""}) {
        const Parameters parameters = MakeParameters({{"STATE_ONAIR", onAir}});
        PutRockOnAir(parameters);
        storage_.Write("state.json", R"({"broken)");

        const CTestInstance instance(storage_.Path(), parameters);
        const std::string expected = *onAir ? "Rock" : "Natural";
        EXPECT_EQ(CTestClient(instance).Get("presetinfo.name"), Concat("\"", expected, "\"")) << onAir;
        EXPECT_TRUE(log_.Has(Severity::Info, Concat("putting '", expected, "' on air"))) << onAir;
        EXPECT_EQ(storage_.Read("state.json.old"), R"({"broken)");
    }
}

TEST_F(DamagedStorage, TemporaryFilesLeftByACrashAreRemovedAtStart) {
    { const CTestInstance first(storage_.Path()); }
    const std::set<std::string> files = FileNames(storage_);
    for (const char* leftover : {"Natural.pst.tmp", "N2.pst.tmp", "state.json.tmp", "auth.json.tmp"}) {
        storage_.Write(leftover, "{\"half");
    }
    // The leftovers above end in ".pst.tmp" or ".json.tmp". This name has ".tmp" alone, so the
    // cleaning must spare it.
    storage_.Write("notes.tmp", "the host's own");

    const CTestInstance instance(storage_.Path());
    std::set<std::string> expected = files;
    expected.insert("notes.tmp");
    EXPECT_EQ(FileNames(storage_), expected);
}

TEST_F(DamagedStorage, AFirstStartThatWasCutShortIsCompletedAndPutsNaturalOnAir) {
    const CTempDirectory complete;
    { const CTestInstance first(complete.Path()); }
    std::vector<std::string> presets;
    for (const std::string& name : FileNames(complete)) {
        if (name.ends_with(".pst")) presets.push_back(name);
    }
    ASSERT_EQ(presets.size(), kDefaultPresets);

    // 1, 12, 24 and 25 presets of 25, each time without "state.json" and "auth.json", as if the
    // start had ended before it wrote them.
    for (const size_t stored : {size_t{1}, size_t{12}, kDefaultPresets - 1, kDefaultPresets}) {
        const CTempDirectory storage;
        for (size_t index = 0; index < stored; ++index) storage.Write(presets[index], complete.Read(presets[index]));
        // The half-written file belongs to the last name in sorted order. In the first three
        // rounds that preset is missing, in the fourth it lies complete beside its leftover.
        storage.Write(Concat(presets.back(), ".tmp"), R"({"presetinfo")");

        {
            const CTestInstance instance(storage.Path());
            const CTestClient client(instance);
            EXPECT_EQ(client.Get("presetinfo.name"), R"("Natural")") << stored;
            EXPECT_EQ(PresetNames(client).size(), kDefaultPresets) << stored;
        }
        // No ".tmp" name is in this set, so the comparison also shows that the leftover is gone.
        std::set<std::string> expected(presets.begin(), presets.end());
        expected.insert("state.json");
        expected.insert("auth.json");
        EXPECT_EQ(FileNames(storage), expected) << stored;
    }
}

TEST_F(DamagedStorage, AUserPresetMarksAStorageThatIsNoFirstStart) {
    {
        const CTestInstance first(storage_.Path());
        CTestClient(first).Do(R"({"save":"Mine"})");
        CTestClient(first).Do(R"({"delete":"Rock"})");
    }
    // What remains has no state and lacks one default preset, much like a first start cut short.
    // "Mine" has to tell the two apart, or "Rock" would be made again.
    std::filesystem::remove(storage_.Path() / "state.json");

    const CTestInstance instance(storage_.Path());
    const CTestClient client(instance);
    EXPECT_FALSE(PresetNames(client).contains("Rock"));
    EXPECT_EQ(client.Get("presetinfo.name"), R"("Natural")");
}

TEST_F(DamagedStorage, AStorageThatCannotBeListedForAWhileKeepsThePresetListAndIsListedAgain) {
    const CTestInstance instance(storage_.Path());
    const CTestClient client(instance);
    std::set<std::string> expected = PresetNames(client);
    {
        const CFailingDisk disk(CFailingDisk::Call::OpenDirectory);
        // "Mine" is saved through the instance and must join the list although no directory opens.
        // "Outside" is written past the instance, so it can appear only once a listing succeeds.
        client.Do(R"({"save":"Mine"})");
        storage_.Write("Outside.pst", R"({"presetinfo":{"name":"Outside","factory_name":"Vexmor - Natural"}})");
        // Waiting for the error ensures that a listing has failed before the lists are compared.
        ASSERT_TRUE(Eventually([&] { return log_.Has(Severity::Error, "Can not list the presets of the storage"); }));
        expected.insert("Mine");
        EXPECT_EQ(PresetNames(client), expected);
    }
    expected.insert("Outside");
    EXPECT_TRUE(Eventually([&] { return PresetNames(client) == expected; }));
    EXPECT_TRUE(log_.Has(Severity::Info, "The presets of the storage can be listed again"));
}

}  // namespace
}  // namespace vantik
