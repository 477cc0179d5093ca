#include "field_sweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/text.h"
#include "change_probe.h"
#include "params/field.h"
#include "params/preset.h"
#include "params/settings.h"
#include "storage/factory_presets.h"

namespace vantik::bench {
namespace {

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {
    using Element = T;
};

template <class Value>
void AddLeaf(std::vector<ClientField>& fields, std::string path, Bounds bounds, SmoothStep smooth) {
    ClientField field;
    field.path = std::move(path);
    field.smooth = smooth;
    if constexpr (std::is_same_v<Value, bool>) {
        field.kind = ClientField::Kind::Switch;
    } else if constexpr (Enumeration<Value>) {
        field.kind = ClientField::Kind::Choice;
        for (const EnumValue& value : TextsOf(Value{}).values) field.choices.emplace_back(value.displayName);
    } else {
        static_assert(std::is_arithmetic_v<Value>);
        field.kind = ClientField::Kind::Number;
        field.min = bounds.min;
        field.max = bounds.max;
        field.whole = std::is_integral_v<Value>;
    }
    fields.push_back(std::move(field));
}

template <Record R>
void AddRecord(std::vector<ClientField>& fields, const std::string& prefix) {
    ForEachField<R>([&](const auto& field) {
        const FieldTraits& traits = field.traits;
        if (traits.expert || traits.readOnly || traits.isVolatile || traits.constant) return;
        using Value = std::remove_cvref_t<decltype(std::declval<R&>().*field.member)>;
        const std::string path = prefix + "." + std::string(field.key);
        if constexpr (Record<Value>) {
            AddRecord<Value>(fields, path);
        } else if constexpr (IsArray<Value>::value) {
            AddLeaf<typename IsArray<Value>::Element>(fields, path, field.bounds, traits.smooth);
        } else {
            AddLeaf<Value>(fields, path, field.bounds, traits.smooth);
        }
    });
}

std::string Number(double value, bool whole, int digits = 6) {
    if (whole) return std::to_string(static_cast<long long>(std::lround(value)));
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

/// The record a value lies in, and its key: "preset.setup" and "hp_freq" of "preset.setup.hp_freq".
std::pair<std::string, std::string> RecordAndKey(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return {path.substr(0, dot), path.substr(dot + 1)};
}

constexpr const char* kDelayPath = "settings.delay.delay";
constexpr const char* kForceMonoPath = "settings.monodetect.forcemono";
constexpr const char* kUseWidePath = "preset.setup.agc_usewide";

/// A bounded smooth step is taken this much inside its bound, so that rounding never takes it past.
constexpr double kHairInside = 1 - 1e-6;
/// A step a little under the bound, as a share of it (of its logarithm for a frequency).
constexpr double kUnderTheBound = 0.9;

/// The value, or every element of an array, changed by `change`.
std::string Mapped(const Json& current, auto change) {
    if (!current.IsArray()) return change(current);
    std::string text = "[";
    for (const Json& element : current.GetArray()) {
        if (text.size() > 1) text += ",";
        text += change(element);
    }
    return text + "]";
}

/// The first element stands for an array.
const Json& First(const Json& current) {
    return current.IsArray() && !current.Empty() ? current[0] : current;
}

}  // namespace

std::vector<ClientField> ClientFields() {
    std::vector<ClientField> fields;
    AddRecord<PresetRecord>(fields, "preset");
    AddRecord<SettingsRecord>(fields, "settings");
    return fields;
}

std::string ObjectAndKey(const ClientField& field) {
    return field.path.substr(field.path.find('.') + 1);
}

std::vector<ModePreset> PresetOfEachMode() {
    std::vector<ModePreset> presets = {{"Vexmor - Natural", {FactoryLoad("Vexmor - Natural")}},
                                       {"TZ", {ImportInMode("TZ", ""), R"({"load":"Mode"})"}},
                                       {"TZ II - NW 19 - Natural", {FactoryLoad("TZ II - NW 19 - Natural")}},
                                       {"TZ III - 3x6 - HF V3", {FactoryLoad("TZ III - 3x6 - HF V3")}}};
    // Beside those, where changes went wrong before, the preset that stands first for each mode: the default preset
    // for its own, the first factory preset offered in it for any other.
    const auto factories = GetFactoryPresets();
    const EnumTexts modes = TextsOf(PresetMode{});
    for (std::uint32_t code = 0; code < modes.values.size(); ++code) {
        const auto inMode = [&](const FactoryPreset& factory) {
            return factory.preset.setup.preset_mode == static_cast<PresetMode>(code);
        };
        const auto first = std::ranges::find_if(factories, inMode);
        const FactoryPreset* chosen = inMode(DefaultFactoryPreset()) ? &DefaultFactoryPreset()
                                      : first != factories.end()     ? &*first
                                                                     : nullptr;
        const std::string name = chosen ? chosen->name : std::string(modes.values[code].displayName);
        if (std::ranges::any_of(presets, [&](const ModePreset& preset) { return preset.name == name; })) continue;
        presets.push_back(chosen ? ModePreset{name, {FactoryLoad(name)}}
                                 : ModePreset{name, {ImportInMode(name, ""), R"({"load":"Mode"})"}});
    }
    return presets;
}

const Json* ValueAt(const Json& model, const std::string& path) {
    const Json* value = &model;
    for (const std::string_view step : Split(path, '.')) {
        value = value->IsObject() ? FindMember(*value, step) : nullptr;
        if (!value) return nullptr;
    }
    return value;
}

namespace {

/// A switch "X_on" beside a number "X" gates it: off, the number acts as its neutral 0. A flip with the number at 0
/// changes nothing heard, so the number is moved a quarter of its range off 0 first, where the flip is heard.
void MoveTheGatedValue(const ClientField& field, const std::vector<ClientField>& fields, const Json& model,
                       std::vector<std::string>& commands) {
    if (field.kind != ClientField::Kind::Switch || !field.path.ends_with("_on")) return;
    const std::string path = field.path.substr(0, field.path.size() - 3);
    const auto found = std::ranges::find(fields, path, &ClientField::path);
    const Json* now = ValueAt(model, path);
    if (found == fields.end() || found->kind != ClientField::Kind::Number || !now) return;
    const auto atZero = [](const Json& value) { return value.GetDouble() == 0; };
    if (now->IsArray() ? !std::ranges::all_of(now->GetArray(), atZero) : !atZero(*now)) return;
    if (found->min > 0 || found->max < 0) return;
    const double quarter = (found->max - found->min) / 4;
    const double moved = quarter <= found->max ? quarter : -quarter;
    commands.push_back(SetCommand(path, Mapped(*now, [&](const Json&) { return Number(moved, found->whole); })));
}

}  // namespace

std::vector<std::string> MakeActing(const ClientField& field, const std::vector<ClientField>& fields,
                                    const Json& model) {
    const auto [record, key] = RecordAndKey(field.path);
    std::vector<std::string> commands;
    const auto switchOn = [&](const std::string& path) {
        if (path == field.path) return;
        const auto found = std::ranges::find(fields, path, &ClientField::path);
        const Json* now = ValueAt(model, path);
        if (found == fields.end() || found->kind != ClientField::Kind::Switch || !now) return;
        const std::string on = Mapped(*now, [](const Json&) { return std::string("true"); });
        if (on != PrintJson(*now)) commands.push_back(SetCommand(path, on));
    };
    // A limiter whose threshold a client sets in percent of how hard it holds, "lim_threshold" for "lim_on" and its
    // other values, is put at the top of that range: on the probe's quiet side signal it would not bite otherwise.
    const auto bite = [&](const std::string& prefix) {
        const std::string path = record + "." + prefix + "_threshold";
        const auto found = std::ranges::find(fields, path, &ClientField::path);
        const Json* now = ValueAt(model, path);
        if (path == field.path || found == fields.end() || found->kind != ClientField::Kind::Number || !now) return;
        const std::string top = Mapped(*now, [&](const Json&) { return Number(found->max, found->whole); });
        if (top != PrintJson(*now)) commands.push_back(SetCommand(path, top));
    };
    switchOn(record + ".on");
    switchOn(record + "." + key + "_on");
    // The setup runs one AGC or the other: each one's values are stepped where it runs, in every mode.
    const Json* wide = ValueAt(model, kUseWidePath);
    const bool wideValue = record == "preset.agcwide";
    if (wide && field.path != kUseWidePath && (wideValue || record == "preset.agc") && wide->IsTrue() != wideValue) {
        commands.push_back(SetCommand(kUseWidePath, wideValue ? "true" : "false"));
    }
    MoveTheGatedValue(field, fields, model, commands);
    // A value whose key ends in another's of its record, "releasesustain" in "sustain", works while that one does:
    // its switch on, and moved a quarter of its range off 0 where it stands there.
    for (const ClientField& each : fields) {
        const auto [eachRecord, eachKey] = RecordAndKey(each.path);
        if (eachRecord != record || eachKey == key || !key.ends_with(eachKey) ||
            each.kind != ClientField::Kind::Number) {
            continue;
        }
        switchOn(each.path + "_on");
        const Json* now = ValueAt(model, each.path);
        if (now && First(*now).IsNumber() && First(*now).GetDouble() == 0 && each.min <= 0 && each.max > 0) {
            const double quarter = (each.max - each.min) / 4;
            commands.push_back(
                SetCommand(each.path, Mapped(*now, [&](const Json&) { return Number(quarter, each.whole); })));
        }
    }
    for (std::size_t at = key.find('_'); at != std::string::npos; at = key.find('_', at + 1)) {
        switchOn(record + "." + key.substr(0, at) + "_on");
        bite(key.substr(0, at));
    }
    // The voice smoothers' values, and the speed at which they change, act while a voice smoother runs: every one of
    // the setup's "smooth…_on" switches.
    if (ReadsTheVoice(field) && !field.path.starts_with("preset.setup.smooth")) {
        for (const ClientField& each : fields) {
            if (each.path.starts_with("preset.setup.smooth") && each.path.ends_with("_on")) switchOn(each.path);
        }
    }
    // The speed at which the voice settings move is heard only where they move: each voice offset a quarter of its
    // range off 0.
    if (field.path == "preset.setup.changespeed") {
        for (const ClientField& each : fields) {
            const Json* now = ValueAt(model, each.path);
            if (each.kind != ClientField::Kind::Number || !RecordAndKey(each.path).second.starts_with("voice") ||
                !now || !First(*now).IsNumber() || First(*now).GetDouble() != 0 || each.max <= 0) {
                continue;
            }
            const double quarter = (each.max - each.min) / 4;
            commands.push_back(
                SetCommand(each.path, Mapped(*now, [&](const Json&) { return Number(quarter, each.whole); })));
        }
    }
    // The mono detector's verdict is heard where it folds the programme to mono.
    if (ReadsTheImage(field)) switchOn(kForceMonoPath);
    // A gate shuts only under its threshold: one that the falling programme would not cross is put between where
    // the programme stands before the fall and after it.
    const std::string gatePath = record + ".gate";
    const auto gate = std::ranges::find(fields, gatePath, &ClientField::path);
    const Json* gateNow = ValueAt(model, gatePath);
    constexpr double kFallenDb = -40, kBetweenDb = -25;
    if (key == "gate_on" && gate != fields.end() && gate->kind == ClientField::Kind::Number && gateNow &&
        First(*gateNow).IsNumber() && First(*gateNow).GetDouble() < kFallenDb && gate->min <= kBetweenDb &&
        kBetweenDb <= gate->max) {
        commands.push_back(
            SetCommand(gatePath, Mapped(*gateNow, [&](const Json&) { return Number(kBetweenDb, false); })));
    }
    // A loudness control cuts only a programme louder than its target: the target at the bottom of its range.
    const std::string targetPath = record + ".target";
    const auto target = std::ranges::find(fields, targetPath, &ClientField::path);
    const Json* targetNow = ValueAt(model, targetPath);
    if (ReadsTheLoudness(field) && field.path != targetPath && target != fields.end() && targetNow &&
        targetNow->IsNumber() && targetNow->GetDouble() != target->min) {
        commands.push_back(SetCommand(targetPath, Number(target->min, target->whole)));
    }
    // What no switch says: a delay of nothing delays nothing, whether switched on or off.
    const Json* delay = ValueAt(model, kDelayPath);
    if (MovesTheDelay(field) && delay && delay->GetDouble() == 0) commands.push_back(SetCommand(kDelayPath, "0.5"));
    // Nor does it say that an equaliser whose bands all sit at 0 dB is flat and skipped.
    const std::string gainPath = record + ".eq_gain";
    const Json* gains = ValueAt(model, gainPath);
    if (key.starts_with("eq_") && field.path != gainPath && gains && gains->IsArray() && !gains->Empty() &&
        std::ranges::all_of(gains->GetArray(), [](const Json& gain) { return gain.GetDouble() == 0; })) {
        std::string raised = "[6";
        for (std::size_t band = 1; band < gains->Size(); ++band) raised += ",0";
        commands.push_back(SetCommand(gainPath, raised + "]"));
    }
    // An equaliser switched on or off is heard only where a bell stands raised on the programme: its first bell at
    // the top of its gain, on the tone, at Q 1.
    const auto bellGain = std::ranges::find(fields, gainPath, &ClientField::path);
    const Json* freqs = ValueAt(model, record + ".eq_freq");
    const Json* qs = ValueAt(model, record + ".eq_Q");
    if (key == "on" && bellGain != fields.end() && gains && gains->IsArray() && !gains->Empty() && freqs &&
        freqs->IsArray() && qs && qs->IsArray()) {
        const auto firstBell = [](const Json& now, double value) {
            std::string text = "[" + Number(value, false);
            for (rapidjson::SizeType band = 1; band < now.Size(); ++band) text += "," + PrintJson(now[band]);
            return text + "]";
        };
        switchOn(record + ".eq_on");
        commands.push_back(SetCommand(record + ".eq_freq", firstBell(*freqs, kToneHz)));
        commands.push_back(SetCommand(record + ".eq_Q", firstBell(*qs, 1)));
        commands.push_back(SetCommand(gainPath, firstBell(*gains, bellGain->max)));
    }
    return commands;
}

std::vector<Condition> ConditionsOf(const ClientField& field, const std::vector<ClientField>& fields,
                                    const Json& model) {
    std::vector<Condition> conditions{{}};
    const auto [record, key] = RecordAndKey(field.path);
    const auto q = std::ranges::find(fields, record + ".eq_Q", &ClientField::path);
    const auto gain = std::ranges::find(fields, record + ".eq_gain", &ClientField::path);
    const Json* bands = ValueAt(model, field.path);
    if (key != "eq_freq" || q == fields.end() || gain == fields.end() || !bands || !bands->IsArray()) {
        return conditions;
    }
    const auto each = [&](double value, bool firstOnly) {
        std::string text = "[";
        for (rapidjson::SizeType band = 0; band < bands->Size(); ++band) {
            if (band > 0) text += ",";
            text += Number(firstOnly && band > 0 ? 0 : value, false);
        }
        return text + "]";
    };
    for (const double narrow : {q->max, (q->min + q->max) / 2}) {
        conditions.push_back({Concat(" at Q ", Number(narrow, false), " with a band boosted on the tone"),
                              {SetCommand(q->path, each(narrow, false)), SetCommand(gain->path, each(gain->max, true)),
                               SetCommand(field.path, each(kToneHz, false))}});
    }
    return conditions;
}

std::vector<FieldStep> StepsOf(const ClientField& field, const Json& current) {
    const std::string now = PrintJson(current);
    std::vector<FieldStep> steps;
    switch (field.kind) {
        case ClientField::Kind::Switch: {
            const std::string flipped = Mapped(
                current, [](const Json& value) { return value.IsTrue() ? std::string("false") : std::string("true"); });
            steps.push_back({now, flipped});
            steps.push_back({flipped, now});
            // An array's elements are switched one at a time as well: the first one, either way.
            if (current.IsArray() && current.Size() > 1) {
                std::string first = "[";
                for (rapidjson::SizeType i = 0; i < current.Size(); ++i) {
                    if (i > 0) first += ",";
                    first += current[i].IsTrue() != (i == 0) ? "true" : "false";
                }
                first += "]";
                steps.push_back({now, first});
                steps.push_back({first, now});
            }
            break;
        }
        case ClientField::Kind::Choice:
            // Each value to each other, not only from where the preset has it.
            for (const std::string& from : field.choices) {
                for (const std::string& to : field.choices) {
                    if (to != from) steps.push_back({PrintJson(MakeJson(from)), PrintJson(MakeJson(to))});
                }
            }
            break;
        case ClientField::Kind::Number: {
            const auto each = [&](auto value) {
                return Mapped(current, [&](const Json& element) {
                    return Number(std::clamp(value(element.GetDouble()), field.min, field.max), field.whole);
                });
            };
            const std::string as = each([](double value) { return value; });
            // Up by a quarter where there is room, else down; every element alike, within the range.
            const double quarter = (field.max - field.min) / 4;
            const double by = First(current).GetDouble() + quarter <= field.max ? quarter : -quarter;
            const std::string targets[] = {each([&](double value) { return value + by; }),
                                           each([&](double) { return field.min; }),
                                           each([&](double) { return field.max; })};
            const auto add = [&](const std::string& to) {
                if (to != as && std::ranges::none_of(steps, [&](const FieldStep& step) { return step.to == to; })) {
                    steps.push_back({as, to});
                }
            };
            for (const std::string& to : targets) add(to);
            // The stages' own path: by the bound up and down, and a little less up, each a hair inside.
            const SmoothStep& smooth = field.smooth;
            if (smooth.most > 0 && std::isfinite(smooth.most)) {
                // `offset` first moves the value off where it stands, by a share of the quarter.
                const auto moved = [&](double share, double offset = 0) {
                    return Mapped(current, [&](const Json& element) {
                        const double from = std::clamp(element.GetDouble() + offset * by, field.min, field.max);
                        const double to = smooth.factor ? from * std::pow(smooth.most, share * kHairInside)
                                                        : from + share * smooth.most * kHairInside;
                        const double within = std::clamp(to, field.min, field.max);
                        // A whole number rounds towards where it came from, never past the bound.
                        return Number(field.whole ? std::trunc(within - from) + from : within, field.whole, 9);
                    });
                };
                for (const double share : {1.0, -1.0, kUnderTheBound}) add(moved(share));
                // A gain or drive clicks where it is raised, not at 0: the same steps again from a quarter off where
                // it stands, and the quarter back.
                if (!smooth.factor && targets[0] != as) {
                    for (const double share : {1.0, -1.0, kUnderTheBound}) {
                        const std::string from = moved(0, 1);
                        const std::string to = moved(share, 1);
                        if (to != from) steps.push_back({from, to});
                    }
                    steps.push_back({targets[0], as});
                }
            }
            break;
        }
    }
    return steps;
}

std::vector<Staircase> StaircasesOf(const ClientField& field, const Json& current) {
    const SmoothStep& smooth = field.smooth;
    if (field.kind != ClientField::Kind::Number || !(smooth.most > 0) || !std::isfinite(smooth.most)) return {};
    const double quarter = (field.max - field.min) / 4;
    const double start = First(current).GetDouble();
    const double by = start + quarter <= field.max ? quarter : -quarter;
    const double end = std::clamp(start + by, field.min, field.max);
    // The values of the first element, from `start` to `end`, each step 0.9 of the bound; every other element keeps
    // its distance from the first, as a hand moving them all would.
    std::vector<double> values;
    const double share = kUnderTheBound * kHairInside;
    for (double value = start;;) {
        double next = smooth.factor
                          ? (end > start ? value * std::pow(smooth.most, share) : value / std::pow(smooth.most, share))
                          : value + std::copysign(share * smooth.most, end - start);
        if (field.whole) next = std::trunc(next - value) + value;
        if (next == value) return {};  // a whole number whose bound is under one
        if (end > start ? next >= end : next <= end) break;
        values.push_back(next);
        value = next;
    }
    const auto at = [&](double first) {
        return Mapped(current, [&](const Json& element) {
            const double offset = smooth.factor ? element.GetDouble() / start : element.GetDouble() - start;
            const double value = smooth.factor ? first * offset : first + offset;
            return Number(std::clamp(value, field.min, field.max), field.whole, 9);
        });
    };
    Staircase up{at(start), {}};
    for (const double value : values) up.stairs.push_back(at(value));
    up.stairs.push_back(at(end));
    Staircase back{at(end), {}};
    for (auto value = values.rbegin(); value != values.rend(); ++value) back.stairs.push_back(at(*value));
    back.stairs.push_back(at(start));
    return {up, back};
}

bool NoWorseThan(const ChangeSound& stairs, const ChangeSound& other) {
    constexpr double kMarginDb = 3;
    const auto over = [](const ChangeSound& sound) {
        return sound.residue - std::max(sound.residueBefore, sound.residueAfter);
    };
    const auto dip = [](const ChangeSound& sound) {
        return std::min(sound.levelBefore, sound.levelAfter) - sound.lowestLevel;
    };
    const bool residue = stairs.ResidueClean() || (!other.ResidueClean() && over(stairs) <= over(other) + kMarginDb);
    const bool level = stairs.LevelClean() || (!other.LevelClean() && dip(stairs) <= dip(other) + kMarginDb);
    return stairs.answered && residue && level;
}

bool NoWorseThanItsYardstick(const ChangeSound& step, const ChangeSound& yardstick) {
    constexpr double kMarginDb = 3;
    const auto over = [](const ChangeSound& sound) {
        return sound.residue - std::max(sound.residueBefore, sound.residueAfter);
    };
    const auto dip = [](const ChangeSound& sound) {
        return std::min(sound.levelBefore, sound.levelAfter) - sound.lowestLevel;
    };
    return step.answered && (step.ResidueClean() || over(step) <= over(yardstick) + kMarginDb) &&
           (step.LevelClean() || dip(step) <= dip(yardstick) + kMarginDb);
}

bool NoWorseThanDraggedSlowly(const ChangeSound& stairs, const ChangeSound& slowly) {
    ChangeSound standing = slowly;
    standing.residue = slowly.residueStanding;
    standing.lowestLevel = slowly.lowestStanding;
    return NoWorseThan(stairs, standing);
}

Change DraggedSlowly(const Change& stairs) {
    Change slowly = stairs;
    slowly.name += ", the same dragged slowly";
    slowly.stairFrames = kSlowStairFrames;
    return slowly;
}

bool MovesTheDelay(const ClientField& field) {
    return field.path.starts_with("settings.delay.");
}

bool ReadsTheImage(const ClientField& field) {
    return field.path.starts_with("settings.monodetect.");
}

bool ReadsTheLoudness(const ClientField& field) {
    const std::string record = RecordAndKey(field.path).first;
    return record == "preset.r128" || record == "settings.r128";
}

bool ReadsTheVoice(const ClientField& field) {
    const std::string key = RecordAndKey(field.path).second;
    return key.starts_with("voice") || key.starts_with("smooth") || field.path == "preset.setup.changespeed";
}

bool ActsAsTheLevelFalls(const ClientField& field) {
    const std::string key = RecordAndKey(field.path).second;
    return key.find("gate") != std::string::npos || key.find("release") != std::string::npos ||
           key.find("sustain") != std::string::npos;
}

ToneProgramme NearlyMono() {
    return {.secondHz = 1000, .secondAmplitude = 0.6, .leftGain = 1.01};
}

ToneProgramme Falling() {
    return {.secondHz = 1000, .secondLeftOnly = true, .secondAmplitude = 0.1, .fallDb = -30};
}

ToneProgramme TurningToVoice() {
    ToneProgramme programme = NearlyMono();
    programme.secondLeftOnly = programme.secondJoinsRight = true;
    return programme;
}

std::optional<Change> AsTheVerdictComing(const ClientField& field, const FieldStep& step, const Change& played) {
    const ToneProgramme mono = NearlyMono();
    const std::optional<Json> from = ParseJson(step.from);
    if (!ReadsTheVoice(field) || field.kind != ClientField::Kind::Number || !from ||
        played.programme.leftGain != mono.leftGain || played.setup.empty()) {
        return std::nullopt;
    }
    const auto neutral = [](const Json& value) { return value.IsNumber() && value.GetDouble() == 0; };
    if (from->IsArray() ? !std::ranges::all_of(from->GetArray(), neutral) : !neutral(*from)) return std::nullopt;
    Change coming = played;
    coming.setup.back() = SetCommand(field.path, step.to);
    coming.command.clear();
    coming.programme = TurningToVoice();
    return coming;
}

std::vector<OnProgramme> ProgrammesOf(const ClientField& field) {
    std::vector<OnProgramme> programmes{
        {{.secondHz = 1000, .secondLeftOnly = true, .secondAmplitude = 0.1}, "on stereo"}, {{}, "on the tone"}};
    if (ReadsTheImage(field) || ReadsTheVoice(field)) programmes.push_back({NearlyMono(), "on nearly mono"});
    if (ReadsTheVoice(field)) programmes.push_back({TurningToVoice(), "turning to voice"});
    if (ActsAsTheLevelFalls(field)) programmes.push_back({Falling(), "on a falling level"});
    return programmes;
}

double LeadSeconds(const ClientField& field, const FieldStep& step, const Json& model) {
    constexpr double kLoudnessLeadSeconds = 4;
    if (ReadsTheLoudness(field)) return kLoudnessLeadSeconds;
    if (!MovesTheDelay(field)) return 0;
    const Json* delay = ValueAt(model, kDelayPath);
    double longest = delay && delay->IsNumber() ? delay->GetDouble() : 0;
    if (field.path == kDelayPath) {
        for (const std::string& text : {step.from, step.to}) {
            const auto value = ParseJson(text);
            if (value && value->IsNumber()) longest = std::max(longest, value->GetDouble());
        }
    }
    return std::ceil(longest);
}

bool IsGainIntoTheDynamics(const ClientField& field) {
    return field.path.ends_with(".drive") || field.path == "settings.gain.in";
}

std::optional<double> ToneStepDb(const ClientField& field, const FieldStep& step, const Json& model) {
    const Json* freq = ValueAt(model, "preset.tonefx.eq_freq");
    const Json* on = ValueAt(model, "preset.tonefx.eq_on");
    const Json* q = ValueAt(model, "preset.tonefx.eq_Q");
    const Json* gain = ValueAt(model, "preset.tonefx.eq_gain");
    const auto from = ParseJson(step.from);
    const auto to = ParseJson(step.to);
    const bool moved = field.path == "preset.tonefx.eq_freq";
    // The tone effects switched with that bell raised on the tone (`MakeActing`'s) take its boost off or put it on.
    const bool switched = field.path == "preset.tonefx.on" && on && First(*on).IsBool() && First(*on).GetBool();
    if (!(moved || switched) || !freq || !q || !gain || !from || !to ||
        First(moved ? *from : *freq).GetDouble() != kToneHz || First(*gain).GetDouble() <= 0) {
        return std::nullopt;
    }
    // The analogue bell's gain at the tone, in dB.
    const auto atTone = [&](double hz) {
        const std::complex<double> s(0, kToneHz / hz);
        const double root = std::pow(10, First(*gain).GetDouble() / 40);
        const double width = 1 / First(*q).GetDouble();
        return 20 * std::log10(std::abs((s * s + s * root * width + 1.0) / (s * s + s * width / root + 1.0)));
    };
    if (switched) return to->GetBool() ? atTone(kToneHz) : -atTone(kToneHz);
    return atTone(First(*to).GetDouble()) - atTone(kToneHz);
}

double StepDb(const FieldStep& step) {
    const auto from = ParseJson(step.from);
    const auto to = ParseJson(step.to);
    if (!from || !to) throw std::runtime_error("no JSON in a step");
    return First(*to).GetDouble() - First(*from).GetDouble();
}

std::optional<double> GatedDriveDb(const ClientField& field, const FieldStep& step, const Json& model) {
    if (field.kind != ClientField::Kind::Switch || !field.path.ends_with(".drive_on")) return std::nullopt;
    const std::string drivePath = field.path.substr(0, field.path.size() - 3);
    const auto fields = ClientFields();
    const auto drive = std::ranges::find(fields, drivePath, &ClientField::path);
    const Json* now = ValueAt(model, drivePath);
    if (drive == fields.end() || !now) return std::nullopt;
    const Json& first = First(*now);
    if (!first.IsNumber() || !drive->smooth.Follows(0, first.GetDouble())) return std::nullopt;
    return step.to == "true" ? first.GetDouble() : -first.GetDouble();
}

std::optional<double> LevelStepDb(const ClientField& field, const FieldStep& step, const Json& model) {
    if (IsGainIntoTheDynamics(field)) return StepDb(step);
    if (const std::optional<double> gated = GatedDriveDb(field, step, model)) return gated;
    return ToneStepDb(field, step, model);
}

bool StagesFollow(const ClientField& field, const FieldStep& step) {
    if (field.kind != ClientField::Kind::Number) return field.smooth.most > 0;
    const std::optional<Json> parsedFrom = ParseJson(step.from);
    const std::optional<Json> parsedTo = ParseJson(step.to);
    if (!parsedFrom || !parsedTo) return false;
    const Json& from = *parsedFrom;
    const Json& to = *parsedTo;
    if (!from.IsArray()) return field.smooth.Follows(from.GetDouble(), to.GetDouble());
    for (rapidjson::SizeType i = 0; i < from.Size(); ++i) {
        if (!field.smooth.Follows(from[i].GetDouble(), to[i].GetDouble())) return false;
    }
    return true;
}

}  // namespace vantik::bench
