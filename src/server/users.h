#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/perm/access.h"

namespace vantik::server {

struct User {
    std::string name;
    std::string secret;  ///< the password code; no password is ever kept
    perm::Access access;
};

/// Who is asking, and what they may do.
struct Visitor {
    std::string name;  ///< empty without a login
    perm::Access access = perm::kNoAccess;
};

/// Whose turn a request is on the instance: each account's requests take turns with the others', and those of the
/// visitors who are not logged in take theirs together.
inline std::string PartyOf(const Visitor& visitor) {
    return visitor.name.empty() ? "visitors" : "account " + visitor.name;
}

/// The server's picture of the instance's accounts. Until it is loaded it grants nothing.
struct Accounts {
    bool loaded = false;
    std::string realm;
    User setup;
    bool setupIsAdmin = false;  ///< then no listed user needs to be an administrator
    std::vector<User> users;
    perm::Access unlogged = perm::kNoAccess;

    /// Authentication is off: the instance has answered that it has no setup account.
    bool IsDisabled() const { return loaded && setup.name.empty(); }
    bool HasAdminAccount() const;

    /// The setup account or a listed user; null for any other name.
    const User* Find(std::string_view name) const;
    User* Find(std::string_view name);

    /// The user, when the code is their current one; anybody else gets the unlogged access.
    Visitor Identify(std::string_view name, std::string_view passwordCode) const;
};

}  // namespace vantik::server
