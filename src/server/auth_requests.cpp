/*
 * Turns the instance's `_auth` requests into accounts and back. Ask and Get read and let every
 * exception through, so LoadUsers never returns a half-read set; Change writes and turns a
 * connection error into a reason. LoadUsers finishes its reading before CheckConsistency and
 * Upgrade may write, and these two alter the accounts in memory along with the store.
 */
#include "server/auth_requests.h"

#include <algorithm>

#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using perm::Access;
using processconn::CConnError;
using processconn::CJsonManager;

constexpr int kApiVersion = 2;

/// The result of one verb. An answer of another shape throws, as does reading a value as the wrong type.
Json Ask(CJsonManager& manager, const char* verb, Json argument) {
    // Reading the realm sends {"_auth":{"get":{"realm":null}}}, and the result lies under the same
    // two keys of the answer, from where Get takes the field.
    Json answer = manager.ProcessRequest(JsonObject("_auth", JsonObject(verb, std::move(argument))));
    return std::move(answer["_auth"][verb]);
}

Json Get(CJsonManager& manager, const char* field) {
    return std::move(Ask(manager, "get", JsonObject(field, Json()))[field]);
}

/// Runs a verb that changes the store. The reason for a failure, or nothing.
std::optional<std::string> Change(CJsonManager& manager, const char* verb, Json argument) {
    try {
        // The answer is not looked at: a request counts as done unless it throws CConnError. Other
        // exceptions pass through to the caller.
        manager.ProcessRequest(JsonObject("_auth", JsonObject(verb, std::move(argument))));
        return std::nullopt;
    } catch (const CConnError& error) {
        return error.what();
    }
}

Access ReadAccess(const Json* letters) {
    // Missing or null letters mean no rights at all, so an incomplete record never grants any.
    return letters && !letters->IsNull() ? Access::UnmarshalText(StringOf(*letters)) : perm::kNoAccess;
}

User ReadUser(const Json& record) {
    return {std::string(StringOf(record["user"])), std::string(StringOf(record["secret"])),
            ReadAccess(FindMember(record, "access"))};
}

std::optional<std::string> StoreUser(CJsonManager& manager, const User& user) {
    if (user.name.empty()) return "empty user name";
    // The rights are sanitized in what is sent, while the caller's user stays as it was.
    return Change(manager, "add",
                  JsonObject("user", user.name, "secret", user.secret, "access", user.access.Sanitize().MarshalText(),
                             "x", JsonObject()));
}

/// Version 0 is a fresh store, which is upgraded without a word.
void Upgrade(CJsonManager& manager, Accounts& accounts, int version) {
    const auto warn = [&](const auto&... message) {
        if (version > 0) tlog::Level(Severity::Warn, manager.LogHeader(), message...);
    };
    warn("Auth: API version is older (", version, " < ", kApiVersion, ")");
    // Corrects the rights only where no users exist and the unlogged access equals a default one,
    // so rights that someone has set survive the upgrade.
    if (accounts.users.empty() && accounts.unlogged == Access()) {
        warn("Auth: api_version < 2, correcting default unlogged rights");
        accounts.unlogged = Access{.savePreset = true}.Sanitize();
        SendUnloggedAccess(manager, accounts.unlogged);
    }
    // When this fails, the store keeps its old version, and the next load runs the upgrade again.
    Change(manager, "set", JsonObject("api_version", kApiVersion));
}

}  // namespace

Accounts LoadUsers(CJsonManager& manager) {
    const int version = Get(manager, "api_version").GetInt();
    // A newer store is reported but still read in the same way.
    if (version > kApiVersion) {
        tlog::Level(Severity::Error, manager.LogHeader(), "Auth: API version is newer (", version, " < ", kApiVersion,
                    ")");
    }

    Accounts accounts;
    accounts.loaded = true;
    accounts.setup = ReadUser(Get(manager, "setup_account"));
    accounts.setup.access = Access{.setup = true}.Sanitize();
    accounts.realm = StringOf(Get(manager, "realm"));
    // With accounts disabled, a visitor who has not logged in gets administrator rights. The users
    // are not read, and nothing in the store is corrected.
    if (accounts.IsDisabled()) {
        accounts.unlogged = perm::kAdministrator;
        return accounts;
    }

    accounts.setupIsAdmin = Get(manager, "setup_is_admin").GetBool();
    const Json names = Ask(manager, "list", Json());
    for (const Json& name : names.GetArray()) {
        // Costs one request per user, and a failure in any of them abandons the whole load.
        accounts.users.push_back(ReadUser(Ask(manager, "get", JsonObject("user", StringOf(name)))));
    }
    const Json unlogged = Get(manager, "unlogged_access");
    accounts.unlogged = ReadAccess(&unlogged);

    // The store is written from here on, after the last read, so a failed read leaves it
    // untouched.
    CheckConsistency(manager, accounts);
    if (version < kApiVersion) Upgrade(manager, accounts, version);
    return accounts;
}

bool HaveUsersChanged(CJsonManager& manager) {
    try {
        // The presence of the member is what counts; its value is not examined.
        return FindMember(manager.ProcessRequest(JsonObject("change", JsonObject())), "_auth_changed_") != nullptr;
    } catch (const CConnError&) {
        // An unreachable instance counts as unchanged, so the caller keeps the accounts that it
        // has.
        return false;
    }
}

void CheckConsistency(CJsonManager& manager, Accounts& accounts) {
    // Inactive users are passed over. When all are inactive there is no heir, and the accounts
    // stay without an administrator.
    const auto heir = std::ranges::find_if(accounts.users, [](const User& user) { return !user.access.inactive; });
    if (heir == accounts.users.end() || accounts.setupIsAdmin || accounts.HasAdminAccount()) return;

    const std::string& header = manager.LogHeader();
    if (accounts.users.size() == 1) {
        tlog::Level(Severity::Warn, header, "Auth Check: 1 user without write Access, correcting");
    } else {
        tlog::Level(Severity::Warn, header, "Auth Check: no user has write Access, adding to user ", heir->name);
    }
    // Takes effect in memory first. If saving fails, the error is logged, but the user is still an
    // administrator in these accounts.
    heir->access = perm::kAdministrator;
    if (const auto failure = StoreUser(manager, *heir)) {
        tlog::Level(Severity::Error, header, "Auth: can not save user ", heir->name, ": ", *failure);
    } else {
        tlog::Verbose5(header, "Auth: user ", heir->name, " updated");
    }
}

bool AddUser(CJsonManager& manager, const User& user) {
    // StoreUser returns the reason for a failure, so an empty result is the success; the reason is
    // dropped here.
    return !StoreUser(manager, user);
}

bool DeleteUser(CJsonManager& manager, std::string_view name) {
    if (Change(manager, "remove", JsonObject("user", name))) return false;
    tlog::Level(Severity::Verb, manager.LogHeader(), "Removed user ", name);
    return true;
}

bool SendUnloggedAccess(CJsonManager& manager, Access& access) {
    // Changes the caller's own object, so that it matches what is sent to the store.
    access.setup = access.admin = access.selfPassword = false;
    return !Change(manager, "set", JsonObject("unlogged_access", access.MarshalText()));
}

}  // namespace vantik::server
