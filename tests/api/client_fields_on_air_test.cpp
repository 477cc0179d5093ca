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
#include "sanitized_rows.h"
#include "vantik/vantik.h"

// Every value that a client may set, found in the records' field tables, stepped on air in a preset of each mode
// with its stage acting: a switch both ways, a choice from each value to each other, a number by a quarter of its range
// and to its ends, and by the step its row lets the stages follow, alone and as a staircase of such steps. A value
// added to a table is covered here without a row of its own.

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
    const bench::ChangeSound programme = bench::MeasureChange(level, chunkFrames);
    const auto over = [](const bench::ChangeSound& each) {
        return each.residue - std::max(each.residueBefore, each.residueAfter);
    };
    const auto dip = [](const bench::ChangeSound& each) {
        return std::min(each.levelBefore, each.levelAfter) - each.lowestLevel;
    };
    EXPECT_TRUE(bench::NoWorseThanItsYardstick(sound, programme))
        << where << ": above 6 kHz " << over(sound) << " dB over the steady residue, against " << over(programme)
        << " when the programme's level steps; dips " << dip(sound) << " dB, against " << dip(programme);
}

/// Steps that still click or dip, each with what is left to do about it. A step is named by its value, its target
/// (any, where empty) and words of where it is taken: its preset, and the way its stage is set if not as
/// `MakeActing` leaves it.
struct OpenStep {
    std::string_view path;
    std::string_view to;
    std::string_view where;
};
const std::vector<OpenStep> kOpenSteps = {};

/// Staircases that still sound worse than the same move in one command, each with what is left to do about it: a
/// value, words of where it is dragged, and the programme.
struct OpenStaircase {
    std::string_view path;
    std::string_view where;
    std::string_view on;
};
const std::vector<OpenStaircase> kOpenStaircases = {};

bool IsOpenStaircase(const ClientField& field, const std::string& where, std::string_view on) {
    return std::ranges::any_of(kOpenStaircases, [&](const OpenStaircase& open) {
        return open.path == field.path && where.find(open.where) != std::string::npos && open.on == on;
    });
}

bool IsOpen(const ClientField& field, const bench::FieldStep& step, const std::string& where) {
    return std::ranges::any_of(kOpenSteps, [&](const OpenStep& open) {
        return open.path == field.path && (open.to.empty() || open.to == step.to) &&
               where.find(open.where) != std::string::npos;
    });
}

/// The chunk sizes at which the table runs; each value is played on the programmes on which it acts
/// (`bench::ProgrammesOf`).
constexpr int kChunks[] = {32, 64, 256};
using Way = bench::OnProgramme;
std::vector<Way> WaysFor(const ClientField& field) {
    return bench::ProgrammesOf(field);
}

/// One value in one preset, at the chunk sizes and on the programmes it is stepped on: the table's rows are short
/// enough to run side by side.
struct FieldInPreset {
    ClientField field;
    bench::ModePreset preset;
    std::vector<int> chunks;
    std::vector<Way> ways;
    std::size_t turn = 0;  ///< where the row takes the chunk sizes, and under the sanitizers its ways, in turn
};

void PrintTo(const FieldInPreset& row, std::ostream* out) {
    *out << row.field.path << " in " << row.preset.name;
}

#ifdef VANTIK_SANITIZED
// The sanitizers check memory and threads, not the sound, and run the audio many times slower: there each value runs
// under one of them (`RunsInThisBuild`), stepped in one preset only, at one chunk size, on one programme and in one
// way of setting its stage, each taken in turn down the table so that every mode, chunk size and programme still runs
// under each sanitizer, by its first two steps, and a gain into the dynamics is not held to the same step of the
// programme's level. The optimised build walks every step of every value in every preset, on every programme and in
// every way, each step at one chunk size taken in turn, so that each value meets every chunk size down its steps and
// presets (the probe's `--fields` sweep plays every step at every chunk size).
constexpr bool kEveryWay = false;
constexpr bool kLevelSteps = false;
constexpr std::size_t kMostSteps = 2;
#else
constexpr bool kEveryWay = true;
constexpr bool kLevelSteps = true;
constexpr std::size_t kMostSteps = std::numeric_limits<std::size_t>::max();
#endif

class ClientFieldsOnAir : public testing::TestWithParam<FieldInPreset> {};

/// Every step of the value from where `setup` leaves it, each at one of the row's chunk sizes in turn, on each of
/// its programmes. `where` names the preset and the way the stage is set.
void StepEveryWay(const FieldInPreset& row, const std::vector<std::string>& setup, const std::string& where) {
    const ClientField& field = row.field;
    const Json model = bench::ModelAfter(setup);
    const Json* current = bench::ValueAt(model, field.path);
    ASSERT_NE(current, nullptr) << field.path << " in " << where;
    std::vector<bench::FieldStep> steps = bench::StepsOf(field, *current);
    if (steps.size() > kMostSteps) steps.resize(kMostSteps);
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const bench::FieldStep& step = steps[s];
        if (IsOpen(field, step, where)) continue;
        auto from = setup;
        from.push_back(bench::SetCommand(field.path, step.from));
        const bench::Change change{field.path, from, bench::SetCommand(field.path, step.to), "",
                                   {},         "",   bench::LeadSeconds(field, step, model)};
        const int chunkFrames = row.chunks[(row.turn + s) % row.chunks.size()];
        for (const auto& [programme, on] : row.ways) {
            bench::Change played = change;
            played.programme = programme;
            const bench::ChangeSound sound = bench::MeasureChange(played, chunkFrames);
            const std::string what =
                Concat(step.from, " to ", step.to, " in ", where, " at chunk ", std::to_string(chunkFrames), " ", on);
            EXPECT_TRUE(sound.answered) << what;
            // A gain into the dynamics, a drive switched in or out where it glides, and the tone effects' narrow bell
            // moved off the tone it boosts or switched off under it, which takes 12 dB off the tone after the AGC has
            // set its gain: the dynamics answer each as they would the programme's level making that step.
            if (const std::optional<double> db = bench::LevelStepDb(field, step, model); db && !sound.Clean()) {
                if (kLevelSteps) ExpectAsTheProgrammesLevel(sound, bench::AsLevelStep(played, *db), chunkFrames, what);
                continue;
            }
            if (const std::optional<bench::Change> coming = bench::AsTheVerdictComing(field, step, played);
                coming && !sound.Clean()) {
                if (kLevelSteps) ExpectAsTheProgrammesLevel(sound, *coming, chunkFrames, what);
                continue;
            }
            EXPECT_TRUE(sound.ResidueClean())
                << what << ": above 6 kHz " << sound.residue << " dBFS, against " << sound.residueBefore
                << " before and " << sound.residueAfter << " after";
            EXPECT_TRUE(sound.LevelClean()) << what << ": down to " << sound.lowestLevel << " dBFS, from "
                                            << sound.levelBefore << " before and " << sound.levelAfter << " after";
        }
    }
}

/// A value whose row lets a bounded step go straight, dragged in steps of 0.9 of that bound up a quarter of its range
/// and back, one chunk apart and 10 ms apart: each staircase sounds no worse than the same move in one command, or
/// than the same drag made slowly.
void ClimbEveryStaircase(const FieldInPreset& row, const std::vector<std::string>& setup, const std::string& where) {
    const ClientField& field = row.field;
    const Json model = bench::ModelAfter(setup);
    const Json* current = bench::ValueAt(model, field.path);
    ASSERT_NE(current, nullptr) << field.path << " in " << where;
    const std::vector<bench::Staircase> staircases = bench::StaircasesOf(field, *current);
    std::size_t turn = row.turn;
    // Under the sanitizers a row climbs one of its staircases, taken in turn down the table.
    const std::size_t climbs = staircases.size() * std::size(bench::kStairFrames);
    for (std::size_t s = 0; s < staircases.size(); ++s) {
        const bench::Staircase& staircase = staircases[s];
        for (const int apart : bench::kStairFrames) {
            const int chunkFrames = row.chunks[turn++ % row.chunks.size()];
            if (!kEveryWay && (turn - 1 - row.turn) % climbs != row.turn % climbs) continue;
            auto from = setup;
            from.push_back(bench::SetCommand(field.path, staircase.from));
            const bench::FieldStep once = staircase.AtOnce();
            for (const auto& [programme, on] : row.ways) {
                if (IsOpenStaircase(field, where, on)) continue;
                bench::Change stairs{field.path, from, bench::SetCommand(field.path, staircase.stairs.front()), "",
                                     programme};
                for (std::size_t i = 1; i < staircase.stairs.size(); ++i) {
                    stairs.stairs.push_back(bench::SetCommand(field.path, staircase.stairs[i]));
                }
                stairs.stairFrames = apart;
                bench::Change atOnce{field.path, from, bench::SetCommand(field.path, once.to), "", programme};
                const bench::ChangeSound climbed = bench::MeasureChange(stairs, chunkFrames);
                const bench::ChangeSound moved = bench::MeasureChange(atOnce, chunkFrames);
                // A gain into the dynamics, or the bell dragged off the tone it boosts, is held, as its one step is,
                // to the same move made by the programme's level as well.
                const std::optional<double> levelDb = bench::LevelStepDb(field, once, model);
                if (!bench::NoWorseThan(climbed, moved) && levelDb) {
                    if (kLevelSteps) {
                        ExpectAsTheProgrammesLevel(climbed, bench::AsLevelStep(atOnce, *levelDb), chunkFrames,
                                                   Concat(once.from, " to ", once.to, " in steps"));
                    }
                    continue;
                }
                if (bench::NoWorseThan(climbed, moved)) continue;
                // A drag passes through settings that may sound otherwise than its ends: the same drag made slowly,
                // where it stands at each of them, sounds as they do.
                const bench::ChangeSound slow = bench::MeasureChange(bench::DraggedSlowly(stairs), chunkFrames);
                EXPECT_TRUE(bench::NoWorseThanDraggedSlowly(climbed, slow))
                    << once.from << " to " << once.to << " in " << staircase.stairs.size() << " steps "
                    << (apart == 0 ? std::string("one chunk") : Concat(std::to_string(apart / 48), " ms"))
                    << " apart in " << where << " at chunk " << chunkFrames << " " << on << ": above 6 kHz "
                    << climbed.residue << " dBFS against " << moved.residue << " in one command (steady "
                    << std::max(climbed.residueBefore, climbed.residueAfter) << "), lowest level "
                    << climbed.lowestLevel << " against " << moved.lowestLevel << " (steady "
                    << std::min(climbed.levelBefore, climbed.levelAfter) << "); dragged slowly, where it stands "
                    << slow.residueStanding << " dBFS, lowest level " << slow.lowestStanding << " (with its steps "
                    << slow.residue << ", " << slow.lowestLevel << ")";
            }
        }
    }
}

TEST_P(ClientFieldsOnAir, StepWithoutAClick) {
    vantik_SetLogSeverity(0);
    const FieldInPreset& row = GetParam();
    const auto fields = bench::ClientFields();
    // The value's stage is put where the value acts: a step of a value that changes nothing cannot fail.
    auto acting = row.preset.setup;
    for (std::string& command : bench::MakeActing(row.field, fields, bench::ModelAfter(row.preset.setup))) {
        acting.push_back(std::move(command));
    }
    std::vector<bench::Condition> conditions = bench::ConditionsOf(row.field, fields, bench::ModelAfter(acting));
    if (!kEveryWay) conditions = {conditions[row.turn % conditions.size()]};
    for (const auto& [condition, added] : conditions) {
        auto setup = acting;
        setup.insert(setup.end(), added.begin(), added.end());
        StepEveryWay(row, setup, row.preset.name + condition);
        ClimbEveryStaircase(row, setup, row.preset.name + condition);
    }
}

std::vector<FieldInPreset> Rows() {
    const auto fields = bench::ClientFields();
    const std::vector<bench::ModePreset> presets = bench::PresetOfEachMode();
    std::vector<FieldInPreset> rows;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::vector<Way> ways = WaysFor(fields[f]);
        for (std::size_t p = 0; p < presets.size(); ++p) {
            if (kEveryWay) {
                rows.push_back({fields[f], presets[p], {std::begin(kChunks), std::end(kChunks)}, ways, f + p});
            } else if (p == f % presets.size() && RunsInThisBuild(f + f / presets.size())) {
                // Taken in turn so that, down the table, each preset meets each chunk size and each programme: the
                // chunk size moves on by one at each round of the presets, so that it does not follow the preset
                // where their count is a multiple of the chunk sizes'. The sanitized builds share the rows by turns
                // that move on by one at each round as well, so that neither keeps to every other preset.
                const std::size_t round = f / presets.size();
                const int chunk = kChunks[(f + round) % std::size(kChunks)];
                rows.push_back({fields[f], presets[p], {chunk}, {ways[round % ways.size()]}, f});
            }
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

/// A staircase that fails against its one command is held to the same drag made slowly, but only where that stands
/// still: a drag whose every step clicks clicks as hard made slowly, at each step, and must not pass by it. Each row
/// is a slow drag's recording, made here, and the fast drag's figures.
TEST(StaircaseRule, HeldToTheSlowDragWhereItStands) {
    constexpr int kSteps = 6;
    constexpr int kStep = bench::kSlowStairFrames;
    constexpr int kFrames = kSteps * kStep + 12000;
    constexpr double kSteady = 1e-4;  // -80 dBFS above 6 kHz
    constexpr double kPower = 2e-2;   // both channels at -20 dBFS
    struct Row {
        const char* name;
        double clickAtEachStep;  ///< the residue's magnitude over the 2 ms after each step, or 0
        double dipAtEachStep;    ///< the power over the 5 ms after each step, as a share, or 1
        double standing;         ///< the residue's magnitude between the steps of the middle of the drag
        double fastResidueDb;
        double fastDipDb;
        bool oldRulePasses;
        bool passes;
    };
    const Row rows[] = {
        {"every step clicks", 0.1, 1, kSteady, -20, 0, true, false},
        {"every step dips", 0, 0.1, kSteady, -80, -10, true, false},
        {"a raised tone passed through", 0, 1, 1.8e-3, -55, 0, true, true},
        {"clicks over a raised tone", 0.1, 1, 1.8e-3, -20, 0, true, false},
    };
    for (const Row& row : rows) {
        std::vector<double> residues(kFrames, kSteady);
        std::vector<double> powers(kFrames, kPower);
        for (int step = 0; step < kSteps; ++step) {
            const int at = step * kStep;
            if (step > 0 && step < kSteps - 1) std::fill_n(residues.begin() + at, kStep, row.standing);
            if (row.clickAtEachStep > 0) std::fill_n(residues.begin() + at, 96, row.clickAtEachStep);
            std::fill_n(powers.begin() + at, 240, kPower * row.dipAtEachStep);
        }
        bench::ChangeSound slowly{.residueBefore = -80, .residueAfter = -80, .levelBefore = -20, .levelAfter = -20};
        const bench::Standing whole = bench::WhereItStands(residues, powers, 1, 0);
        const bench::Standing standing = bench::WhereItStands(residues, powers, kSteps, kStep);
        slowly.residue = whole.residue;
        slowly.lowestLevel = whole.lowestLevel;
        slowly.residueStanding = standing.residue;
        slowly.lowestStanding = standing.lowestLevel;
        bench::ChangeSound fast = slowly;
        fast.residue = row.fastResidueDb;
        fast.lowestLevel = -20 + row.fastDipDb;
        EXPECT_EQ(bench::NoWorseThan(fast, slowly), row.oldRulePasses) << row.name;
        EXPECT_EQ(bench::NoWorseThanDraggedSlowly(fast, slowly), row.passes) << row.name;
    }
}

/// A step is held to its yardstick, the same move made with no command sent, by a margin past the yardstick's own
/// figures, whether or not the yardstick keeps within the rule for one step: a voice threshold that dips 8 dB where
/// the verdict coming dips 6 sounds as the stages answer the programme, and is clean. The rule a staircase meets
/// against its one command (`NoWorseThan`) holds that yardstick to the rule alone, and failed such a step.
TEST(YardstickRule, AStepMayGoAFewDecibelsPastItsYardstick) {
    struct Row {
        const char* name;
        double residueDb;  ///< the step's burst above 6 kHz, dBFS, over a steady -80
        double dipDb;      ///< the step's dip under a steady -20 dBFS
        double yardstickResidueDb;
        double yardstickDipDb;
        bool staircaseRulePasses;
        bool passes;
    };
    const Row rows[] = {
        {"dips 2 dB past a yardstick within the rule", -80, -8, -80, -6, false, true},
        {"dips 4 dB past a yardstick within the rule", -80, -10, -80, -6, false, false},
        {"dips 2 dB past a yardstick past the rule", -80, -10, -80, -8, true, true},
        {"a burst 5 dB over a yardstick's burst", -50, 0, -55, 0, false, false},
        {"a burst 2 dB over a yardstick's burst", -53, 0, -55, 0, true, true},
        {"clean by the rule, whatever its yardstick", -75, -3, -90, 0, true, true},
    };
    for (const Row& row : rows) {
        const bench::ChangeSound steady{
            .residueBefore = -80, .residueAfter = -80, .levelBefore = -20, .levelAfter = -20};
        bench::ChangeSound step = steady, yardstick = steady;
        step.residue = row.residueDb;
        step.lowestLevel = -20 + row.dipDb;
        yardstick.residue = row.yardstickResidueDb;
        yardstick.lowestLevel = -20 + row.yardstickDipDb;
        EXPECT_EQ(bench::NoWorseThan(step, yardstick), row.staircaseRulePasses) << row.name;
        EXPECT_EQ(bench::NoWorseThanItsYardstick(step, yardstick), row.passes) << row.name;
    }
}

}  // namespace
}  // namespace vantik
