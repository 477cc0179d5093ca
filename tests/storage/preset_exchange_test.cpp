/*
 * Covers the ways in and out of the preset store: New copies factory presets, Import takes JSON,
 * and Export and ExportFactory bundle several presets into one document. Lists of names are passed
 * as one string with colons between them. A name that is taken gets a number in brackets, up to
 * 1000. A command that fails reports it in its result or in the log, and the tests check which
 * presets it leaves behind.
 */
#include "storage/storage_fixture.h"

namespace vantik {
namespace {

struct PresetExchange : StorageTest {
    PresetExchange() { StartWithTwoPresets(); }

    std::vector<std::string> created;
    Json bundle;
};

TEST_F(PresetExchange, NewNumbersNamesWhoseFileExistsEvenIfItIsBroken) {
    Files()["Mix(1).pst"] = "{}";
    // The empty part after the last colon is ignored. The first preset takes "Mix"; for the
    // second, "Mix(1)" is blocked by a file that is not even listed, which leaves "Mix(2)".
    ASSERT_TRUE(Presets().New(Concat(kNatural, ":", kTazolic, ":"), "Mix", created));
    EXPECT_THAT(created, testing::ElementsAre("Mix", "Mix(2)"));
    EXPECT_EQ(Files()["Mix(1).pst"], "{}");
    EXPECT_EQ(KeysOf(Parsed(Files()["Mix(2).pst"])), Names{"presetinfo"});
    EXPECT_EQ(Stored("Mix(2).pst", "presetinfo.library"), R"(["Tazolic II"])");

    // Without a given name, the display name is used. The empty name in the middle ends the
    // command: Rock, made before it, stays, and the one after it is never made.
    EXPECT_FALSE(Presets().New("Vexmor - Rock::Vexmor - AC", std::nullopt, created));
    EXPECT_TRUE(log.Has(Severity::Error, "New preset : failed to load factory "));
    EXPECT_EQ(Listed(), (Names{"A", "B", "Mix", "Mix(2)", "Rock"}));
    EXPECT_EQ(Model().presetinfo.name, "A");
}

TEST_F(PresetExchange, AFactoryPresetWithoutADisplayNameGivesItsFullName) {
    ASSERT_TRUE(Presets().New(kTazolic, std::nullopt, created));
    EXPECT_THAT(created, testing::ElementsAre(kTazolic));
}

TEST_F(PresetExchange, NumberingEndsAtAThousand) {
    // Takes the numbers 1 to 999, so only 1000 is left for the first call and nothing for the
    // next.
    for (int number = 1; number < 1000; ++number) Files()[Concat("A(", std::to_string(number), ").pst")] = "{}";
    ASSERT_TRUE(Presets().New(kNatural, "A", created));
    EXPECT_THAT(created, testing::ElementsAre("A(1000)"));
    EXPECT_FALSE(Presets().New(kNatural, "A", created));
    EXPECT_EQ(Presets().Import("A", Parsed(Files()["A.pst"])).message,
              "Failed to import preset: can not import more preset A(1000)");
}

TEST_F(PresetExchange, EveryNameThatAClientMayGiveCanBeNumberedUpToAThousandAndStillBeAFileName) {
    for (const FactoryPreset& factory : GetFactoryPresets()) {
        EXPECT_LE((factory.displayname.empty() ? factory.name : factory.displayname).size(), kMaxPresetNameBytes);
    }
    const std::string longest(kMaxPresetNameBytes, '/');  // each byte becomes three in the file name
    for (int number = 1; number < 1000; ++number) {
        Files()[PresetFileName(Concat(longest, "(", std::to_string(number), ")"))] = "{}";
    }
    // The first round gets the bare name and the second the highest number, which gives the
    // longest file name that can arise.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(Presets().New(kNatural, longest, created));
    EXPECT_EQ(created.back(), longest + "(1000)");
    // 255 bytes is the usual limit for a file name on Linux.
    EXPECT_LE(PresetFileName(created.back()).size(), 255u);

    // One byte too long to be numbered, so it is refused although the bare name is free.
    const std::string beyond(CPresetFiles::kMaxNumberedNameBytes + 1, 'n');
    EXPECT_EQ(Presets().New(kNatural, beyond, created).message,
              Concat("Failed to create preset: can not create more preset ", beyond));
}

TEST_F(PresetExchange, ARefusedImportLeavesNoTrace) {
    const std::pair<const char*, const char*> cases[] = {
        {"3", "Failed to import preset: invalid data"},
        {R"({"presetinfo": []})",
         "Failed to import preset: invalid presetinfo data: JSON is not an object but Array ([])"},
        {R"({"presetinfo": {}})", "Failed to import preset: Factory preset does not exists"},
        {R"({"presetinfo": {"factory_name": "Vexmor - AC"}, "preset": 1})", " JSON is not an object but Number (1)"},
        {R"({"presetinfo": {"factory_name": "Vexmor - AC"}})", "Failed to save imported preset X (Input/output error)"},
    };
    const auto files = Files();
    // Only the last case gets as far as the storage. The others must be refused for their data
    // first, as their messages show.
    storage->Fail(Fault::Open);
    for (const auto& [content, message] : cases) EXPECT_EQ(Presets().Import("X", Parsed(content)).message, message);
    EXPECT_FALSE(Presets().New(kNatural, "X", created));
    EXPECT_EQ(Listed(), (Names{"A", "B"}));
    EXPECT_EQ(Files(), files);
}

TEST_F(PresetExchange, ExportBundlesDifferencesWithTheUnsavedEditsOfTheOnAirPreset) {
    EditDrive(3);
    Model().processorname = "Studio \"1\"";
    ASSERT_TRUE(Presets().Export("B:A:B:", bundle));
    EXPECT_THAT(PrintJson(bundle), testing::StartsWith(R"({"processor":"Studio \"1\"","presets":{"B":{"presetinfo":)"));
    // The bundle keeps the order asked for, and a name given twice appears twice.
    EXPECT_EQ(KeysOf(bundle["presets"]), (Names{"B", "A", "B"}));
    EXPECT_EQ(KeysOf(At(bundle, "presets.A")), (Names{"presetinfo", "preset"}));
    EXPECT_TRUE(At(bundle, "presets.A.presetinfo.onair").IsString());
    // A is on air, so its unsaved drive of 3 is exported and not the stored 1. B comes from its
    // file.
    EXPECT_EQ(PrintJson(At(bundle, "presets.A.preset")), R"({"limiter":{"drive":3.0}})");
    EXPECT_EQ(PrintJson(At(bundle, "presets.B.preset")), R"({"limiter":{"drive":2.0}})");

    ASSERT_TRUE(Presets().Export("", bundle));
    EXPECT_EQ(PrintJson(bundle["presets"]), "{}");
}

TEST_F(PresetExchange, RepeatedNamesCannotBlowAnExportUp) {
    EXPECT_EQ(Presets().Export(Join(Names(1000, "A"), ":"), bundle).message,
              "Error exporting preset list: too many repeated names");
}

TEST_F(PresetExchange, OneMissingPresetFailsTheWholeExport) {
    EXPECT_EQ(Presets().Export("A:X:B", bundle).message,
              "Loading preset X: failed to read file (No such file or directory)");
    const JsonResult result = Presets().ExportFactory("A:X:B", bundle);
    EXPECT_FALSE(result);
    // Unlike Export, this command fails with an empty message and gives the reason only in the
    // log.
    EXPECT_EQ(result.FormatMessage(), "");
    EXPECT_TRUE(log.Has(Severity::Error, "Error exportfactory preset X:Loading preset X"));
}

}  // namespace
}  // namespace vantik
