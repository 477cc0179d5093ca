#include "field_sweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "base/text.h"
#include "change_probe.h"
#include "params/field.h"
#include "params/preset.h"
#include "params/settings.h"

namespace vantik::bench {
namespace {

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {
    using Element = T;
};

template <class Value>
void AddLeaf(std::vector<ClientField>& fields, std::string path, Bounds bounds) {
    ClientField field;
    field.path = std::move(path);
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
            AddLeaf<typename IsArray<Value>::Element>(fields, path, field.bounds);
        } else {
            AddLeaf<Value>(fields, path, field.bounds);
        }
    });
}

std::string Number(double value, bool whole) {
    if (whole) return std::to_string(static_cast<long long>(std::lround(value)));
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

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
    return {{"Vexmor - Natural", {FactoryLoad("Vexmor - Natural")}},
            {"TZ", {ImportInMode("TZ", ""), R"({"load":"Mode"})"}},
            {"TZ II - NW 19 - Natural", {FactoryLoad("TZ II - NW 19 - Natural")}},
            {"TZ III - 3x6 - HF V3", {FactoryLoad("TZ III - 3x6 - HF V3")}}};
}

const Json* ValueAt(const Json& model, const std::string& path) {
    const Json* value = &model;
    for (const std::string_view step : Split(path, '.')) {
        value = value->IsObject() ? FindMember(*value, step) : nullptr;
        if (!value) return nullptr;
    }
    return value;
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
            break;
        }
        case ClientField::Kind::Choice:
            for (const std::string& choice : field.choices) {
                const std::string to = PrintJson(MakeJson(choice));
                if (to != now) steps.push_back({now, to});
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
            for (const std::string& to : targets) {
                if (to != as && std::ranges::none_of(steps, [&](const FieldStep& step) { return step.to == to; })) {
                    steps.push_back({as, to});
                }
            }
            break;
        }
    }
    return steps;
}

bool IsGainIntoTheDynamics(const ClientField& field) {
    return field.path.ends_with(".drive") || field.path == "settings.gain.in";
}

double StepDb(const FieldStep& step) {
    const auto from = ParseJson(step.from);
    const auto to = ParseJson(step.to);
    if (!from || !to) throw std::runtime_error("no JSON in a step");
    return First(*to).GetDouble() - First(*from).GetDouble();
}

}  // namespace vantik::bench
