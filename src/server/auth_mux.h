#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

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
    /// Ends a login for good, also where its cookie cannot be replaced: in a copy that someone has caught, and on the
    /// WebSockets that it has open.
    void LogOut(const webutils::Login& login);

private:
    /// The logins of one account that have ended. A few are remembered one by one, for as long as a cookie of theirs
    /// could count. Beyond them the oldest is forgotten by ending every login of the account made up to it as well,
    /// so that many logouts can end more logins than they name, but never bring one back.
    struct EndedLogins {
        struct Ended {
            std::string id;
            int64_t since;
            std::chrono::system_clock::time_point at;
        };
        static constexpr size_t kRemembered = 64;

        int64_t madeUpTo = std::numeric_limits<int64_t>::min();  ///< logins made until then have ended, in microseconds
        std::vector<Ended> remembered;

        bool Holds(const webutils::Login& login) const;
        void Add(const webutils::Login& login, std::chrono::system_clock::time_point now);
    };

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
    std::map<std::string, EndedLogins, std::less<>> endedLogins_;  ///< by account name
};

}  // namespace vantik::server
