#include "server/users.h"

#include <algorithm>
#include <utility>

#include "tools/webutils/crypto.h"

namespace vantik::server {

bool Accounts::HasAdminAccount() const {
    return std::ranges::any_of(users, [](const User& user) { return user.access.admin; });
}

const User* Accounts::Find(std::string_view name) const {
    if (name.empty()) return nullptr;
    if (name == setup.name) return &setup;
    const auto found = std::ranges::find(users, name, &User::name);
    return found == users.end() ? nullptr : &*found;
}

User* Accounts::Find(std::string_view name) {
    return const_cast<User*>(std::as_const(*this).Find(name));
}

Visitor Accounts::Identify(std::string_view name, std::string_view passwordCode) const {
    const User* user = Find(name);
    if (user && webutils::SecretsEqual(user->secret, passwordCode)) return {user->name, user->access};
    return {"", unlogged.Sanitize()};
}

}  // namespace vantik::server
