#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "change_probe.h"
#include "field_sweep.h"
#include "vantik/vantik.h"

// Every value that a client may set, found in the records' field tables, stepped on air in a preset of each mode
// with its stage acting: a switch both ways, a choice to each value, a number by a quarter of its range and to its
// ends, and by the step its row lets the stages follow. A value added to a table is covered here without a row of
// its own.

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

/// A switch that gates a drive steps the drive between 0 and where it stands. Where the drive's own row lets that
/// step glide, the flip is heard as the gliding gain would be: in dB, the step it makes. None for any other value,
/// and for a flip that comes in through the fade, which must be clean by the rule of the other values.
std::optional<double> GatedDriveDb(const ClientField& field, const bench::FieldStep& step, const Json& model) {
    if (field.kind != ClientField::Kind::Switch || !field.path.ends_with(".drive_on")) return std::nullopt;
    const std::string drivePath = field.path.substr(0, field.path.size() - 3);
    const auto fields = bench::ClientFields();
    const auto drive = std::ranges::find(fields, drivePath, &ClientField::path);
    const Json* now = bench::ValueAt(model, drivePath);
    if (drive == fields.end() || !now) return std::nullopt;
    const Json& first = now->IsArray() && !now->Empty() ? (*now)[0] : *now;
    if (!first.IsNumber() || !drive->smooth.Follows(0, first.GetDouble())) return std::nullopt;
    return step.to == "true" ? first.GetDouble() : -first.GetDouble();
}

/// Steps that still click or dip, each with what is left to do about it. A step is named by its value, its target
/// and its preset.
struct OpenStep {
    std::string_view path;
    std::string_view to;
    std::string_view preset;
};
const std::vector<OpenStep> kOpenSteps = {};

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

#ifdef VANTIK_SANITIZED
// The sanitizers check memory and threads, not the sound, and run the audio many times slower: there each value is
// stepped in one preset only, the presets taken in turn down the table, on stereo alone and by its first two steps,
// and a gain into the dynamics is not held to the same step of the programme's level, so that every value and every
// mode still runs under them. The optimised build walks every step of every value in every preset, on mono as well.
constexpr bool kEveryPreset = false;
constexpr bool kMonoToo = false;
constexpr bool kLevelSteps = false;
constexpr std::size_t kMostSteps = 2;
#else
constexpr bool kEveryPreset = true;
constexpr bool kMonoToo = true;
constexpr bool kLevelSteps = true;
constexpr std::size_t kMostSteps = std::numeric_limits<std::size_t>::max();
#endif

class ClientFieldsOnAir : public testing::TestWithParam<FieldInPreset> {};

// The tone on both channels and a quieter 1 kHz on the left, so that what works on the side is heard too.
TEST_P(ClientFieldsOnAir, StepWithoutAClick) {
    vantik_SetLogSeverity(0);
    const ClientField& field = GetParam().field;
    const bench::ModePreset& preset = GetParam().preset;
    constexpr int kChunkFrames = 64;
    const bench::Programme stereo{.secondHz = 1000, .secondLeftOnly = true, .secondAmplitude = 0.1};
    // The value's stage is put where the value acts: a step of a value that changes nothing cannot fail.
    auto acting = preset.setup;
    for (std::string& command : bench::MakeActing(field, bench::ClientFields(), bench::ModelAfter(preset.setup))) {
        acting.push_back(std::move(command));
    }
    const Json model = bench::ModelAfter(acting);
    const Json* current = bench::ValueAt(model, field.path);
    ASSERT_NE(current, nullptr) << field.path << " in " << preset.name;
    std::vector<bench::FieldStep> steps = bench::StepsOf(field, *current);
    if (steps.size() > kMostSteps) steps.resize(kMostSteps);
    for (const bench::FieldStep& step : steps) {
        if (IsOpen(field, step, preset.name) || !bench::ReadsTheTone(field, step)) continue;
        auto setup = acting;
        setup.push_back(bench::SetCommand(field.path, step.from));
        // A step the stages follow by themselves is heard on the mono tone too, where their own path shows most.
        const bool own = kMonoToo && bench::StagesFollow(field, step);
        // The mono detector acts on a nearly mono programme alone.
        std::vector<std::pair<bench::Programme, const char*>> programmes{{stereo, " on stereo"},
                                                                         {bench::Programme{}, " on the tone"}};
        if (bench::ReadsTheImage(field)) programmes.emplace_back(bench::NearlyMono(), " on nearly mono");
        for (const auto& [programme, on] : programmes) {
            if (programme.secondHz == 0 && !own) continue;
            const bench::Change change{field.path, setup, bench::SetCommand(field.path, step.to), "", programme};
            const bench::ChangeSound sound = bench::MeasureChange(change, kChunkFrames);
            const std::string where = Concat(step.from, " to ", step.to, " in ", preset.name, on);
            EXPECT_TRUE(sound.answered) << where;
            if (bench::IsGainIntoTheDynamics(field) && !sound.Clean()) {
                if (kLevelSteps) {
                    ExpectAsTheProgrammesLevel(sound, bench::AsLevelStep(change, bench::StepDb(step)), kChunkFrames,
                                               where);
                }
                continue;
            }
            if (const std::optional<double> db = GatedDriveDb(field, step, model); db && !sound.Clean()) {
                if (kLevelSteps) {
                    ExpectAsTheProgrammesLevel(sound, bench::AsLevelStep(change, *db), kChunkFrames, where);
                }
                continue;
            }
            EXPECT_TRUE(sound.ResidueClean())
                << where << ": above 6 kHz " << sound.residue << " dBFS, against " << sound.residueBefore
                << " before and " << sound.residueAfter << " after";
            // Two readings of the tone dip as the delay's fade passes from one to the other: that is its sound.
            if (bench::MovesTheDelay(field)) continue;
            EXPECT_TRUE(sound.LevelClean()) << where << ": down to " << sound.lowestLevel << " dBFS, from "
                                            << sound.levelBefore << " before and " << sound.levelAfter << " after";
        }
    }
}

std::vector<FieldInPreset> Rows() {
    const auto fields = bench::ClientFields();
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
