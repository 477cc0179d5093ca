#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "base/text.h"

namespace vantik {

/// Parses text that the test knows to be JSON; throws otherwise.
inline Json Parsed(std::string_view text) {
    auto value = ParseJson(text);
    if (!value) throw std::invalid_argument(Concat("not JSON: ", text));
    return std::move(*value);
}

/// The value at a dotted path such as "get.preset.agc.drive" or "list.0.name"; throws when there is none.
inline const Json& At(const Json& root, std::string_view path) {
    const Json* value = &root;
    for (const std::string_view step : Split(path, '.')) {
        value = value->IsArray() ? &(*value)[std::stoi(std::string(step))] : FindMember(*value, step);
        if (!value) throw std::out_of_range(Concat("no ", path, " in ", PrintJson(root).substr(0, 500)));
    }
    return *value;
}

}  // namespace vantik
