/*
 * Pins down the built-in factory presets: the make-up and order of their list, the lookup by name,
 * and how far two of them are from a default PresetRecord. The last test reads the embedded data
 * itself and looks up its keys in the JSON of a default record, hidden parameters included.
 */
#include <set>

#include "storage/storage_fixture.h"

namespace vantik {
namespace {

// Counts the members one level below the stages, so {"agc":{"hp_on":true},"limiter":{"drive":3.0}}
// gives 2. An array counts once, however many of its elements differ.
int CountDifferences(const PresetRecord& preset) {
    PresetRecord defaults;
    Json differences;
    DiffToJSON(differences, preset, defaults, JSONFLAG_HIDDEN);
    int count = 0;
    for (const auto& stage : differences.GetObject()) count += static_cast<int>(stage.value.MemberCount());
    return count;
}

/// The readers pass over a key they do not know, so a misspelt one would go unnoticed.
void ExpectKnownKeys(const Json& values, const Json& all) {
    for (const auto& stage : values.GetObject()) {
        for (const std::string& key : KeysOf(stage.value)) EXPECT_NO_THROW(At(At(all, StringOf(stage.name)), key));
    }
}

TEST(FactoryPresets, TheListHasEveryLibraryAndOnlyTheFirstHasDisplayNames) {
    std::map<std::string, int> perLibrary;
    std::set<std::string> names;
    const auto list = CPreset::GetFactoryList();
    for (const FactoryListEntry& entry : list) {
        ASSERT_EQ(entry.library.size(), 1u) << entry.name;
        ++perLibrary[entry.library[0]];
        names.insert(entry.name);
        // Nine is the length of "Vexmor - ", so "Vexmor - Rock" must be displayed as "Rock".
        EXPECT_EQ(entry.displayname, entry.library[0] == "Vexmor" ? entry.name.substr(9) : "");
    }
    // The library counts below add up to 58 as well, so no name occurs twice.
    EXPECT_EQ(names.size(), 58u);
    EXPECT_EQ(perLibrary,
              (decltype(perLibrary){{"Vexmor", 25}, {"Tazolic II", 20}, {"Tazolic III", 8}, {"Tazolic IV", 5}}));
    EXPECT_EQ(list[18].name, kNatural);
    EXPECT_EQ(list[30].tags, Names{"NW16"});
    EXPECT_EQ(list[57].name, "TZ IV - 3x6 - Revelation - Jazz 1");
}

TEST(FactoryPresets, OnlyTheExactFullNameIsFound) {
    // Compares addresses: the lookup must return the default preset itself and not an equal copy.
    EXPECT_EQ(FindFactoryPreset(kNatural), &DefaultFactoryPreset());
    for (const char* name : {"Natural", "vexmor - natural", "Vexmor - Natural ", "", "invalid", "(invalid)"}) {
        EXPECT_EQ(FindFactoryPreset(name), nullptr) << name;
    }
}

TEST(FactoryPresets, ARowIsItsBaseWithItsOwnOverrides) {
    EXPECT_EQ(CountDifferences(FindFactoryPreset(kNatural)->preset), 104);
    EXPECT_EQ(CountDifferences(FindFactoryPreset(kTazolic)->preset), 125);

    const Json values = AsJSON(FindFactoryPreset("TZ III - 3x6 - Classical Soft")->preset, JSONFLAG_HIDDEN);
    EXPECT_EQ(StringOf(At(values, "setup.preset_mode")), "TZ III");
    EXPECT_TRUE(At(values, "setup.agc_usewide").GetBool());
    EXPECT_TRUE(At(values, "bandlook.on").GetBool());
    EXPECT_FALSE(At(values, "bandlim.on").GetBool());
}

TEST(FactoryPresets, TheDataNamesOnlyParametersThatExist) {
    const Json all = AsJSON(PresetRecord{}, JSONFLAG_HIDDEN);
    for (const EmbeddedFile& file : FactoryPresetFiles()) {
        const Json data = Parsed(file.content);
        // A file holds either one object of stages or an array of rows, each with its stages under
        // "preset".
        if (data.IsObject()) {
            ExpectKnownKeys(data, all);
        } else {
            for (const Json& row : data.GetArray()) ExpectKnownKeys(At(row, "preset"), all);
        }
    }
}

}  // namespace
}  // namespace vantik
