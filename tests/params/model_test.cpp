#include "params/model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantik {
namespace {

TEST(Model, PresetsDifferByValueAndInExpertFieldsToo) {
    const PresetRecord defaults;
    PresetRecord preset;
    preset.agc.drive[1] = -0.0f;
    EXPECT_FALSE(PresetDiffers(preset, defaults));
    preset.limiter.post_window = HilbertWindow::Hann;
    EXPECT_TRUE(PresetDiffers(preset, defaults));
    preset.r128.release = NAN;
    EXPECT_TRUE(PresetDiffers(preset, preset));
}

TEST(Model, PresetInformationComparesDatesAsInstantsAndIgnoresTheOnAirDate) {
    PresetInfoRecord a;
    a.create = Date::Parse("2024-02-01T11:00:00Z");
    PresetInfoRecord b = a;
    b.create.fields.tm_mon = 0;
    b.create.fields.tm_mday = 32;
    b.onair = Date::Now();
    EXPECT_TRUE(PresetInfoEquals(a, b));
    EXPECT_FALSE(a == b);

    b.create.fields.tm_sec = 1;
    EXPECT_FALSE(PresetInfoEquals(a, b));
}

TEST(Model, FindsTheCurrentPresetAgainWhenTheListChanges) {
    ParameterModel model;
    model.presetinfo.name = "Rock";
    const auto lookUpIn = [&](std::initializer_list<const char*> names) {
        model.presetlist.clear();
        for (const char* name : names) model.presetlist.emplace_back().name = name;
        PresetListLookup(model);
        const PresetInfoRecord* entry = CurrentPresetListEntry(model);
        return entry ? entry - model.presetlist.data() : -1;
    };
    EXPECT_EQ(lookUpIn({"Jazz", "Pop", "Rock", "Rock"}), 2);
    EXPECT_EQ(lookUpIn({"Jazz", "Rock"}), 1);
    EXPECT_EQ(lookUpIn({"Rock", "Jazz"}), 0);
    EXPECT_EQ(lookUpIn({"rock"}), -1);
}

}  // namespace
}  // namespace vantik
