/*
 * Checks how a running instance follows files that change while it runs. The tests write into the
 * file map and then call OnFileChanged themselves, since the map tells nobody of a change; then
 * they look at the list, the model, the values given to the chain and the log. Some outcomes
 * depend on whether the instance or another program wrote a file last, and on whether edits are
 * pending, so the order of saves, writes and notices is part of each case.
 */
#include "storage/storage_fixture.h"

namespace vantik {
namespace {

struct StorageFollower : StorageTest {
    void Updated(const std::string& file) { Presets().OnFileChanged(file, /*deleted=*/false); }

    void Write(const std::string& file, std::string content) {
        // The content must be in place before the notice, because the tests expect the result as
        // soon as the call returns.
        Files()[file] = std::move(content);
        Updated(file);
    }
};

TEST_F(StorageFollower, TheListAndTheOnAirPresetFollowTheirFiles) {
    StartWithTwoPresets();
    ASSERT_TRUE(Presets().Save("AC/DC"));
    PutPreset("C", 3);
    Updated("C.pst");
    EXPECT_EQ(Listed(), (Names{"A", "AC/DC", "B", "C"}));
    // Entry 1 is "AC/DC", which went on air when it was saved. The rescan for C must not lose that
    // time.
    EXPECT_TRUE(Model().presetlist[1].onair.IsSet());

    PutPreset("AC/DC", 4);
    Updated("AC∕DC.pst");
    EXPECT_EQ(instance->chainPreset.limiter.drive, 4);

    Files().erase("AC∕DC.pst");
    Presets().OnFileChanged("AC∕DC.pst", /*deleted=*/true);
    EXPECT_EQ(Listed(), (Names{"A", "B", "C"}));
    // The preset stays on air without its file and now counts as changed.
    EXPECT_TRUE(Model().status.preset_changed);
}

TEST_F(StorageFollower, UnsavedEditsAreMeasuredAgainstTheFileIfItLoads) {
    StartWithTwoPresets();
    EditDrive(3);
    Write("A.pst", R"({"presetinfo": {"name": "A", "factory_name": "Vexmor - Natural"}, "preset": 1})");
    // The file's values are unusable, so the 1 from the earlier file stays the measure.
    EXPECT_EQ(Model().saved.limiter.drive, 1);

    for (const int drive : {2, 3}) {
        PutPreset("A", drive);
        Updated("A.pst");
        EXPECT_EQ(Model().preset.limiter.drive, 3);
        EXPECT_EQ(Model().saved.limiter.drive, drive);
        // With 2 in the file the live 3 still differs; with 3 the file has caught up with the edit
        // and nothing is pending.
        EXPECT_EQ(Model().status.preset_changed, drive != 3);
    }
}

TEST_F(StorageFollower, TheStateOfASecondInstanceBringsItsSettingsAndItsPreset) {
    StartWithTwoPresets();
    Instance other({}, storage);
    ASSERT_TRUE(other.presets.LoadState());
    ASSERT_TRUE(other.presets.Load("B"));
    other.model.settings.gain.in = -6;
    other.model.preset.limiter.drive = 5;
    ASSERT_TRUE(other.presets.SaveState());

    Updated("state.json");
    EXPECT_EQ(instance->chainSettings.gain.in, -6);
    EXPECT_EQ(Model().presetinfo.name, "B");
    // The other instance stored its edited drive of 5 in the state, but the follower loads B from
    // its preset file, which has 2.
    EXPECT_EQ(instance->chainPreset.limiter.drive, 2);
    EXPECT_TRUE(log.Has(Severity::Verb, "State update from storage change"));
}

TEST_F(StorageFollower, ItsOwnWriteDoesNotRevertNewerEdits) {
    StartWithTwoPresets();
    Model().settings.gain.in = -3.6f;
    ASSERT_TRUE(Presets().SaveState());
    const std::string own = Files()["state.json"];
    Model().settings.gain.in = -9;
    ASSERT_TRUE(Presets().Load("B"));

    Updated("state.json");
    // A second notice for the same write must be ignored like the first.
    Updated("state.json");
    EXPECT_EQ(Model().settings.gain.in, -9);
    EXPECT_EQ(Model().presetinfo.name, "B");

    // Once another program has written, the same content is a restored backup.
    Write("state.json", R"({"settings": {}, "presetinfo": {"name": "B"}})");
    Write("state.json", own);
    // The same text as at the first notice, but now it is followed, which takes back the unsaved
    // -9 and the load of B.
    EXPECT_EQ(Model().settings.gain.in, -3.6f);
    EXPECT_EQ(Model().presetinfo.name, "A");
}

TEST_F(StorageFollower, SettingsAreTakenWholeOrNotAtAllAndThenReachTheChain) {
    // In the third case the bad "out" also keeps the good "in" of -1 from being taken. In the last
    // three the settings are good and are used, although the preset part is missing or fails and
    // the update is reported as failed.
    const std::pair<const char*, float> cases[] = {
        {"1 2", 0},
        {R"({"presetinfo": {"name": "B"}})", 0},
        {R"({"settings": {"gain": {"in": -1, "out": 99}}, "presetinfo": {"name": "B"}})", 0},
        {R"({"settings": {"gain": {"in": -2}}})", -2},
        {R"({"settings": {"gain": {"in": -3}}, "presetinfo": 1})", -3},
        {R"({"settings": {"gain": {"in": -4}}, "presetinfo": {"name": "Missing"}})", -4},
    };
    StartWithTwoPresets();
    // The rounds share one instance. The cases that must leave the gain at 0 come first, and the
    // later gains all differ, so a value left from the round before would show.
    for (const auto& [content, gain] : cases) {
        SCOPED_TRACE(content);
        log.Clear();
        Write("state.json", content);
        EXPECT_TRUE(log.Has(Severity::Warn, "State update from storage failed"));
        EXPECT_EQ(Model().settings.gain.in, gain);
        EXPECT_EQ(instance->chainSettings.gain.in, gain);
        EXPECT_EQ(Model().presetinfo.name, "A");
    }
}

TEST_F(StorageFollower, APresetFileThatCannotBeReadKeepsItsPlaceInTheList) {
    StartWithTwoPresets();
    storage->Fail(Fault::Read, "A.pst");
    // The notice for C makes the list be read anew while A.pst cannot be read.
    PutPreset("C", 3);
    Updated("C.pst");
    EXPECT_EQ(Listed(), (Names{"A", "B", "C"}));

    Files()["A.pst"] = "1 2";  // damaged, it is no preset
    storage->Heal();
    Updated("A.pst");
    EXPECT_EQ(Listed(), (Names{"B", "C"}));
}

TEST_F(StorageFollower, TheNextSaveMendsADamagedOrDeletedStateFile) {
    StartWithTwoPresets({{"STATE_ONAIR", "now"}});
    ASSERT_TRUE(Presets().SaveState());
    const std::string goodState = Files()["state.json"], goodOnAir = Files()["now.onair"];
    enum class Harm { Damaged, Deleted, DeletedUnannounced };  // the last as with no watch, or a notice lost
    for (const Harm harm : {Harm::Damaged, Harm::Deleted, Harm::DeletedUnannounced}) {
        SCOPED_TRACE(static_cast<int>(harm));
        for (const char* file : {"state.json", "now.onair"}) {
            if (harm == Harm::Damaged) {
                Write(file, "1 2");
            } else {
                Files().erase(file);
                if (harm == Harm::Deleted) Presets().OnFileChanged(file, /*deleted=*/true);
            }
        }
        // A harm that is seen asks for the save, and shows until it is made.
        const bool seen = harm != Harm::DeletedUnannounced;
        // Reads the count and resets it for the next round. Each of the two files asks for one
        // save.
        EXPECT_EQ(std::exchange(instance->saveRequests, 0), seen ? 2 : 0);
        EXPECT_EQ(Model().status.state_unsaved, seen);
        // Nothing in the model has changed since the last save, so with an unannounced deletion
        // SaveState must find out by itself that the files are gone.
        ASSERT_TRUE(Presets().SaveState());
        EXPECT_FALSE(Model().status.state_unsaved);
        EXPECT_EQ(Files()["state.json"], goodState);
        EXPECT_EQ(Files()["now.onair"], goodOnAir);
    }
}

TEST_F(StorageFollower, TheOnAirFileAloneChoosesThePresetUnlessEditsArePending) {
    StartWithTwoPresets({{"STATE_ONAIR", "now"}});
    Write("state.json", R"({"settings": {}, "presetinfo": {"name": "B"}})");
    Write("now.onair", R"({"presetinfo": {"name": "C"}})");
    EXPECT_TRUE(log.Has(Severity::Warn, "On-air preset update from storage failed"));
    // B in state.json is ignored because an on-air file is in use, and C does not exist yet.
    EXPECT_EQ(Model().presetinfo.name, "A");

    PutPreset("C", 3);
    // The on-air file is the same as before, so a notice that failed must not count as dealt with.
    Updated("now.onair");
    EXPECT_TRUE(log.Has(Severity::Verb, "On-air preset update from storage change : C"));
    EXPECT_EQ(instance->chainPreset.limiter.drive, 3);

    EditDrive(4);
    Write("now.onair", R"({"presetinfo": {"name": "B"}})");
    EXPECT_TRUE(log.Has(Severity::Warn, "pending modifications are not saved, not following"));
    EXPECT_EQ(Model().presetinfo.name, "C");
}

TEST_F(StorageFollower, ItsOwnOnAirFileDoesNotTakeBackALaterSaveAs) {
    StartWithTwoPresets({{"STATE_ONAIR", "now"}});
    ASSERT_TRUE(Presets().Save("C"));
    // This notice is for the file written at the start, when A was on air. No SaveState has run
    // since, and following the file would put A back in place of C.
    Updated("now.onair");
    EXPECT_EQ(Model().presetinfo.name, "C");
}

}  // namespace
}  // namespace vantik
