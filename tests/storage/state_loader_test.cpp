/*
 * Checks what LoadState makes of the files it finds: none, unusable ones, partly damaged ones and
 * good ones. Many tests store an edited state with SaveEditedState, harm one file or member, start
 * again and look at what is left. The settings and the on-air preset are checked by separate
 * helpers, so that a test can show that damage to one leaves the other alone. Each start drops the
 * running instance, so only what is in the files carries over.
 */
#include "storage/storage_fixture.h"

namespace vantik {
namespace {

struct StateLoader : StorageTest {
    /// Leaves a state with changed settings, and with an unsaved edit to "A".
    void SaveEditedState(const CParameters& parameters = {}) {
        // Some tests call this in a loop, and an on-air file left by the round before would change
        // the next start.
        Files().clear();
        StartWithTwoPresets(parameters);
        // A.pst keeps drive 1 while the state gets drive 3 and one undo step. The tests tell by
        // these numbers where a loaded preset came from.
        EditDrive(3);
        Model().settings.gain.in = -6;
        Model().history.unit = HistoryUnit::Hour;
        Model().processorname = "Studio";
        Model().presetfilters.tags = {"night"};
        ASSERT_TRUE(Presets().SaveState());
    }

    void ExpectSettingsKept() {
        // Read from the chain and not from the model, so this also shows that the loaded settings
        // were passed on.
        EXPECT_EQ(instance->chainSettings.gain.in, -6);
        EXPECT_EQ(Model().history.unit, HistoryUnit::Hour);
        EXPECT_EQ(Model().processorname, "Studio");
        EXPECT_EQ(Model().presetfilters.tags, Names{"night"});
    }

    void ExpectOnAir(std::string_view name, float drive, std::size_t undoSteps) {
        EXPECT_EQ(Model().presetinfo.name, name);
        EXPECT_EQ(instance->chainPreset.limiter.drive, drive);
        EXPECT_EQ(Model().undoredo.undo.size(), undoSteps);
    }

    void ExpectDefaultOnAir() {
        EXPECT_EQ(Model().presetinfo.name, "Natural");
        EXPECT_EQ(Model().presetinfo.factory_name, kNatural);
        EXPECT_TRUE(instance->chainPreset == DefaultFactoryPreset().preset);
        EXPECT_EQ(instance->chainSettings, instance->model.settings);
    }

    // The value is JSON text, so a string needs its own quotes. The state file must already be
    // stored.
    void ChangeState(std::string_view key, std::string_view value) {
        Json state = Parsed(Files()["state.json"]);
        SetMember(state, key, Parsed(value));
        Files()["state.json"] = PrintJson(state);
    }

    const CParameters withOnAirFile{{"STATE_ONAIR", "now"}};
};

// Without a state

TEST_F(StateLoader, AFirstStartCreatesTheDefaultPresets) {
    EXPECT_FALSE(Start());
    ExpectDefaultOnAir();
    // The 25 default presets and the state file.
    EXPECT_EQ(Files().size(), 25u + 1);
    EXPECT_EQ(Listed().size(), 25u);
    EXPECT_EQ(Model().factorylist.size(), 25u);
    EXPECT_EQ(Stored("Rock.pst", "presetinfo.factory_name"), R"("Vexmor - Rock")");
    // Only the default preset has been on air so far.
    EXPECT_EQ(Parsed(Stored("state.json", "presetonairtime")).Size(), 1u);
    EXPECT_TRUE(Start());
}

TEST_F(StateLoader, TheDefaultGoesOnAirWhenNoPresetLoads) {
    const std::string badValues = R"({"presetinfo": {"name": "X", "factory_name": "Vexmor - AC"}, "preset": 1})";
    for (const auto& [file, content] :
         {std::pair<std::string, std::string>{"Natural.pst", "{}"}, {"X.pst", badValues}}) {
        // Replaces all files, so the state that the round before may have stored cannot help this
        // start. The first round has a file with the default's name but nothing in it, the second
        // a known factory preset with unusable values.
        Files() = {{file, content}};
        EXPECT_FALSE(Start());
        ExpectDefaultOnAir();
        EXPECT_TRUE(Model().saved == Model().preset);
        EXPECT_EQ(Files()[file], content);
    }

    Files().clear();
    storage->SetReadOnly(true);
    EXPECT_FALSE(Start());
    ExpectDefaultOnAir();
    EXPECT_TRUE(Files().empty());
}

TEST_F(StateLoader, AnUnusableStorageIsLeftAlone) {
    struct Unusable : CFaultyProvider {
        bool IsOK() override { return false; }
    };
    storage = std::make_shared<Unusable>();
    // True here, unlike a first start on an empty but working storage, and nothing is written.
    EXPECT_TRUE(Start());
    ExpectDefaultOnAir();
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(log.Has(Severity::Warn, "LoadState: no good provider"));
}

TEST_F(StateLoader, AmongStoredPresetsTheRequestBeatsTheDefaultNamesWhichBeatTheNewest) {
    const auto chosen = [&] {
        // The read-only state keeps a start from storing its choice, which would otherwise decide
        // the next one.
        EXPECT_FALSE(Start({{"STATE_ONAIR", "now"}, {"STATE_RO", "1"}}));
        return Model().presetinfo.name;
    };
    PutPreset("Newest", 0);
    PutPreset("Just as new", 0);
    // Both have the same date, and the one that sorts first by name is taken.
    EXPECT_EQ(chosen(), "Just as new");
    PutPreset("Natural", 0, kNatural, "2020-01-01T00:00:00Z");  // as a first start stores it
    EXPECT_EQ(chosen(), "Natural");
    PutPreset(kNatural, 0, kNatural, "2019-01-01T00:00:00Z");
    Files()["now.onair"] = R"({"presetinfo": {"name": "Missing"}})";
    // The full factory name wins with the oldest date of all, 2019 against 2020 and 2024. The
    // request for a preset that does not exist is passed over and does not stop the choice.
    EXPECT_EQ(chosen(), kNatural);
    Files()["now.onair"] = R"({"presetinfo": {"name": "Newest"}})";
    EXPECT_EQ(chosen(), "Newest");
}

TEST_F(StateLoader, AnUnusableStateFileIsKept) {
    for (const char* content : {"1 2", R"({"processorname": "Studio"})", "[]"}) {
        Files()["studio.json"] = content;
        EXPECT_FALSE(Start({{"STATE_FILENAME", "studio"}, {"STATE_RO", "1"}}));
        EXPECT_EQ(Files()["studio.json"], content);

        EXPECT_FALSE(Start({{"STATE_FILENAME", "studio"}}));
        // From the second round on there already is a studio.json.old, which must be replaced.
        EXPECT_EQ(Files()["studio.json.old"], content);
        // The second content has a processor name but no settings. The default name here shows
        // that such a file is not used even in part.
        EXPECT_EQ(Stored("studio.json", "processorname"), R"("My Processor Name")");
    }
}

// With a state

TEST_F(StateLoader, ARestartGivesTheSameModel) {
    for (const CParameters& parameters : {CParameters{}, withOnAirFile}) {
        SaveEditedState(parameters);
        const std::string before = Snapshot();
        EXPECT_TRUE(Start(parameters));
        EXPECT_EQ(Snapshot(), before);
        // The saved values come from A.pst with drive 1, the live ones from the state with drive
        // 3.
        EXPECT_TRUE(Model().status.preset_changed);
        ExpectOnAir("A", 3, 1);
        ExpectSettingsKept();
    }
}

TEST_F(StateLoader, ABadMemberCostsOnlyItself) {
    SaveEditedState();
    ChangeState("history", R"({"unit": "Hour", "var1": 5})");
    // The second entry is bad, so the whole list of times is dropped, the good entry for A
    // included. In the history, by contrast, the good unit next to the bad member is kept.
    ChangeState("presetonairtime", R"([{"name": "A", "onair": "2024-05-01T10:20:30Z"}, 5])");
    ChangeState("undoredo", "5");
    // With A.pst gone there is nothing to measure the edits against, so the factory preset takes
    // the place of the saved one while the drive of 3 stays on air.
    Files().erase("A.pst");

    EXPECT_TRUE(Start());
    ExpectSettingsKept();
    ExpectOnAir("A", 3, 0);
    EXPECT_FALSE(Model().presetinfo.onair.IsSet());
    EXPECT_TRUE(Model().saved == DefaultFactoryPreset().preset);
    for (const char* text : {"reload history JSON is not an object but Number (5) in var1",
                             "reload presetonairtime: JSON is not an object but Number (5) in [1]",
                             "reload undoredo: JSON", "Error loading saved preset A keeping factory as saved:"}) {
        EXPECT_TRUE(log.Has(Severity::Error, text)) << text;
    }
}

TEST_F(StateLoader, ANamelessPresetIsNamedAfterItsFactoryPreset) {
    SaveEditedState();
    ChangeState("presetinfo", R"({"factory_name": "Vexmor - Rock"})");
    EXPECT_TRUE(Start());
    // Only the name is filled in; the edited drive and the undo step stay.
    ExpectOnAir("Rock", 3, 1);
    EXPECT_TRUE(Model().presetinfo.create.IsSet());
    EXPECT_EQ(Model().presetinfo.modify, Model().presetinfo.create);
}

TEST_F(StateLoader, AnUnknownFactoryPresetCostsOnlyThePreset) {
    SaveEditedState();
    ChangeState("presetinfo", R"({"name": "A", "factory_name": "Gone"})");
    EXPECT_TRUE(Start());
    ExpectSettingsKept();
    // Drive 0 is neither the edited 3 nor the 1 in A.pst: the values come from the default factory
    // preset, and only the name A remains.
    ExpectOnAir("A", 0, 0);
    EXPECT_EQ(Model().presetinfo.factory_name, kNatural);
    EXPECT_TRUE(Model().saved == Model().preset);
    EXPECT_FALSE(Model().status.preset_changed);
}

TEST_F(StateLoader, AMissingOrDamagedOnAirFileCostsOnlyThePreset) {
    for (const char* content : {"", "1 2", "{}"}) {
        SaveEditedState();
        // The state was saved without an on-air name, so with the empty content there is no on-air
        // file at all.
        if (*content) Files()["now.onair"] = content;
        EXPECT_FALSE(Start(withOnAirFile));
        ExpectSettingsKept();
        // Drive 1 comes from A.pst. The edit to 3 is still in state.json but is not laid over it.
        ExpectOnAir("A", 1, 0);
        EXPECT_EQ(Stored("state.json", "processorname"), R"("Studio")");
        EXPECT_EQ(Stored("now.onair", "presetinfo.name"), R"("A")");
    }
}

TEST_F(StateLoader, EditsAreLaidOnlyOverThePresetTheyWereMadeOn) {
    SaveEditedState(withOnAirFile);
    const auto restartWith = [&](const char* presetInfo) {
        Files()["now.onair"] = Concat(R"({"presetinfo": )", presetInfo, "}");
        EXPECT_TRUE(Start(withOnAirFile));
        ExpectSettingsKept();
    };
    restartWith(R"({"name": "A"})");
    ExpectOnAir("A", 3, 1);
    restartWith(R"({"name": "B"})");
    // Drive 2 is B's own value; the edit and its undo step belong to A and are left out.
    ExpectOnAir("B", 2, 0);
    EXPECT_FALSE(Model().status.preset_changed);
    restartWith(R"({"name": "Never saved", "factory_name": "TZ II - NW16 - Natural"})");
    // No file has this name, so the values come from the factory preset named in the on-air file.
    ExpectOnAir("Never saved", FindFactoryPreset(kTazolic)->preset.limiter.drive, 0);
}

TEST_F(StateLoader, TheOldPairOfFilesIsConvertedOnceThatCanBeSaved) {
    PutPreset("A", 1);
    // Both old files hold a drive. The 3 from onair.json must win over this 5, while the gain
    // comes from here.
    Files()["state.json"] = R"({"settings": {"gain": {"in": -6}}, "preset": {"limiter": {"drive": 5}}})";
    Files()["onair.json"] =
        R"({"presetinfo": {"name": "A", "factory_name": "Vexmor - Natural"}, "preset": {"limiter": {"drive": 3}}})";
    const auto before = Files();

    EXPECT_TRUE(Start({{"STATE_RO", "1"}}));
    ExpectOnAir("A", 3, 0);
    storage->Fail(Fault::Open);
    EXPECT_TRUE(Start());
    // Neither a read-only state nor a storage that fails to open may cost one of the old files.
    EXPECT_EQ(Files(), before);

    storage->Heal();
    EXPECT_TRUE(Start());
    EXPECT_EQ(storage->List().value(), (Names{"A.pst", "state.json"}));
    // Now onair.json is gone, so this start shows that the converted state alone holds both the
    // preset and the settings.
    EXPECT_TRUE(Start());
    ExpectOnAir("A", 3, 0);
    EXPECT_EQ(Model().settings.gain.in, -6);
}

}  // namespace
}  // namespace vantik
