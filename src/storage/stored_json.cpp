#include "storage/stored_json.h"

#include <vector>

namespace vantik {
namespace {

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

}  // namespace

JsonResult ReadStored(const Json& json, HistoryRecord& history) {
    if (JsonResult result = FromJSON(json, history, kStoredForm); !result) return result;
    for (const std::string_view key : {"var1", "var2"}) {
        const Json* curve = FindMember(json, key);
        if (curve && !curve->IsNull() && !curve->IsObject()) return NotAnObject(*curve).PushPath(key);
    }
    return {};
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
