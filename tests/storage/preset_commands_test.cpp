/*
 * Runs the commands for stored presets (load, save, delete and rename) and checks that the model,
 * the preset list and the files still agree afterwards. The tests start with A on air, at drive 1,
 * and B stored, at drive 2 on a different factory preset. Files hold only the differences from the
 * factory preset, so a command that changes a preset's origin must also change what is written.
 * Later tests make the storage fail or refuse writes, to see what a command leaves behind.
 */
#include "storage/storage_fixture.h"

namespace vantik {
namespace {

struct PresetCommands : StorageTest {
    PresetCommands() { StartWithTwoPresets(); }

    // The creation time that both stored presets carry, so a kept date can be told from a new one.
    const Date longAgo = Date::Parse("2024-05-01T10:20:30Z");
};

TEST_F(PresetCommands, LoadPutsAStoredPresetOnAir) {
    // An unsaved edit of A, which loading B must drop.
    EditDrive(3);
    ASSERT_TRUE(Presets().Load("B"));

    PresetRecord expected = FindFactoryPreset(kTazolic)->preset;
    EXPECT_TRUE(Model().factory == expected);
    expected.limiter.drive = 2;
    EXPECT_TRUE(instance->chainPreset == expected);
    EXPECT_TRUE(Model().saved == expected);
    EXPECT_FALSE(Model().status.preset_changed);
    EXPECT_FALSE(Model().undoredo.HasUndo());
    EXPECT_EQ(Model().presetinfo.modify, longAgo);
    EXPECT_NEAR(Model().presetinfo.onair.ToTime(), std::time(nullptr), 60);
    EXPECT_TRUE(Model().presetlist[1] == Model().presetinfo);
}

TEST_F(PresetCommands, AClientGetsTheUndoStepsOfThePresetThatWasLoaded) {
    for (const char* name : {"A", "B"}) {  // One step each, so that their stacks count alike.
        ASSERT_TRUE(Presets().Load(name));
        EditDrive(3);
        ASSERT_TRUE(Presets().Save());
    }
    // The same client copy is kept over all three loads. Each stack holds one step, so comparing
    // only their sizes would find no change and leave the client with the steps of the preset
    // before.
    json_undoredo client;
    for (const auto& [name, drive] : {std::pair{"A", 1}, {"B", 2}, {"A", 1}}) {
        ASSERT_TRUE(Presets().Load(name));
        Json change;
        DiffToJSON(change, Model().undoredo, client);
        EXPECT_EQ(At(change, "undo.tarvex_class.set.0.action.preset.limiter.drive").GetDouble(), drive);
    }
}

TEST_F(PresetCommands, AFactoryPresetIsOnAirUnlistedUntilItIsSaved) {
    // "Rock" is only a display name, and a factory preset is loaded by its full name.
    EXPECT_EQ(Presets().Load("Rock", "Rock").message, "Invalid Factory Preset Rock");
    ASSERT_TRUE(Presets().Load(kTazolic, kTazolic));
    EXPECT_EQ(Model().presetinfo.tags, Names{"NW16"});
    EXPECT_EQ(Listed(), (Names{"A", "B"}));

    ASSERT_TRUE(Presets().Save());
    EXPECT_EQ(Listed(), (Names{"A", "B", kTazolic}));
    // Nothing differs from the factory preset yet, so the stored difference is empty.
    EXPECT_EQ(Stored(PresetFileName(kTazolic), "preset"), "{}");
    EXPECT_EQ(Presets().Load(kTazolic, kTazolic).message, Concat("Preset already exist ", kTazolic));
}

TEST_F(PresetCommands, SaveUnderANewNameWritesOnlyTheDifferences) {
    EditDrive(3);
    Model().preset.agc.hp_on = true;  // an expert field
    ASSERT_TRUE(Presets().Save("C"));

    const Json file = Parsed(Files().at("C.pst"));
    EXPECT_EQ(KeysOf(file), (Names{"presetinfo", "preset", "undoredo"}));
    EXPECT_EQ(KeysOf(file["presetinfo"]), (Names{"name", "factory_name", "create", "modify", "library", "tags"}));
    EXPECT_EQ(PrintJson(file["preset"]), R"({"agc":{"hp_on":true},"limiter":{"drive":3.0}})");
    EXPECT_EQ(Listed(), (Names{"A", "B", "C"}));
    EXPECT_GT(Model().presetinfo.create.ToTime(), longAgo.ToTime());
    EXPECT_TRUE(Model().saved == Model().preset);
    EXPECT_FALSE(Model().status.preset_changed);
}

TEST_F(PresetCommands, SaveOverAnotherPresetTakesItsOriginAndKeepsTheSound) {
    Model().presetinfo.tags = {"night"};
    // B is based on another factory preset than A. The differences must be worked out anew against
    // that base, or loading B would give another sound than this copy.
    const PresetRecord live = Model().preset;
    ASSERT_TRUE(Presets().Save("B"));
    EXPECT_EQ(Model().presetinfo.factory_name, kTazolic);
    EXPECT_TRUE(Model().factory == FindFactoryPreset(kTazolic)->preset);
    EXPECT_EQ(Model().presetinfo.create, longAgo);
    EXPECT_GT(Model().presetinfo.modify.ToTime(), longAgo.ToTime());
    EXPECT_EQ(Model().presetlist[1].tags, Names{"night"});

    ASSERT_TRUE(Presets().Load("B"));
    EXPECT_TRUE(Model().preset == live);
}

TEST_F(PresetCommands, DeleteSparesTheOnAirPresetAndUnlistedFiles) {
    ASSERT_TRUE(Presets().Save("Gone"));
    ASSERT_TRUE(Presets().Load("B"));
    // Leaves "Gone" listed without a file, while "Unlisted" below is a file that is not listed.
    // The first must vanish from the list and the second must keep its file, and neither makes the
    // command fail.
    Files().erase("Gone.pst");
    PutPreset("Unlisted", 0);

    EXPECT_TRUE(Presets().Delete(Names{"B", "Unlisted", "Gone", "A"}));
    EXPECT_EQ(Listed(), Names{"B"});
    EXPECT_EQ(storage->List().value(), (Names{"B.pst", "Unlisted.pst", "state.json"}));
    EXPECT_TRUE(log.Has(Severity::Error, "Preset:Unlisted not found!"));
    EXPECT_TRUE(log.Has(Severity::Error, "Preset:Gone can not be deleted, file does not exist, "));

    ASSERT_TRUE(Presets().SaveState());
    // Only B is left, so the times of deleted presets must not stay in the state.
    EXPECT_EQ(Parsed(Stored("state.json", "presetonairtime")).Size(), 1u);
}

TEST_F(PresetCommands, AFileThatCannotBeRemovedStaysListed) {
    ASSERT_TRUE(Presets().Save("C"));
    // C is on air after the save, so both A and B may be deleted. The failure on A must not keep B
    // from being removed.
    storage->Fail(Fault::Remove, "A");
    EXPECT_FALSE(Presets().Delete(Names{"A", "B"}));
    EXPECT_EQ(Listed(), (Names{"A", "C"}));
}

TEST_F(PresetCommands, RenameMovesTheStoredPresetAndLeavesEditsUnsaved) {
    EditDrive(3);
    ASSERT_TRUE(Presets().Save());
    // Made after the save: the rename must keep 4 on air but carry the stored 3, with its one undo
    // step, into the new file.
    EditDrive(4);

    ASSERT_TRUE(Presets().Rename("B", "Y"));
    EXPECT_EQ(Model().presetinfo.name, "A");
    ASSERT_TRUE(Presets().Rename("A", "Z"));
    EXPECT_EQ(Model().presetinfo.name, "Z");
    EXPECT_EQ(Model().preset.limiter.drive, 4);
    EXPECT_EQ(Listed(), (Names{"Y", "Z"}));
    EXPECT_TRUE(Model().presetlist[1].onair.IsSet());
    EXPECT_EQ(storage->List().value(), (Names{"Y.pst", "Z.pst", "state.json"}));

    ASSERT_TRUE(Presets().Load("Z"));
    EXPECT_EQ(Model().preset.limiter.drive, 3);
    EXPECT_EQ(Model().undoredo.undo.size(), 1u);
    EXPECT_EQ(Model().presetinfo.create, longAgo);
}

TEST_F(PresetCommands, RenameNeverOverwrites) {
    PutPreset("Unlisted", 0);
    // A slash in a preset name becomes a similar character in the file name, so this is the file
    // of preset "a/b". It has no presetinfo and cannot be loaded, yet it must still block its
    // name.
    Files()["a∕b.pst"] = "{}";
    const auto before = Files();
    EXPECT_EQ(Presets().Rename("A", "B").message, "Error renaming preset A. Preset Balready exist");
    EXPECT_EQ(Presets().Rename("A", "a/b").message, "Preset Rename:a∕b.pst file already exist, ");
    EXPECT_EQ(Presets().Rename("Unlisted", "C").message, "Preset:Unlisted not found!");
    EXPECT_EQ(Presets().Rename("a/b", "C").message, "Loading preset a/b: no presetinfo");
    EXPECT_EQ(Files(), before);
}

TEST_F(PresetCommands, AFailingStorageLeavesModelAndFilesAsTheyWere) {
    EditDrive(3);
    const std::string model = Snapshot();
    const auto files = Files();

    storage->Fail(Fault::Open);
    EXPECT_EQ(Presets().Save("C").message, "Failed to save preset C (Input/output error)");
    EXPECT_FALSE(Presets().Save("B"));
    EXPECT_FALSE(Presets().Rename("A", "C"));
    storage->Heal();
    // Opening works again and only the removal of A fails. If C.pst has been written by then, it
    // must be gone again for the files to match.
    storage->Fail(Fault::Remove, "A");
    EXPECT_EQ(Presets().Rename("A", "C").message, "Failed to rename preset A to C (Input/output error)");

    EXPECT_EQ(Snapshot(), model);
    EXPECT_EQ(Files(), files);
}

TEST_F(PresetCommands, OnReadOnlyStorageOnlyTheModelChanges) {
    storage->SetReadOnly(true);
    const auto files = Files();
    std::vector<std::string> created;
    EditDrive(3);
    // C goes on air here, which is why B can be deleted below. The edit counts as saved although
    // no file is written.
    EXPECT_TRUE(Presets().Save("C"));
    EXPECT_TRUE(Presets().Rename("A", "D"));
    EXPECT_TRUE(Presets().Delete(Names{"B"}));
    EXPECT_TRUE(Presets().New(kNatural, "E", created));
    EXPECT_TRUE(Presets().Import("F", Parsed(files.at("A.pst"))));

    EXPECT_EQ(Listed(), (Names{"C", "D", "E", "F"}));
    EXPECT_FALSE(Model().status.preset_changed);
    EXPECT_EQ(Files(), files);
}

}  // namespace
}  // namespace vantik
