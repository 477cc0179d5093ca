#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vantik {

/// The host's start-up configuration: texts by key. Any thread may use it; a copy never sees later changes.
class CParameters {
public:
    using Map = std::map<std::string, std::string, std::less<>>;

    CParameters() = default;
    CParameters(std::initializer_list<Map::value_type> values) : values_(values) {}
    CParameters(const CParameters& other) : values_(other.All()) {}
    CParameters& operator=(const CParameters&) = delete;

    void Set(std::string_view key, std::string_view value);

    /// Sets the key from the environment variable of its name, or to `fallback` when that is unset or empty.
    void SetDefault(const char* key, const char* fallback);

    std::optional<std::string> Find(std::string_view key) const;
    std::string Get(std::string_view key, std::string_view fallback = {}) const;

    /// The value as `ParseBool` reads it.
    std::optional<bool> GetBool(std::string_view key) const;

    Map All() const;

private:
    mutable std::mutex mutex_;
    Map values_;
};

}  // namespace vantik
