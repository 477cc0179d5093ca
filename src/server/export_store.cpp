#include "server/export_store.h"

#include <algorithm>

#include "tools/webutils/crypto.h"

namespace vantik::server {

CExportStore::CShelf::CShelf(CExportStore& store, std::string session) : store_(store), session_(std::move(session)) {
    const std::lock_guard lock(store_.mutex_);
    ++store_.shelves_[session_].openSockets;
    store_.ForgetIdleSessions();
}

CExportStore::CShelf::~CShelf() {
    const std::lock_guard lock(store_.mutex_);
    const auto shelf = store_.shelves_.find(session_);
    if (--shelf->second.openSockets == 0 && shelf->second.entries.empty()) store_.shelves_.erase(shelf);
    store_.ForgetIdleSessions();
}

std::string CExportStore::CShelf::Add(const Json& bundle) {
    Entry entry{webutils::RandomUuid(), PrintJson(bundle)};
    const std::lock_guard lock(store_.mutex_);
    Shelf& shelf = store_.shelves_[session_];
    if (shelf.entries.size() == kCapacity) shelf.entries.pop_front();
    shelf.lastExport = ++store_.exports_;
    return shelf.entries.emplace_back(std::move(entry)).key;
}

std::optional<Json> CExportStore::Find(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [session, shelf] : shelves_) {
        for (const Entry& entry : shelf.entries) {
            if (webutils::SecretsEqual(entry.key, key)) return ParseJson(entry.bundle);
        }
    }
    return std::nullopt;
}

void CExportStore::ForgetIdleSessions() {
    while (shelves_.size() > kMaxSessions) {
        auto idlest = shelves_.end();
        for (auto shelf = shelves_.begin(); shelf != shelves_.end(); ++shelf) {
            const bool isIdle = shelf->second.openSockets == 0;
            if (isIdle && (idlest == shelves_.end() || shelf->second.lastExport < idlest->second.lastExport)) {
                idlest = shelf;
            }
        }
        if (idlest == shelves_.end()) return;
        shelves_.erase(idlest);
    }
}

}  // namespace vantik::server
