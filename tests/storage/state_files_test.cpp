/*
 * Checks how the state file and the optional on-air file are named, what they hold and when they
 * are written. Each test starts an instance with host parameters, and most then change the model,
 * call SaveState and look at the files, the write count or the log. SaveState is often called
 * twice in a row, as the second call shows whether the first left something pending or would
 * repeat itself.
 */
#include "storage/storage_fixture.h"

namespace vantik {
namespace {

using StateFiles = StorageTest;

TEST_F(StateFiles, TheHostChoosesTheirNames) {
    struct Case {
        const char* state;
        const char* onAir;
        Names files;
    };
    // A missing extension is added, and the check for it minds case: "studio.json" stays,
    // "studio.JSON" becomes "studio.JSON.json". A leading path is dropped, "auth" falls back to
    // state.json even behind a path, and an empty on-air name gives no on-air file.
    const Case cases[] = {
        {"", "", {"A.pst", "state.json"}},
        {"studio", "now", {"A.pst", "now.onair", "studio.json"}},
        {"studio.json", "now.onair", {"A.pst", "now.onair", "studio.json"}},
        {"studio.JSON", "now.json", {"A.pst", "now.json.onair", "studio.JSON.json"}},
        {"../studio", "/etc/now", {"A.pst", "now.onair", "studio.json"}},
        {"auth", "", {"A.pst", "state.json"}},
        {"x/auth.json", "", {"A.pst", "state.json"}},
    };
    for (const auto& [state, onAir, files] : cases) {
        // Without this the state files of the round before would turn up in the list.
        Files().clear();
        PutPreset("A", 1);
        Start({{"STATE_FILENAME", state}, {"STATE_ONAIR", onAir}});
        EXPECT_EQ(storage->List().value(), files) << state;
    }
    EXPECT_TRUE(log.Has(Severity::Warn, "The onair storage path has a path in it, ignored"));
}

TEST_F(StateFiles, TheyHoldNothingThatChangesByItself) {
    StartWithTwoPresets({{"STATE_ONAIR", "now"}});
    EXPECT_EQ(KeysOf(Parsed(Files()["state.json"])), (Names{"settings", "history", "processorname", "presetinfo",
                                                            "preset", "undoredo", "presetfilters", "presetonairtime"}));
    EXPECT_EQ(Stored("state.json", "history"), R"({"unit":"Second"})");
    EXPECT_EQ(Stored("state.json", "preset"), R"({"limiter":{"drive":1.0}})");
    EXPECT_EQ(KeysOf(Parsed(Files()["now.onair"])), Names{"presetinfo"});

    Start({{"STATE_ONAIR", "now"}});
    const int writes = storage->WriteCount();
    // A measured level is not stored, as the history above holds only its unit, so this must not
    // cause a write.
    Model().history.var1.avg.Push(-20);
    EXPECT_TRUE(Presets().SaveState());
    EXPECT_EQ(storage->WriteCount(), writes);

    EditDrive(3);
    EXPECT_TRUE(Presets().SaveState());
    EXPECT_TRUE(Presets().SaveState());
    // Two saves after one edit make one write. The on-air file holds only presetinfo, so a new
    // drive does not touch it.
    EXPECT_EQ(storage->WriteCount(), writes + 1);
}

TEST_F(StateFiles, AFailedWriteIsTriedAgain) {
    StartWithTwoPresets({{"STATE_ONAIR", "now"}});
    ASSERT_TRUE(Presets().Load("B"));

    storage->Fail(Fault::Write, "state");
    EXPECT_FALSE(Presets().SaveState());
    // The second call must fail too: a change whose write failed may not count as saved.
    EXPECT_FALSE(Presets().SaveState());
    EXPECT_TRUE(log.Has(Severity::Error, "Failed to save settings state (Input/output error)"));
    // The on-air file still names A, so it does not run ahead of a state that could not be stored.
    EXPECT_EQ(Stored("now.onair", "presetinfo.name"), R"("A")");

    storage->Heal();
    storage->Fail(Fault::Write, "now");
    EXPECT_FALSE(Presets().SaveState());
    EXPECT_EQ(Stored("state.json", "presetinfo.name"), R"("B")");

    storage->Heal();
    EXPECT_TRUE(Presets().SaveState());
    EXPECT_EQ(Stored("now.onair", "presetinfo.name"), R"("B")");
}

TEST_F(StateFiles, AReadOnlyStateReportsEachChangeOnceAndStillStoresPresets) {
    StartWithTwoPresets({{"STATE_RO", "yes"}, {"STATE_ONAIR", "now"}});
    ASSERT_TRUE(Presets().Save("C"));
    EXPECT_TRUE(Presets().SaveState());
    EXPECT_TRUE(Presets().SaveState());
    EXPECT_EQ(storage->List().value(), (Names{"A.pst", "B.pst", "C.pst"}));
    // One line for the settings and one for the on-air preset; the second SaveState adds none. The
    // log was cleared at the end of the start.
    EXPECT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Has(Severity::Verb3, "Settings changes detected (but state is read-only)"));
    EXPECT_TRUE(log.Has(Severity::Verb3, "On-air changes detected (but state is read-only)"));
}

TEST_F(StateFiles, TheTraceIsOnWhateverValueItsParameterHas) {
    Start();
    EXPECT_FALSE(log.Has(Severity::Verb, "(DEBUG_PRESETLOAD) "));
    // Even "false" switches the trace on, since only the presence of the parameter counts. The 25
    // presets were stored by the first start.
    Start({{"DEBUG_PRESETLOAD", "false"}});
    EXPECT_TRUE(log.Has(Severity::Verb, "(DEBUG_PRESETLOAD) presetlist has 25 presets"));
}

}  // namespace
}  // namespace vantik
