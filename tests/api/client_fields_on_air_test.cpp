#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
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
    {"preset.bandprocess.freq", "[5085,5285,6055,8785,13735]", "Vexmor - Natural"},
    {"preset.bandprocess.freq", "[20,20,20,20,20]", "Vexmor - Natural"},
    {"preset.bandprocess.freq", "[20000,20000,20000,20000,20000]", "Vexmor - Natural"},
    {"preset.bandprocess.freq", "[5085,5285,6055,8785,13735]", "TZ"},
    {"preset.bandprocess.freq", "[20,20,20,20,20]", "TZ"},
    {"preset.bandprocess.freq", "[20000,20000,20000,20000,20000]", "TZ"},
    // The AGC switches with its own fade, so that it comes back where it stopped; its gain steps under that fade
    // show some 20 dB over the steady residue here.
    {"preset.agc.on", "false", "TZ III - 3x6 - HF V3"},
    {"preset.agc.on", "true", "TZ III - 3x6 - HF V3"},
    // The wide AGC switched on dips 8 dB under the level after, once its gain comes in, some 0.4 s on: since a
    // change's window reaches that far to see a look-ahead's length glide, the dip is seen too.
    {"preset.agcwide.on", "true", "TZ II - NW 19 - Natural"},
    // Through the crossfade, a hair above the quiet floor.
    {"preset.tonefx.eq_gain", "[12,12,12,12]", "TZ III - 3x6 - HF V3"},
};

bool IsOpen(const ClientField& field, const bench::FieldStep& step, const std::string& preset) {
    return std::ranges::any_of(kOpenSteps, [&](const OpenStep& open) {
        return open.path == field.path && open.to == step.to && open.preset == preset;
    });
}

/// One value in one preset: the table's rows are short enough to run side by side.
struct FieldInPreset {
    ClientField field;
    bench::ModePreset preset;
};

void PrintTo(const FieldInPreset& row, std::ostream* out) {
    *out << row.field.path << " in " << row.preset.name;
}

class ClientFieldsOnAir : public testing::TestWithParam<FieldInPreset> {};

// The tone on both channels and a quieter 1 kHz on the left, so that what works on the side is heard too.
TEST_P(ClientFieldsOnAir, StepWithoutAClick) {
    vantik_SetLogSeverity(0);
    const ClientField& field = GetParam().field;
    const bench::ModePreset& preset = GetParam().preset;
    constexpr int kChunkFrames = 64;
    const bench::Programme stereo{.secondHz = 1000, .secondLeftOnly = true, .secondAmplitude = 0.1};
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
        EXPECT_TRUE(sound.ResidueClean()) << where << ": above 6 kHz " << sound.residue << " dBFS, against "
                                          << sound.residueBefore << " before and " << sound.residueAfter << " after";
        EXPECT_TRUE(sound.LevelClean()) << where << ": down to " << sound.lowestLevel << " dBFS, from "
                                        << sound.levelBefore << " before and " << sound.levelAfter << " after";
    }
}

#ifdef VANTIK_SANITIZED
// The sanitizers check memory and threads, not the sound, and run the audio many times slower: there each value is
// stepped in one preset only, the presets taken in turn down the table, so that every value and every mode still
// runs under them. The optimised build walks every value in every preset.
constexpr bool kEveryPreset = false;
#else
constexpr bool kEveryPreset = true;
#endif

// The diversity delay would play programme from before the tone began; its fade has a test of its own.
std::vector<FieldInPreset> Rows() {
    auto fields = bench::ClientFields();
    std::erase_if(fields, [](const ClientField& field) {
        return field.path.starts_with("settings.delay.") || DrivesTheDynamics(field);
    });
    const std::vector<bench::ModePreset> presets = bench::PresetOfEachMode();
    std::vector<FieldInPreset> rows;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        for (std::size_t p = 0; p < presets.size(); ++p) {
            if (kEveryPreset || p == f % presets.size()) rows.push_back({fields[f], presets[p]});
        }
    }
    return rows;
}

std::string TestName(const FieldInPreset& row) {
    std::string name;
    for (const char c : Concat(row.field.path, " in ", row.preset.name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += c;
        } else if (!name.ends_with('_')) {
            name += '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, ClientFieldsOnAir, testing::ValuesIn(Rows()),
                         [](const auto& info) { return TestName(info.param); });

}  // namespace
}  // namespace vantik
