#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>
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

/// A gain into the dynamics, the input gain or a drive, changes what the AGCs and limiters see, and they answer it as
/// they would a louder or quieter programme: after a large cut the level falls and comes back at the AGC's pace,
/// and at the end of a large rise a limiter bites. So where a step of one is not clean by the rule of the other
/// values, it may sound no worse than the same step made by the programme's own level, gliding as the gain glides.
/// A gain that stepped in the signal, or a crossfade between two sounds at different levels, sounds worse.
void ExpectAsTheProgrammesLevel(const bench::ChangeSound& sound, const bench::Change& level, int chunkFrames,
                                const std::string& where) {
    constexpr double kMarginDb = 3;
    const bench::ChangeSound programme = bench::MeasureChange(level, chunkFrames);
    const auto over = [](const bench::ChangeSound& each) {
        return each.residue - std::max(each.residueBefore, each.residueAfter);
    };
    const auto dip = [](const bench::ChangeSound& each) {
        return std::min(each.levelBefore, each.levelAfter) - each.lowestLevel;
    };
    EXPECT_TRUE(sound.ResidueClean() || over(sound) <= over(programme) + kMarginDb)
        << where << ": above 6 kHz " << over(sound) << " dB over the steady residue, against " << over(programme)
        << " when the programme's level steps";
    EXPECT_TRUE(sound.LevelClean() || dip(sound) <= dip(programme) + kMarginDb)
        << where << ": dips " << dip(sound) << " dB, against " << dip(programme) << " when the programme's level steps";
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
        auto setup = preset.setup;
        setup.push_back(bench::SetCommand(field.path, step.from));
        const bench::Change change{field.path, setup, bench::SetCommand(field.path, step.to), "", stereo};
        const bench::ChangeSound sound = bench::MeasureChange(change, kChunkFrames);
        const std::string where = Concat(step.from, " to ", step.to, " in ", preset.name);
        EXPECT_TRUE(sound.answered) << where;
        if (bench::IsGainIntoTheDynamics(field) && !sound.Clean()) {
            ExpectAsTheProgrammesLevel(sound, bench::AsLevelStep(change, bench::StepDb(step)), kChunkFrames, where);
            continue;
        }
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
    std::erase_if(fields, [](const ClientField& field) { return field.path.starts_with("settings.delay."); });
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
