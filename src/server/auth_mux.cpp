#include "server/auth_mux.h"

#include <algorithm>

#include "server/auth_requests.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

constexpr size_t kRememberedLogouts = 256;

}  // namespace

bool CAuthMux::Reload() {
    const std::lock_guard lock(changeMutex_);
    try {
        accounts_.Set(LoadUsers(manager_));
        stale_ = false;
    } catch (const std::exception& error) {
        tlog::Level(Severity::Verb3, manager_.LogHeader(), "Auth: can not load the users: ", error.what());
        stale_ = true;
    }
    return !stale_;
}

Visitor CAuthMux::Identify(const webutils::Login& login) const {
    const std::lock_guard lock(logoutMutex_);
    const bool loggedOut = std::ranges::find(recentLogouts_, login.id) != recentLogouts_.end();
    return Current()->Identify(loggedOut ? "" : login.user, login.passwordCode);
}

void CAuthMux::LogOut(const webutils::Login& login) {
    if (Identify(login).name.empty()) return;
    const std::lock_guard lock(logoutMutex_);
    recentLogouts_.push_back(login.id);
    if (recentLogouts_.size() > kRememberedLogouts) recentLogouts_.pop_front();
}

}  // namespace vantik::server
