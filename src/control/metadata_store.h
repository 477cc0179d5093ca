#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dsp/frame/processor.h"

namespace vantik {

/// Values by key; a null value removes its key. The values belong to the caller.
using MetadataChanges = std::map<std::string, const char*>;

struct MetadataInfo {
    std::string key;
    std::string description;
};

/// The metadata that are meant for the instance itself, and which of them the chain has yet to read. Any thread.
class CMetadataStore final : public dsp::CMetadataSource {
public:
    void Set(const std::string& key, const char* value) { SetMany({{key, value}}); }

    /// False, and no change, when the key is not there.
    bool Remove(const std::string& key);
    void SetMany(const MetadataChanges& changes);

    /// The listener is called after each change, under the store's lock. An empty one ends that.
    void SetListener(std::function<void()> listener);

    std::vector<std::string> GetUnreadKeys() const override;
    std::optional<std::string> GetMetadataString(const std::string& key) override;
    std::optional<bool> GetMetadataBool(const std::string& key) override;
    std::optional<std::int32_t> GetMetadataInt(const std::string& key) override;

private:
    struct Entry {
        std::optional<std::string> value;  ///< nothing for a removal, which stays until it has been read
        bool read = false;
    };

    bool MarkRemoved(const std::string& key);

    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::function<void()> listener_;
};

}  // namespace vantik
