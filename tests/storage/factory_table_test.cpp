#include "storage/storage_fixture.h"

namespace vantik {

EmbeddedFiles FactoryRowFiles();

namespace {

/// The lines of factory_rows.txt below its heading.
std::vector<std::string_view> ExpectedRows() {
    const auto lines = Split(Trim(FactoryRowFiles().front().content), '\n');
    return {lines.begin() + 1, lines.end()};
}

/// In the form of those lines.
std::string Describe(const FactoryPreset& factory) {
    const Json values = AsJSON(factory.preset, JSONFLAG_HIDDEN);
    Names switchedOff;
    for (const auto& stage : values.GetObject()) {
        const Json* on = FindMember(stage.value, "on");
        if (on && !on->GetBool()) switchedOff.emplace_back(StringOf(stage.name));
    }
    const SetupPreset& setup = factory.preset.setup;
    const Names columns{factory.name,
                        Join(factory.library, " "),
                        factory.tags.empty() ? "-" : Join(factory.tags, " "),
                        std::string(DisplayName(setup.preset_mode)),
                        setup.agc_usewide ? "wide" : "2-band",
                        Join(switchedOff, " ")};
    return Join(columns, " | ");
}

void ExpectScreensForTheStagesInUse(const FactoryPreset& factory) {
    const Json values = AsJSON(factory.preset, JSONFLAG_HIDDEN);
    for (const std::string_view stage :
         {"agc", "tonefx", "stereofx", "bandexp", "bandprocess", "bandlook", "bandlim", "bassclip"}) {
        const bool offeredThoughOff = factory.name == kTazolic && stage == "tonefx";
        EXPECT_EQ(At(values, Concat("setup.display_", stage)).GetBool(),
                  At(values, Concat(stage, ".on")).GetBool() || offeredThoughOff)
            << stage;
    }
    EXPECT_NE(factory.preset.setup.display_bandmatricing, factory.preset.bandlook.on);
}

/// A preset sets the ends of these sliders itself; a rate beyond them could not be set again once moved.
void ExpectRatesWithinTheirSliders(const auto& stage) {
    using testing::AllOf, testing::Each, testing::Ge, testing::Le;
    EXPECT_THAT(stage.attack, Each(AllOf(Ge(stage.attack_min), Le(stage.attack_max))));
    EXPECT_THAT(stage.release, Each(AllOf(Ge(stage.release_min), Le(stage.release_max))));
}

struct FactoryTable : StorageTest {
    FactoryTable() { StartWithTwoPresets(); }

    /// The import names the other family's base, so any value that the export left out would come back changed.
    void ExpectToSurviveExportAndImport(const FactoryPreset& factory) {
        std::string created;
        Json bundle;
        ASSERT_TRUE(Presets().New(factory.name, "Out", created));
        ASSERT_TRUE(Presets().ExportFactory(created, bundle));

        Json entry = CopyJson(*FindMember(bundle["presets"], created));
        SetMember(entry["presetinfo"], "factory_name", factory.displayname.empty() ? kNatural : kTazolic);
        ASSERT_EQ(Presets().Import("In", Parsed(PrintJson(entry))).FormatMessage(), "");
        ASSERT_TRUE(Presets().Load(Listed().back()));
        EXPECT_EQ(Model().presetinfo.name, Listed().back());
        EXPECT_TRUE(Model().preset == factory.preset);
    }
};

TEST_F(FactoryTable, EveryRowIsAsListedAndSurvivesExportAndImport) {
    const auto expected = ExpectedRows();
    const auto presets = GetFactoryPresets();
    ASSERT_EQ(presets.size(), expected.size());
    for (std::size_t row = 0; row < presets.size(); ++row) {
        const FactoryPreset& factory = presets[row];
        SCOPED_TRACE(factory.name);
        EXPECT_EQ(Describe(factory), expected[row]);
        ExpectScreensForTheStagesInUse(factory);
        ExpectRatesWithinTheirSliders(factory.preset.agc);
        ExpectRatesWithinTheirSliders(factory.preset.bandprocess);
        ExpectRatesWithinTheirSliders(factory.preset.bandlook);
        ExpectToSurviveExportAndImport(factory);
    }
}

}  // namespace
}  // namespace vantik
