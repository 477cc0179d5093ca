#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "server/snapshot.h"
#include "server/users.h"
#include "tools/processconn/json_manager.h"
#include "tools/webutils/cookie_store.h"

namespace vantik::server {

/// Holds the accounts of one server and decides who a request comes from. Thread-safe; the const methods never
/// wait for the instance.
class CAuthMux {
public:
    explicit CAuthMux(processconn::CJsonManager& manager) : manager_(manager) {}

    CSnapshot<Accounts>::Pointer Current() const { return accounts_.Get(); }

    /// Loads the accounts from the instance. When that fails, the last good ones stay in force.
    bool Reload();
    /// Reloads if the store has changed, as it may through another server, the JSON port or its file.
    /// Call it before granting a command. Callers who come while the instance is asked share the next question,
    /// so that many busy clients do not keep one waiting for all of theirs.
    void CatchUp();
    /// The last load failed, so the store may hold changes that are not in force yet.
    bool IsStale() const { return stale_; }

    /// Lets `edit` change a copy of the accounts, along with the store, and puts the copy in force.
    template <class Editor>
    auto Edit(Editor edit) {
        const std::lock_guard lock(changeMutex_);
        Accounts accounts = *Current();
        auto result = edit(accounts);
        accounts_.Set(std::move(accounts));
        return result;
    }

    /// The visitor that a login stands for at this moment.
    Visitor Identify(const webutils::Login& login) const;
    /// Ends a login also where its cookie cannot be replaced: on the WebSockets that it has open.
    void LogOut(const webutils::Login& login);

private:
    std::optional<Accounts> Load();
    /// Asks the instance whether the store has changed, and reloads if it has.
    void CheckForChanges();

    processconn::CJsonManager& manager_;
    std::mutex changeMutex_;
    CSnapshot<Accounts> accounts_;
    std::atomic<bool> stale_ = false;

    std::mutex checkMutex_;
    std::condition_variable checked_;
    uint64_t checksBegun_ = 0;  ///< since the start, as are those that have ended
    uint64_t checksEnded_ = 0;

    mutable std::mutex logoutMutex_;
    std::deque<std::string> recentLogouts_;
};

}  // namespace vantik::server
