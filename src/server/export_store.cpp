#include "server/export_store.h"

#include "tools/webutils/crypto.h"

namespace vantik::server {

std::string CExportStore::Add(const Json& bundle) {
    Entry entry{webutils::RandomUuid(), PrintJson(bundle)};
    const std::lock_guard lock(mutex_);
    if (entries_.size() == kCapacity) entries_.pop_front();
    return entries_.emplace_back(std::move(entry)).key;
}

std::optional<Json> CExportStore::Find(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
        if (webutils::SecretsEqual(entry.key, key)) return ParseJson(entry.bundle);
    }
    return std::nullopt;
}

}  // namespace vantik::server
