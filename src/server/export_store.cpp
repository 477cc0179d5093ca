/*
 * Holds printed exports in memory, grouped by session, and finds them again by a random key. A
 * CShelf stands for one open socket of a session: it counts itself in, adds exports, and counts
 * itself out, so the store must outlive it. One mutex guards everything, and the private helpers
 * expect their caller to hold it. The store's byte total is the sum over its shelves, so both
 * change together.
 */
#include "server/export_store.h"

#include <algorithm>

#include "tools/webutils/crypto.h"

namespace vantik::server {

CExportStore::CExportStore(size_t byteBudget) : byteBudget_(byteBudget) {}

CExportStore::CShelf::CShelf(CExportStore& store, std::string session) : store_(store), session_(std::move(session)) {
    const std::lock_guard lock(store_.mutex_);
    ++store_.shelves_[session_].openSockets;
    store_.ForgetIdleSessions();
}

CExportStore::CShelf::~CShelf() {
    const std::lock_guard lock(store_.mutex_);
    const auto shelf = store_.shelves_.find(session_);
    // A shelf that still has exports outlives its last socket, so they can be fetched afterwards;
    // an empty one goes at once.
    if (--shelf->second.openSockets == 0 && shelf->second.entries.empty()) store_.shelves_.erase(shelf);
    store_.ForgetIdleSessions();
}

std::string CExportStore::CShelf::Add(const Json& bundle) {
    // Made before the lock is taken, so printing a large bundle holds nobody up.
    Entry entry{webutils::RandomUuid(), PrintJson(bundle)};
    const std::lock_guard lock(store_.mutex_);
    const auto shelf = store_.shelves_.find(session_);  // there while this socket is open
    // The open socket keeps DropOldest from erasing the shelf, so the iterator stays valid.
    if (shelf->second.entries.size() == kCapacity) store_.DropOldest(shelf);
    // A running number serves as the clock by which ForgetIdleSessions finds the session that
    // exported longest ago.
    shelf->second.lastExport = ++store_.exports_;
    shelf->second.bytes += entry.bundle.size();
    store_.bytes_ += entry.bundle.size();
    std::string key = shelf->second.entries.emplace_back(std::move(entry)).key;
    store_.KeepWithinBudget(shelf->second);
    return key;
}

std::optional<Json> CExportStore::Find(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    // The key does not tell its session, so the shelves are searched in turn. A match is parsed
    // anew, which gives the caller a copy of its own.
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
        // Sessions with an open socket are never dropped, so their number may stay above the
        // limit.
        if (idlest == shelves_.end()) return;
        bytes_ -= idlest->second.bytes;
        shelves_.erase(idlest);
    }
}

void CExportStore::KeepWithinBudget(const Shelf& newest) {
    while (bytes_ > byteBudget_) {
        auto fullest = shelves_.end();
        for (auto shelf = shelves_.begin(); shelf != shelves_.end(); ++shelf) {
            // Spares the export just added, even if it is too large by itself: with a budget of
            // 100 and a new export of 120, all others go and the loop ends with 120 bytes held.
            const bool holdsOnlyTheNewest = &shelf->second == &newest && shelf->second.entries.size() == 1;
            if (!shelf->second.entries.empty() && !holdsOnlyTheNewest &&
                (fullest == shelves_.end() || shelf->second.bytes > fullest->second.bytes)) {
                fullest = shelf;
            }
        }
        if (fullest == shelves_.end()) return;
        DropOldest(fullest);
    }
}

void CExportStore::DropOldest(Shelves::iterator shelf) {
    const size_t size = shelf->second.entries.front().bundle.size();
    shelf->second.entries.pop_front();
    shelf->second.bytes -= size;
    bytes_ -= size;
    // May invalidate the iterator, so callers must not use it afterwards unless the session has an
    // open socket.
    if (shelf->second.entries.empty() && shelf->second.openSockets == 0) shelves_.erase(shelf);
}

}  // namespace vantik::server
