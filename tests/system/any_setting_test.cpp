#include <gmock/gmock.h>

#include "api/test_instance.h"
#include "params/random_editor.h"
#include "storage/stored_json.h"
#include "support/temp_directory.h"
#include "system/strain.h"

namespace vantik {
namespace {

constexpr int kSettings = 8;
constexpr size_t kLongestStayFrames = 7200;
constexpr std::string_view kNotANumber = "888880000";

/// Noise, a square wave, the highest tone, one side alone, direct current, clicks or silence; from faint to far too
/// hot.
std::vector<float> AnySignal(CRandomEditor& dice, size_t frames) {
    constexpr float kLevels[] = {1e-5f, 0.02f, 0.3f, 1, 1, 30};
    const float level = kLevels[dice.Below(std::size(kLevels))];
    const int kind = dice.Below(7);
    const size_t period = size_t{8} << dice.Below(10);

    std::vector<float> samples(2 * frames);
    for (size_t i = 0; i < samples.size(); ++i) {
        const float noise = static_cast<float>(dice.Below(2001) - 1000) / 1000;
        const float kinds[] = {
            noise, i / period % 2 ? 1.f : -1.f, i / 2 % 2 ? 1.f : -1.f, i % 2 ? noise : 0, 1, i % period ? 0.f : 1.f,
            0};
        samples[i] = level * kinds[kind];
    }
    return samples;
}

SettingsRecord AnySettings(CRandomEditor& dice) {
    SettingsRecord settings;
    dice.Edit(settings, 0.3);  // so that the bypass and the delay hide the rest only now and then
    return settings;
}

/// Expert values reach the chain only this way.
void ImportAndLoad(const CTestClient& client, const std::string& name, const PresetRecord& preset) {
    Json content =
        JsonObject("presetinfo", JsonObject("factory_name", "Vexmor - Natural"), "preset", AsJSON(preset, kStoredForm));
    client.Do(PrintJson(JsonObject("import", JsonObject("preset", name, "content", std::move(content)))));
    client.Do(PrintJson(JsonObject("load", name)));
}

/// Gains that a wild setting has pulled far down come back at the slow pace of the next preset's release.
bool BecomesAudible(const CTestInstance& instance) {
    constexpr size_t kLongestRecoveryFrames = 300 * 48000;
    constexpr size_t kStretchFrames = 3840;  // more than the chain can still hold from before
    const std::vector<float> tones = TwoTones(kStretchFrames);
    instance.Process(tones);
    for (size_t frames = 0; frames < kLongestRecoveryFrames; frames += kStretchFrames) {
        if (std::ranges::max(instance.Process(tones)) > 0.01f) return true;
    }
    return false;
}

using AnySetting = testing::TestWithParam<uint32_t>;

TEST_P(AnySetting, GivesFiniteOutputUnderTheCeilingAndLeavesTheChainSound) {
    vantik_SetLogSeverity(VANTIK_LOG_FATAL);
    const unsigned seed = NextSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    CRandomEditor dice(seed, CRandomEditor::Numbers::Anywhere);

    // The expert ones among the settings come from the state alone.
    const CTempDirectory storage;
    storage.Write("state.json", PrintJson(JsonObject("settings", AsJSON(AnySettings(dice), kStoredForm))));
    const CTestInstance instance(storage.Path(), MakeParameters(), GetParam());
    const CTestClient client(instance);

    PresetRecord preset;
    for (int step = 0; step < kSettings; ++step) {
        constexpr double kChances[] = {0.02, 0.2, 1};
        dice.Edit(preset, kChances[dice.Below(std::size(kChances))]);
        ImportAndLoad(client, "Step " + std::to_string(step), preset);
        client.Do(PrintJson(JsonObject("set", JsonObject("settings", AsJSON(AnySettings(dice))))));

        ASSERT_TRUE(IsUnderCeiling(instance.Process(AnySignal(dice, dice.Below(kLongestStayFrames))))) << step;
        // The last guard turns a NaN into silence, but the meters show where one arose.
        const std::string meters = client.Get("vu");
        ASSERT_EQ(meters.find(kNotANumber), std::string::npos) << step << meters;
    }

    client.Do(R"({"load":"Natural"})");
    client.Do(PrintJson(JsonObject("set", JsonObject("settings", AsJSON(SettingsRecord{})))));
    EXPECT_TRUE(BecomesAudible(instance)) << client.Get("vu");
}

INSTANTIATE_TEST_SUITE_P(ChunksOf, AnySetting, testing::Values(32, 48, 64, 128, 240, 256),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace vantik
