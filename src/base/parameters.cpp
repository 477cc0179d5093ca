#include "base/parameters.h"

#include <cstdlib>

#include "base/text.h"

namespace vantik {

void CParameters::Set(std::string_view key, std::string_view value) {
    const std::lock_guard lock(mutex_);
    values_[std::string(key)] = value;
}

void CParameters::SetDefault(const char* key, const char* fallback) {
    const char* inherited = std::getenv(key);
    Set(key, inherited && *inherited ? inherited : fallback);
}

std::optional<std::string> CParameters::Find(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
}

std::string CParameters::Get(std::string_view key, std::string_view fallback) const {
    return Find(key).value_or(std::string(fallback));
}

std::optional<bool> CParameters::GetBool(std::string_view key) const {
    const auto text = Find(key);
    if (!text) return std::nullopt;
    return ParseBool(*text);
}

CParameters::Map CParameters::All() const {
    const std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace vantik
