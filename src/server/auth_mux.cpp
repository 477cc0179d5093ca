/*
 * Keeps the accounts as a snapshot that is replaced whole, so readers see either the old set or
 * the new one. changeMutex_ puts loads and edits in a row, checkMutex_ guards the counts through
 * which callers share a check, and logoutMutex_ guards the ended logins that Identify consults.
 */
#include "server/auth_mux.h"

#include <algorithm>

#include "server/auth_requests.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
bool CAuthMux::Reload() {
    const std::lock_guard lock(changeMutex_);
    if (auto accounts = Load()) accounts_.Set(std::move(*accounts));
    // Load has set the flag under the same lock, so it speaks of this load.
    return !stale_;
}

void CAuthMux::CatchUp() {
    std::unique_lock lock(checkMutex_);
    const uint64_t mine = checksBegun_ + 1;  // the first check that begins after this call does for it
    // With 5 checks begun and 4 ended, check 5 may have asked too early for this caller, who needs
    // check 6. Once 5 ends, one waiter begins 6 and the others wait for that.
    checked_.wait(lock, [&] { return checksEnded_ >= mine || checksEnded_ == checksBegun_; });
    if (checksEnded_ >= mine) return;

    const uint64_t number = ++checksBegun_;
    lock.unlock();
    // Counts the check as ended even when an exception leaves it; otherwise later callers would
    // wait forever for a check that is gone.
    struct Ending {
        CAuthMux& mux;
        uint64_t number;
        ~Ending() {
            const std::lock_guard lock(mux.checkMutex_);
            mux.checksEnded_ = number;
            mux.checked_.notify_all();
        }
    } ending{*this, number};
    CheckForChanges();
}

void CAuthMux::CheckForChanges() {
    const std::lock_guard lock(changeMutex_);
    const auto known = Current();
    if (!known->loaded || !HaveUsersChanged(manager_)) return;
    auto accounts = Load();
    if (!accounts) return;

    // The change may be our own switching off of the unlogged access, whose flags wait for it to be switched on again.
    if (accounts->unlogged == known->unlogged.Sanitize()) accounts->unlogged = known->unlogged;
    accounts_.Set(std::move(*accounts));
}

Visitor CAuthMux::Identify(const webutils::Login& login) const {
    const std::lock_guard lock(logoutMutex_);
    const auto ended = endedLogins_.find(login.user);
    const bool loggedOut = ended != endedLogins_.end() && ended->second.Holds(login);
    return Current()->Identify(loggedOut ? "" : login.user, login.passwordCode);
}

void CAuthMux::LogOut(const webutils::Login& login) {
    // Identify takes logoutMutex_ itself, so it must run before the lock below. A login that has
    // already ended identifies nobody and is not added twice.
    if (Identify(login).name.empty()) return;
    const std::lock_guard lock(logoutMutex_);
    endedLogins_[login.user].Add(login, std::chrono::system_clock::now());
}

bool CAuthMux::EndedLogins::Holds(const webutils::Login& login) const {
    return login.since <= madeUpTo || std::ranges::find(remembered, login.id, &Ended::id) != remembered.end();
}

void CAuthMux::EndedLogins::Add(const webutils::Login& login, std::chrono::system_clock::time_point now) {
    // The last cookie that carried the login was written before it ended.
    std::erase_if(remembered, [&](const Ended& ended) { return ended.at + webutils::CCookieStore::kLifetime < now; });
    remembered.push_back({login.id, login.since, now});
    if (remembered.size() <= kRemembered) return;
    // With a 65th login the smallest `since`, say 100, becomes the limit. Entries of 100 or less
    // can then go, as Holds now catches them by their time.
    madeUpTo = std::ranges::min(remembered, {}, &Ended::since).since;
    std::erase_if(remembered, [&](const Ended& ended) { return ended.since <= madeUpTo; });
}

std::optional<Accounts> CAuthMux::Load() {
    try {
        Accounts accounts = LoadUsers(manager_);
        stale_ = false;
        return accounts;
    } catch (const std::exception& error) {
        tlog::Level(Severity::Verb3, manager_.LogHeader(), "Auth: can not load the users: ", error.what());
        stale_ = true;
        return std::nullopt;
    }
}

}  // namespace vantik::server
