#pragma once

#include "params/model_json.h"
#include "storage/on_air_times.h"

// The form that values have in the storage: with the expert fields, without what is only true at run time.

namespace vantik {

inline constexpr JsonFlags kStoredForm = JSONFLAG_HIDDEN | JSONFLAG_PERSIST;

template <class Value>
Json WriteStored(const Value& value) {
    return AsJSON(value, kStoredForm);
}

/// Takes an on-air date too where a document has one. What the document leaves out keeps its value.
template <class Value>
JsonResult ReadStored(const Json& json, Value& value) {
    return FromJSON(json, value, JSONFLAG_HIDDEN);
}

/// Takes only the unit: the curves start empty.
JsonResult ReadStored(const Json& json, HistoryRecord& history);

/// Refuses steps that are nested too deeply to be read back from a state file or an answer.
JsonResult ReadStored(const Json& json, json_undoredo& steps);

/// The times are stored as `[{"name": ..., "onair": ...}, ...]`. A failed read leaves them as they were.
Json WriteStored(const OnAirTimes& times);
JsonResult ReadStored(const Json& json, OnAirTimes& times);

}  // namespace vantik
