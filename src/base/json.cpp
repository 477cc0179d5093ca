#include "base/json.h"

namespace vantik {

void ThrowJsonMisuse(const char* condition) {
    throw std::logic_error(std::string("JSON value misused: ") + condition);
}

Json CopyJson(const Json& value) {
    return {value, jsonAllocator};
}

const Json* FindMember(const Json& value, std::string_view key) {
    if (!value.IsObject()) return nullptr;
    for (const auto& member : value.GetObject()) {
        if (StringOf(member.name) == key) return &member.value;
    }
    return nullptr;
}

Json* FindMember(Json& value, std::string_view key) {
    return const_cast<Json*>(FindMember(std::as_const(value), key));
}

std::optional<std::string_view> FindString(const Json& value, std::string_view key) {
    const Json* member = FindMember(value, key);
    return member && member->IsString() ? std::optional(StringOf(*member)) : std::nullopt;
}

}  // namespace vantik
