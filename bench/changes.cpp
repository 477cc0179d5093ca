// Sends each change an operator makes on air to an instance playing a steady tone, at chunks 32, 64 and 256, and
// prints what the output does in the transition after it. Fails when one change is not clean. Its arguments are those
// of `kUsage` below, which `--help` prints.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "change_probe.h"
#include "field_sweep.h"
#include "programme_changes.h"
#include "vantik/vantik.h"

namespace vantik::bench {
namespace {

constexpr char kUsage[] =
    R"(Usage: vantik-changes [--all | --fields | --levels] [--unheard] [--chunk N] [THREADS] [WORDS]
  --all     loads between every two factory presets, not only to and from the default one (an hour on 3 threads)
  --fields  every step of every value a client may set, its stage acting, in a preset of each mode, on the
            programmes on which it acts (some 40 minutes on 6 threads); ends with the worst of each value
  --levels  as --fields, and each step of a gain into the dynamics, of a drive switched in or out, or of a bell off
            the tone it boosts ahead of them, made by the programme's level too, and of a voice setting from 0 made
            by the verdict coming: each such step is clean where it sounds no worse than that move, which is not
            counted as a change
  --unheard each change also played without its commands: marks those whose output stays the same to the bit
  --chunk   only at this chunk size, not at each of 32, 64 and 256
  THREADS   how many instances play at once: 3
  WORDS     only the changes whose name holds this text, or one of the texts between "|"
  Prints Markdown tables; returns 0 when every change is clean, 1 when one is not, 2 on an error.
)";

constexpr int kChunks[] = {32, 64, 256};
constexpr char kDefaultPreset[] = "Vexmor - Natural";
constexpr char kShortDelays[] = "TZ II - NW16 - Deep";

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void AddSwitch(std::vector<Change>& changes, const std::string& path) {
    for (const auto& [from, to] : {std::pair{"true", "false"}, std::pair{"false", "true"}}) {
        changes.push_back({Concat(path, " ", to), {SetCommand(path, from)}, SetCommand(path, to)});
    }
}

void AddEdit(std::vector<Change>& changes, const std::string& path, const std::string& from, const std::string& to) {
    changes.push_back({Concat(path, " ", from, " to ", to), {SetCommand(path, from)}, SetCommand(path, to)});
}

void AddLoad(std::vector<Change>& changes, const std::string& from, const std::string& to) {
    changes.push_back(
        {Concat("factoryload ", Quoted(to), " from ", Quoted(from)), {FactoryLoad(from)}, FactoryLoad(to)});
}

void AddModeChanges(std::vector<Change>& changes) {
    for (const char* mode : {"TZ", "TZ II", "TZ III"}) {
        for (const char* stages : {"", R"(,"bandexp":{"on":true},"bandlook":{"on":true})"}) {
            const std::string name = Concat("mode ", mode, *stages ? " with the expander and the look-ahead" : "");
            const std::string import = ImportInMode(mode, stages);
            changes.push_back({Concat("load ", name), {import}, R"({"load":"Mode"})"});
            changes.push_back({Concat("load ", Quoted(kDefaultPreset), " from ", name),
                               {import, R"({"load":"Mode"})"},
                               FactoryLoad(kDefaultPreset)});
        }
    }
    // The delay changes by 19 ms, and the six-band look-ahead comes in cold.
    const std::string longest = ImportLongestLookaheads();
    changes.push_back({"load the longest look-aheads", {FactoryLoad(kShortDelays), longest}, R"({"load":"Mode"})"});
    changes.push_back({Concat("load ", Quoted(kShortDelays), " from the longest look-aheads"),
                       {longest, R"({"load":"Mode"})"},
                       FactoryLoad(kShortDelays)});
}

/// Changes that a single tone on both channels cannot show: the six-band section's rest on stereo programme, fades
/// between two delays on two tones, and a stage that comes back after the programme's level moved while it was off.
void AddProgrammeChanges(std::vector<Change>& changes) {
    const ToneProgramme stereo{.secondHz = 1000, .secondLeftOnly = true};
    const ToneProgramme twoTones{.secondHz = 1000};
    // The side limiter at its top makes the whole band mono while the section rests.
    const std::vector<std::string> unsplit = {SetCommand("preset.bandexp.on", "false"),
                                              SetCommand("preset.bandlook.on", "false"),
                                              SetCommand("preset.stereofx.lim_threshold", "[100,100,100,100,100,100]")};
    for (const auto& [from, to] : {std::pair{"true", "false"}, std::pair{"false", "true"}}) {
        auto setup = unsplit;
        setup.push_back(SetCommand("preset.bandprocess.on", from));
        changes.push_back({Concat("preset.bandprocess.on ", to, " alone, on stereo programme"), setup,
                           SetCommand("preset.bandprocess.on", to), "", stereo});
        for (const char* path : {"preset.bandlim.on", "preset.tonefx.on"}) {
            changes.push_back(
                {Concat(path, " ", to, " on two tones"), {SetCommand(path, from)}, SetCommand(path, to), "", twoTones});
        }
        const std::string alone =
            Concat(R"(,"bandexp":{"on":false},"bandlook":{"on":false},"bandprocess":{"on":)", from, "}");
        changes.push_back({Concat("preset.bandprocess.on ", to, " alone in mode TZ II"),
                           {ImportInMode("TZ II", alone), R"({"load":"Mode"})"},
                           SetCommand("preset.bandprocess.on", to)});
        const std::vector<std::string> lookahead = {ImportInMode("TZ II", Concat(R"(,"bandlook":{"on":)", from, "}")),
                                                    R"({"load":"Mode"})"};
        for (const ToneProgramme& programme : {ToneProgramme{}, twoTones}) {
            changes.push_back(
                {Concat("preset.bandlook.on ", to, " in mode TZ II", programme.secondHz > 0 ? " on two tones" : ""),
                 lookahead, SetCommand("preset.bandlook.on", to), "", programme});
        }
    }
    // An AGC that follows the level within the time it runs before it goes off: 2 s.
    for (const char* level : {"18", "-18"}) {
        changes.push_back({Concat("preset.agc.on true after ", level, " dB of input while it was off"),
                           {SetCommand("preset.agc.attack", "[100,100]"), SetCommand("preset.agc.release", "[15,15]"),
                            SetCommand("settings.gain.in", level)},
                           SetCommand("preset.agc.on", "true"),
                           "",
                           {},
                           R"({"set":{"preset":{"agc":{"on":false}},"settings":{"gain":{"in":0}}}})"});
    }
}

std::vector<Change> Changes(bool allPairs) {
    std::vector<Change> changes;
    for (const char* path :
         {"preset.setup.agc_usewide", "preset.tonefx.on", "preset.agc.on", "preset.bandlim.on", "preset.bandprocess.on",
          "preset.bassclip.on", "preset.stereofx.on", "preset.parameq.on", "preset.bandexp.on", "preset.bandlook.on",
          "settings.r128.on", "settings.general.operate"}) {
        AddSwitch(changes, path);
    }
    AddModeChanges(changes);
    AddProgrammeChanges(changes);
    AddEdit(changes, "settings.gain.in", "0", "3");
    AddEdit(changes, "settings.gain.out", "0", "-3");
    AddEdit(changes, "preset.tonefx.eq_gain", "[0,0,0,0]", "[3,-2,2,1]");
    AddEdit(changes, "preset.bandprocess.freq", "[100,200,400,800,1600]", "[120,250,500,1000,2000]");

    // The other roads by which a preset goes on air.
    const std::string deep = "TZ II - NW16 - Deep";
    changes.push_back({Concat("load ", Quoted(deep), " from ", Quoted(kDefaultPreset)),
                       {FactoryLoad(deep), R"({"save":"Stored"})", FactoryLoad(kDefaultPreset)},
                       R"({"load":"Stored"})"});
    changes.push_back({Concat("new from ", Quoted(deep)),
                       {FactoryLoad(kDefaultPreset)},
                       R"({"new":{"name":"New","factory":)" + Quoted(deep) + "}}"});
    changes.push_back({"undo of preset.agc.on false", {SetCommand("preset.agc.on", "false")}, R"({"undo":null})"});
    changes.push_back({"redo of preset.agc.on false",
                       {SetCommand("preset.agc.on", "false"), R"({"undo":null})"},
                       R"({"redo":null})"});

    AddLoad(changes, "TZ II - NW16 - Deep & Loud", "TZ II - NW16 - Classical");
    changes.push_back({"factoryload \"TZ II - NW16 - Deep & Loud\", then \"TZ II - NW16 - Classical\" while it fades",
                       {FactoryLoad(kDefaultPreset)},
                       FactoryLoad("TZ II - NW16 - Deep & Loud"),
                       FactoryLoad("TZ II - NW16 - Classical")});
    const auto names = FactoryPresetNames();
    for (const std::string& from : names) {
        for (const std::string& to : names) {
            if (from != to && (allPairs || from == kDefaultPreset || to == kDefaultPreset)) AddLoad(changes, from, to);
        }
    }
    return changes;
}

/// Names the same move as a staircase, made in one command.
constexpr const char* kInOneCommand = ", the same in one command";
constexpr const char* kByTheLevel = ", the same by the programme's level";

/// Each step of each value a client may set, from where the preset has it with the value's stage acting, on the
/// programmes on which it acts (`ProgrammesOf`). A step of the diversity delay comes
/// once the tone has played for longer than either delay. With `levelSteps`, each step of a gain into the
/// dynamics is followed by the same step made by the programme's own level.
std::vector<Change> FieldChanges(bool levelSteps) {
    const ToneProgramme stereo{.secondHz = 1000, .secondLeftOnly = true, .secondAmplitude = 0.1};
    std::vector<Change> changes;
    const std::vector<ClientField> fields = ClientFields();
    for (const auto& [preset, setup] : PresetOfEachMode()) {
        const Json model = ModelAfter(setup);
        for (const ClientField& field : fields) {
            // The value's stage switched where the value acts, else its steps change nothing.
            auto acting = setup;
            for (std::string& command : MakeActing(field, fields, model)) acting.push_back(std::move(command));
            const Json actingModel = acting.size() > setup.size() ? ModelAfter(acting) : Json();
            const Json& acted = actingModel.IsObject() ? actingModel : model;
            for (const auto& [condition, added] : ConditionsOf(field, fields, acted)) {
                auto set = acting;
                set.insert(set.end(), added.begin(), added.end());
                const Json addedModel = added.empty() ? Json() : ModelAfter(set);
                const Json& setModel = added.empty() ? acted : addedModel;
                const Json* current = ValueAt(setModel, field.path);
                if (!current) throw std::runtime_error("no value at " + field.path);
                for (const FieldStep& step : StepsOf(field, *current)) {
                    auto commands = set;
                    commands.push_back(SetCommand(field.path, step.from));
                    for (const auto& [programme, words] : ProgrammesOf(field)) {
                        const std::string on = " " + words;
                        changes.push_back(
                            {Concat(field.path, " ", step.from, " to ", step.to, condition, " in ", Quoted(preset), on),
                             commands, SetCommand(field.path, step.to), "", programme, "",
                             LeadSeconds(field, step, setModel)});
                        // What the stages do with the same step when the programme makes it.
                        if (const std::optional<double> db = LevelStepDb(field, step, setModel); levelSteps && db) {
                            Change level = AsLevelStep(changes.back(), *db);
                            level.name += " by the programme's level";
                            level.kind = Change::Kind::ByTheLevel;
                            changes.push_back(std::move(level));
                        }
                        // And a voice setting's step with the same move made by the verdict coming.
                        if (std::optional<Change> coming = AsTheVerdictComing(field, step, changes.back());
                            levelSteps && coming) {
                            coming->name += " by the verdict coming";
                            coming->kind = Change::Kind::ByTheVerdictComing;
                            changes.push_back(std::move(*coming));
                        }
                    }
                }
                // The value dragged in steps, each within its row's bound, then the same move in one command.
                for (const Staircase& staircase : StaircasesOf(field, *current)) {
                    const FieldStep once = staircase.AtOnce();
                    auto commands = set;
                    commands.push_back(SetCommand(field.path, staircase.from));
                    for (const int apart : kStairFrames) {
                        for (const auto& [programme, on] :
                             {std::pair{ToneProgramme{}, " on the tone"}, std::pair{stereo, " on stereo"}}) {
                            Change stairs{Concat(field.path, " ", once.from, " to ", once.to, " in ",
                                                 std::to_string(staircase.stairs.size()), " steps ",
                                                 apart == 0 ? std::string("one chunk")
                                                            : Concat(std::to_string(apart / 48), " ms"),
                                                 " apart", condition, " in ", Quoted(preset), on),
                                          commands, SetCommand(field.path, staircase.stairs.front()), "", programme};
                            for (std::size_t i = 1; i < staircase.stairs.size(); ++i) {
                                stairs.stairs.push_back(SetCommand(field.path, staircase.stairs[i]));
                            }
                            stairs.stairFrames = apart;
                            Change atOnce{stairs.name + kInOneCommand, commands, SetCommand(field.path, once.to), "",
                                          programme};
                            // A gain into the dynamics, or the bell dragged off the tone it boosts, is also held,
                            // as its one step is, to the same move made by the programme's level.
                            std::optional<Change> level;
                            if (const std::optional<double> db = LevelStepDb(field, once, setModel)) {
                                level = AsLevelStep(atOnce, *db);
                                level->name = stairs.name + kByTheLevel;
                                level->kind = Change::Kind::ByTheLevel;
                            }
                            changes.push_back(std::move(stairs));
                            changes.push_back(std::move(atOnce));
                            if (level) changes.push_back(std::move(*level));
                        }
                    }
                }
            }
        }
    }
    return changes;
}

struct Row {
    const Change* change;
    std::vector<ChangeSound> sounds;  // one for each chunk size played
    std::vector<bool> unheard;        // where the same played without the command sounded the same to the bit
    std::vector<bool> clean;          // the verdict at each chunk size, as the count has it
};

/// A row that sends no command: the same move made by the programme's level or by the verdict coming, played as the
/// yardstick of the step it follows. No edit can mend what it does, so it is not counted as a change.
bool IsYardstick(const Row& row) {
    return row.change->kind != Change::Kind::Command;
}

/// With `unheard`, each change is also played without its commands, so that a change whose output stays the same to
/// the bit, which no rule can fail, is shown as such.
std::vector<Row> MeasureAll(const std::vector<Change>& changes, const std::vector<int>& chunks, std::size_t threads,
                            bool unheard) {
    std::vector<Row> rows(changes.size());
    const auto measureShare = [&](std::size_t first) {
        for (std::size_t row = first; row < changes.size(); row += threads) {
            rows[row].change = &changes[row];
            std::optional<Change> without;
            if (unheard && !changes[row].command.empty()) {
                without = changes[row];
                without->command.clear();
                without->then.clear();
                without->stairs.clear();
            }
            for (const int chunk : chunks) {
                rows[row].sounds.push_back(MeasureChangeAgainstItsOwn(changes[row], chunk));
                rows[row].unheard.push_back(without &&
                                            MeasureChange(*without, chunk).digest == rows[row].sounds.back().digest);
            }
        }
    };
    std::vector<std::future<void>> shares;
    for (std::size_t first = 0; first < threads; ++first) {
        shares.push_back(std::async(std::launch::async, measureShare, first));
    }
    for (auto& share : shares) share.get();
    return rows;
}

/// Residue in the transition over the louder steady one, and the deepest dip under the quieter steady level.
void PrintCell(const ChangeSound& sound) {
    std::printf(" %.0f (%.0f) %+.0f %s |", sound.residue, std::max(sound.residueBefore, sound.residueAfter),
                sound.lowestLevel - std::min(sound.levelBefore, sound.levelAfter),
                !sound.answered ? "error"
                : sound.Clean() ? "ok"
                                : "CLICK");
}

/// For each value, the step with the loudest residue over the steady one, and how many steps click: by the verdict
/// the count gives, so that a staircase no worse than its move in one command, or a step no worse than its
/// yardstick, is not counted; a yardstick by the rule alone.
void PrintWorstOfEachField(const std::vector<Row>& rows, const std::vector<int>& chunks) {
    struct Worst {
        const Row* row = nullptr;
        std::size_t chunk = 0;
        double over = -1e9;
        int clicks = 0;
    };
    std::vector<std::pair<std::string, Worst>> worst;
    for (const Row& row : rows) {
        std::string path = row.change->name.substr(0, row.change->name.find(' '));
        if (row.change->kind == Change::Kind::ByTheVerdictComing) {
            path += " by the verdict coming";
        } else if (row.change->kind == Change::Kind::ByTheLevel) {
            path += " by the programme's level";
        }
        auto at = std::ranges::find(worst, path, &std::pair<std::string, Worst>::first);
        if (at == worst.end()) at = worst.insert(worst.end(), {path, {}});
        for (std::size_t chunk = 0; chunk < row.sounds.size(); ++chunk) {
            const ChangeSound& sound = row.sounds[chunk];
            if (IsYardstick(row) ? sound.Clean() : row.clean[chunk]) continue;
            ++at->second.clicks;
            const double over = sound.residue - std::max(sound.residueBefore, sound.residueAfter);
            if (over > at->second.over) at->second = {&row, chunk, over, at->second.clicks};
        }
    }
    // A residue far over the steady one may still be under the level at which the rule hears it: the step then
    // fails on its dip alone, and the last column says so.
    std::puts(
        "\n| Value | Worst step | chunk | dBFS | over the steady | dip | clicking | fails on |\n"
        "|---|---|---|---|---|---|---|---|");
    for (const auto& [path, each] : worst) {
        if (each.clicks == 0) continue;
        const ChangeSound& sound = each.row->sounds[each.chunk];
        const bool residue = !sound.ResidueClean(), dip = !sound.LevelClean();
        const char* failsOn = !sound.answered  ? "error"
                              : residue && dip ? "residue and dip"
                              : residue        ? "residue"
                              : dip            ? "dip"
                                               : "-";
        std::printf("| %s | %s | %d | %.0f | %.0f | %.0f | %d | %s |\n", path.c_str(), each.row->change->name.c_str(),
                    chunks[each.chunk], sound.residue, each.over,
                    sound.lowestLevel - std::min(sound.levelBefore, sound.levelAfter), each.clicks, failsOn);
    }
}

}  // namespace
}  // namespace vantik::bench

int main(int argc, char** argv) {
    using namespace vantik::bench;
    if (std::any_of(argv + 1, argv + argc, [](const char* arg) { return std::strcmp(arg, "--help") == 0; })) {
        std::printf("%s%s", kUsage, kProgrammeUsage);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--programme") == 0) return ProgrammeProbeMain(argc - 2, argv + 2);
    bool allPairs = false;
    bool fields = false;
    bool levelSteps = false;
    bool unheard = false;
    std::size_t threads = 3;
    std::vector<int> chunks(std::begin(kChunks), std::end(kChunks));
    std::string words;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            allPairs = true;
        } else if (std::strcmp(argv[i], "--fields") == 0) {
            fields = true;
        } else if (std::strcmp(argv[i], "--unheard") == 0) {
            unheard = true;
        } else if (std::strcmp(argv[i], "--levels") == 0) {
            fields = levelSteps = true;
        } else if (std::strcmp(argv[i], "--chunk") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            chunks = {std::atoi(argv[++i])};
        } else if (std::atoi(argv[i]) > 0) {
            threads = std::atoi(argv[i]);
        } else {
            words = argv[i];
        }
    }
    try {
        vantik_SetLogSeverity(0);
        auto changes = fields ? FieldChanges(levelSteps) : Changes(allPairs);
        std::vector<std::string> texts;
        for (std::size_t from = 0;;) {
            const std::size_t bar = words.find('|', from);
            texts.push_back(words.substr(from, bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        std::erase_if(changes, [&](const Change& change) {
            return std::ranges::none_of(
                texts, [&](const std::string& text) { return change.name.find(text) != std::string::npos; });
        });
        std::fprintf(stderr, "%zu changes at %zu chunk sizes\n", changes.size(), chunks.size());
        auto rows = MeasureAll(changes, chunks, threads, unheard);
        std::printf("Peak above 6 kHz in the %.0f ms after the change, dBFS (the louder steady one around it);\n",
                    1000 * TransitionSeconds());
        std::puts("the quietest 5 ms window against the quieter steady level, dB.\n");
        std::printf("| Change |");
        for (const int chunk : chunks) std::printf(" chunk %d |", chunk);
        std::printf("\n|---|");
        for (std::size_t chunk = 0; chunk < chunks.size(); ++chunk) std::printf("---|");
        std::printf("\n");
        std::vector<int> clean(chunks.size());
        std::vector<int> unheardCells(chunks.size());
        // A staircase is held to the same move in one command, not to the rule of one step, or where it sounds worse
        // than that, to the same drag made slowly, played only then.
        std::vector<int> stairsClean(chunks.size());
        std::size_t staircases = 0;
        const auto twinOf = [&](const Row& row, const char* suffix) -> const Row* {
            if (row.change->stairs.empty()) return nullptr;
            const auto found = std::ranges::find_if(
                rows, [&](const Row& each) { return each.change->name == row.change->name + suffix; });
            return found == rows.end() ? nullptr : &*found;
        };
        // A gain into the dynamics, a bell moved off the tone it boosts or a voice setting asks for a move of the
        // level: a step of one, and the same move in one command as a staircase, is held to the same move made by
        // the programme's level or by the verdict coming, as the change tests hold it, where there is one.
        std::unordered_map<std::string_view, const Row*> byName;
        for (const Row& row : rows) byName.emplace(row.change->name, &row);
        const auto yardstickOf = [&](const Row& row) -> const Row* {
            if (IsYardstick(row) || !row.change->stairs.empty()) return nullptr;
            const std::string_view name = row.change->name;
            std::vector<std::string> names{vantik::Concat(name, " by the programme's level"),
                                           vantik::Concat(name, " by the verdict coming")};
            const std::string_view once = kInOneCommand;
            if (name.ends_with(once)) {
                names.push_back(vantik::Concat(name.substr(0, name.size() - once.size()), kByTheLevel));
            }
            for (const std::string& each : names) {
                if (const auto found = byName.find(each); found != byName.end()) return found->second;
            }
            return nullptr;
        };
        const auto cleanFast = [&](const Row& row, std::size_t chunk) {
            const Row* atOnce = twinOf(row, kInOneCommand);
            const Row* level = twinOf(row, kByTheLevel);
            if (atOnce) {
                return NoWorseThan(row.sounds[chunk], atOnce->sounds[chunk]) ||
                       (level && NoWorseThanItsYardstick(row.sounds[chunk], level->sounds[chunk]));
            }
            const Row* yardstick = yardstickOf(row);
            return row.sounds[chunk].Clean() ||
                   (yardstick && NoWorseThanItsYardstick(row.sounds[chunk], yardstick->sounds[chunk]));
        };
        std::vector<Change> slowChanges;
        for (const Row& row : rows) {
            if (!twinOf(row, kInOneCommand)) continue;
            for (std::size_t chunk = 0; chunk < row.sounds.size(); ++chunk) {
                if (!cleanFast(row, chunk)) {
                    slowChanges.push_back(DraggedSlowly(*row.change));
                    break;
                }
            }
        }
        const auto slowRows = MeasureAll(slowChanges, chunks, threads, false);
        const auto slowTwinOf = [&](const Row& row) -> const Row* {
            const auto found = std::ranges::find_if(
                slowRows, [&](const Row& each) { return each.change->name == DraggedSlowly(*row.change).name; });
            return found == slowRows.end() ? nullptr : &*found;
        };
        std::size_t commands = 0;
        for (Row& row : rows) {
            std::printf("| %s |", row.change->name.c_str());
            const bool isStaircase = twinOf(row, kInOneCommand) != nullptr;
            const Row* slowly = slowTwinOf(row);
            staircases += isStaircase;
            commands += !IsYardstick(row);
            for (std::size_t chunk = 0; chunk < row.sounds.size(); ++chunk) {
                if (row.unheard[chunk]) {
                    std::printf(" unheard");
                    ++unheardCells[chunk];
                }
                PrintCell(row.sounds[chunk]);
                const bool fast = cleanFast(row, chunk);
                const bool ok = fast || (slowly && NoWorseThanDraggedSlowly(row.sounds[chunk], slowly->sounds[chunk]));
                row.clean.push_back(ok);
                if (!IsYardstick(row)) clean[chunk] += ok;
                if (isStaircase) {
                    stairsClean[chunk] += ok;
                    if (!fast) std::printf(ok ? " no worse than dragged slowly" : " worse than one command");
                } else if (ok && !row.sounds[chunk].Clean()) {
                    std::printf(" no worse than its yardstick");
                }
            }
            std::printf("\n");
        }
        if (!slowRows.empty()) {
            std::puts("\nThe staircases worse than one command, dragged slowly: with its steps, then where it stands");
            std::puts("still (dBFS above 6 kHz, the dip in dB):\n");
        }
        for (const Row& row : slowRows) {
            std::printf("| %s |", row.change->name.c_str());
            for (const ChangeSound& sound : row.sounds) {
                PrintCell(sound);
                std::printf(" standing %.0f %+.0f |", sound.residueStanding,
                            sound.lowestStanding - std::min(sound.levelBefore, sound.levelAfter));
            }
            std::printf("\n");
        }
        std::printf("\nClean:");
        for (std::size_t chunk = 0; chunk < clean.size(); ++chunk) {
            std::printf(" %d of %zu at chunk %d;", clean[chunk], commands, chunks[chunk]);
        }
        std::printf("\n");
        if (commands < rows.size()) {
            std::printf("Yardsticks, the same moves made with no command sent, not counted: %zu\n",
                        rows.size() - commands);
        }
        if (unheard) {
            std::printf("The same to the bit without the command:");
            for (std::size_t chunk = 0; chunk < unheardCells.size(); ++chunk) {
                std::printf(" %d at chunk %d;", unheardCells[chunk], chunks[chunk]);
            }
            std::printf("\n");
        }
        if (staircases > 0) {
            std::printf("Staircases no worse than one command:");
            for (std::size_t chunk = 0; chunk < stairsClean.size(); ++chunk) {
                std::printf(" %d of %zu at chunk %d;", stairsClean[chunk], staircases, chunks[chunk]);
            }
            std::printf("\n");
        }
        if (fields) PrintWorstOfEachField(rows, chunks);
        return std::ranges::all_of(clean, [&](int count) { return count == static_cast<int>(commands); }) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
