#include "control/metadata_store.h"

#include "base/text.h"

namespace vantik {

bool CMetadataStore::Remove(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const bool present = MarkRemoved(key);
    if (present && listener_) listener_();
    return present;
}

void CMetadataStore::SetMany(const MetadataChanges& changes) {
    const std::lock_guard lock(mutex_);
    for (const auto& [key, value] : changes) {
        if (value) {
            entries_[key] = {value};
        } else {
            MarkRemoved(key);
        }
    }
    if (listener_) listener_();
}

void CMetadataStore::SetListener(std::function<void()> listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

std::vector<std::string> CMetadataStore::GetUnreadKeys() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries_) {
        if (!entry.read) keys.push_back(key);
    }
    return keys;
}

std::optional<std::string> CMetadataStore::GetMetadataString(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;

    found->second.read = true;
    auto value = found->second.value;
    if (!value) entries_.erase(found);
    return value;
}

std::optional<bool> CMetadataStore::GetMetadataBool(const std::string& key) {
    const auto text = GetMetadataString(key);
    if (!text) return std::nullopt;
    return !text->starts_with('0') && ParseBool(*text);
}

std::optional<std::int32_t> CMetadataStore::GetMetadataInt(const std::string& key) {
    const auto text = GetMetadataString(key);
    return text ? ParseInteger(*text) : std::nullopt;
}

bool CMetadataStore::MarkRemoved(const std::string& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    found->second = {};
    return true;
}

}  // namespace vantik
