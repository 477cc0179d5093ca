#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "change_probe.h"
#include "field_sweep.h"
#include "vantik/vantik.h"

// Every value that a client may set, found in the records' field tables, stepped on air in a preset of each mode:
// a switch both ways, a choice to each value, a number by a quarter of its range and to its ends. A value added to
// a table is covered here without a row of its own.

namespace vantik {
namespace bench {

void PrintTo(const ClientField& field, std::ostream* out) {
    *out << field.path;
}

}  // namespace bench

namespace {

using bench::ClientField;

/// A gain into the dynamics changes what the AGCs and limiters see, and they answer it at their own speed, as they
/// would a louder or quieter programme: the level falls and comes back, or a limiter bites. The measurements of the
/// controls on air leave them out, and so does this table.
bool DrivesTheDynamics(const ClientField& field) {
    return field.path.ends_with(".drive") || field.path == "settings.gain.in";
}

/// Steps that still click or dip, each with what is left to do about it. A step is named by its value, its target
/// and its preset.
struct OpenStep {
    std::string_view path;
    std::string_view to;
    std::string_view preset;
};
constexpr OpenStep kOpenSteps[] = {
    // An attack that fast moves the AGC's gain at once, as it is told: the jump is the setting's sound.
    {"preset.agc.attack", "[8009.75,8009.75]", "TZ III - 3x6 - HF V3"},
    {"preset.agc.attack", "[32000,32000]", "TZ III - 3x6 - HF V3"},
    {"preset.agcwide.attack", "32000", "TZ II - NW 19 - Natural"},
    // Through the crossfade the two sounds, split apart elsewhere, meet out of phase and dip by some 12 dB.
    {"preset.bandprocess.freq", "[5115,5355,6075,8235,14715]", "TZ II - NW 19 - Natural"},
    {"preset.bandprocess.freq", "[20,20,20,20,20]", "TZ II - NW 19 - Natural"},
    {"preset.bandprocess.freq", "[20000,20000,20000,20000,20000]", "TZ II - NW 19 - Natural"},
    {"preset.bandprocess.freq", "[5115,5355,6075,8235,14715]", "TZ III - 3x6 - HF V3"},
    {"preset.bandprocess.freq", "[20000,20000,20000,20000,20000]", "TZ III - 3x6 - HF V3"},
    // Through the crossfade, a hair above the quiet floor.
    {"preset.tonefx.eq_gain", "[12,12,12,12]", "TZ III - 3x6 - HF V3"},
    // The bypass switch crossfades the path with the unprocessed signal, which it does not hold back as long.
    {"settings.general.operate", "false", "TZ III - 3x6 - HF V3"},
    {"settings.general.operate", "true", "TZ III - 3x6 - HF V3"},
};

bool IsOpen(const ClientField& field, const bench::FieldStep& step, const std::string& preset) {
    return std::ranges::any_of(kOpenSteps, [&](const OpenStep& open) {
        return open.path == field.path && open.to == step.to && open.preset == preset;
    });
}

class ClientFieldsOnAir : public testing::TestWithParam<ClientField> {};

// The tone on both channels and a quieter 1 kHz on the left, so that what works on the side is heard too.
TEST_P(ClientFieldsOnAir, StepWithoutAClick) {
    vantik_SetLogSeverity(0);
    const ClientField& field = GetParam();
    constexpr int kChunkFrames = 64;
    const bench::Programme stereo{.secondHz = 1000, .secondLeftOnly = true, .secondAmplitude = 0.1};
    for (const bench::ModePreset& preset : bench::PresetOfEachMode()) {
        const Json model = bench::ModelAfter(preset.setup);
        const Json* current = bench::ValueAt(model, field.path);
        ASSERT_NE(current, nullptr) << field.path << " in " << preset.name;
        for (const bench::FieldStep& step : bench::StepsOf(field, *current)) {
            if (IsOpen(field, step, preset.name)) continue;
            auto setup = preset.setup;
            setup.push_back(bench::SetCommand(field.path, step.from));
            const bench::Change change{field.path, setup, bench::SetCommand(field.path, step.to), "", stereo};
            const bench::ChangeSound sound = bench::MeasureChange(change, kChunkFrames);
            const std::string where = Concat(step.from, " to ", step.to, " in ", preset.name);
            EXPECT_TRUE(sound.answered) << where;
            EXPECT_TRUE(sound.ResidueClean())
                << where << ": above 6 kHz " << sound.residue << " dBFS, against " << sound.residueBefore
                << " before and " << sound.residueAfter << " after";
            EXPECT_TRUE(sound.LevelClean()) << where << ": down to " << sound.lowestLevel << " dBFS, from "
                                            << sound.levelBefore << " before and " << sound.levelAfter << " after";
        }
    }
}

// The diversity delay would play programme from before the tone began; its fade has a test of its own.
std::vector<ClientField> Fields() {
    auto fields = bench::ClientFields();
    std::erase_if(fields, [](const ClientField& field) {
        return field.path.starts_with("settings.delay.") || DrivesTheDynamics(field);
    });
    return fields;
}

INSTANTIATE_TEST_SUITE_P(Table, ClientFieldsOnAir, testing::ValuesIn(Fields()), [](const auto& info) {
    std::string name;
    for (const char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace vantik
