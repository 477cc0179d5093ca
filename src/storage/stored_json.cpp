#include "storage/stored_json.h"

#include <algorithm>
#include <vector>

namespace vantik {
namespace {

/// Leaves room for the levels that a file or an answer puts around them. Steps of our own need about ten.
constexpr int kMaxUndoStepsDepth = kMaxJsonDepth / 2;

struct PresetOnAirTime {
    std::string name;
    Date onair;

    static constexpr auto Fields() {
        return FieldTable{
            Field{"name", &PresetOnAirTime::name},
            Field{"onair", &PresetOnAirTime::onair},
        };
    }
};

int DepthOf(const Json& value) {
    int deepest = 0;
    if (value.IsObject()) {
        for (const auto& member : value.GetObject()) deepest = std::max(deepest, DepthOf(member.value));
    } else if (value.IsArray()) {
        for (const Json& element : value.GetArray()) deepest = std::max(deepest, DepthOf(element));
    }
    return deepest + 1;
}

}  // namespace

JsonResult ReadStored(const Json& json, HistoryRecord& history) {
    if (JsonResult result = FromJSON(json, history, kStoredForm); !result) return result;
    for (const std::string_view key : {"var1", "var2"}) {
        const Json* curve = FindMember(json, key);
        if (curve && !curve->IsNull() && !curve->IsObject()) return NotAnObject(*curve).PushPath(key);
    }
    return {};
}

JsonResult ReadStored(const Json& json, json_undoredo& steps) {
    if (DepthOf(json) > kMaxUndoStepsDepth) return JsonResult::Failure("JSON is nested too deeply");
    return FromJSON(json, steps, JSONFLAG_HIDDEN);
}

Json WriteStored(const OnAirTimes& times) {
    std::vector<PresetOnAirTime> list;
    for (const auto& [name, date] : times) list.push_back({name, date});
    return AsJSON(list);
}

JsonResult ReadStored(const Json& json, OnAirTimes& times) {
    std::vector<PresetOnAirTime> list;
    if (JsonResult result = FromJSON(json, list); !result) return result;

    times.clear();
    for (const auto& [name, date] : list) times[name] = date;
    return {};
}

}  // namespace vantik
