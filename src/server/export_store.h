#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantik::server {

/// The exported presets that wait for their download, each under a key that cannot be guessed. Thread-safe.
class CExportStore {
public:
    /// Beyond this the oldest export makes room.
    static constexpr size_t kCapacity = 32;

    /// Returns the key.
    std::string Add(const Json& bundle);
    std::optional<Json> Find(std::string_view key) const;

private:
    struct Entry {
        std::string key;
        std::string bundle;  ///< as text, which is several times smaller
    };

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace vantik::server
