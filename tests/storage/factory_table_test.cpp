#include <zlib.h>

#include <cstdio>

#include "storage/storage_fixture.h"

namespace vantik {

EmbeddedFiles FactoryRowFiles();

namespace {

/// The lines of one of the files below its heading.
std::vector<std::string_view> ExpectedLines(std::string_view file) {
    for (const EmbeddedFile& embedded : FactoryRowFiles()) {
        if (embedded.name != file) continue;
        const auto lines = Split(Trim(embedded.content), '\n');
        return {lines.begin() + 1, lines.end()};
    }
    return {};
}

std::vector<std::string_view> ExpectedRows() {
    return ExpectedLines("factory_rows.txt");
}

/// A checksum of every value of the preset, expert ones included, beside its name.
std::string Fingerprint(const FactoryPreset& factory) {
    const std::string values = PrintJson(AsJSON(factory.preset, JSONFLAG_HIDDEN));
    const auto sum = crc32(0, reinterpret_cast<const Bytef*>(values.data()), static_cast<uInt>(values.size()));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(sum));
    return Concat(hex, " | ", factory.name);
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
        std::vector<std::string> created;
        Json bundle;
        ASSERT_TRUE(Presets().New(factory.name, "Out", created));
        ASSERT_TRUE(Presets().ExportFactory(created.at(0), bundle));

        Json entry = CopyJson(*FindMember(bundle["presets"], created.at(0)));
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

// Stored presets hold only their differences from a factory preset, so a released row can never change.
TEST(FactoryValues, NoRowHasChangedSinceItWasReleased) {
    std::string actual;
    for (const FactoryPreset& factory : GetFactoryPresets()) actual += Fingerprint(factory) + "\n";
    EXPECT_EQ(actual, Join(ExpectedLines("factory_values.txt"), "\n") + "\n");
}

}  // namespace
}  // namespace vantik
