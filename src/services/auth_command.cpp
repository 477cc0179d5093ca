#include "services/auth_command.h"

#include <algorithm>

#include "base/log.h"
#include "base/text.h"
#include "params/json_read.h"
#include "params/json_write.h"

namespace vantik {
namespace {

using Outcome = std::optional<AuthOutcome>;

/// Stored as the unlogged access where the protocol says null.
constexpr std::string_view kNoAccess = "-";
constexpr char kClearPasswordKey[] = "secret_clear";

std::nullopt_t Refuse(std::string_view reason) {
    VANTIK_LOG(Error) << reason;
    return std::nullopt;
}

bool CheckEnabled(const AuthState& state) {
    if (state.setupAccount.user.empty()) VANTIK_LOG(Error) << "Auth is disabled";
    return !state.setupAccount.user.empty();
}

/// Logs a failure to read the member `key`.
bool CheckRead(std::string_view verb, std::string_view key, const JsonResult& result) {
    if (result) return true;
    VANTIK_LOG(Error) << "Auth " << verb << " : failed to read JSON (" << key << "):" << LoggableMessage(result);
    return false;
}

/// Reads the member if it is there. Unlike in a file, null is a value here, and the wrong one for a text or a number.
template <class T>
bool ReadIfPresent(std::string_view verb, const Json& object, std::string_view key, T& target, Bounds bounds = {}) {
    const Json* member = FindMember(object, key);
    return !member || CheckRead(verb, key, FromJSON(*member, target, 0, bounds));
}

/// The account may come with its password in place of the code.
std::optional<AuthUser> ReadSetupAccount(std::string_view verb, const Json& value, std::string_view realm) {
    AuthUser account;
    if (!CheckRead(verb, "setup_account", FromJSON(value, account))) return std::nullopt;

    std::string password;
    CheckRead(verb, kClearPasswordKey, FromJSONMember(value, kClearPasswordKey, password));
    if (account.secret.empty() && !password.empty()) account.secret = PasswordCode(account.user, realm, password);
    return account;
}

size_t EraseUser(AuthState& state, std::string_view name) {
    return std::erase_if(state.users, [&](const AuthUser& account) { return account.user == name; });
}

template <class T>
bool InitField(std::string_view key, T& field, const T& value) {
    if (field == value) return false;
    field = value;
    VANTIK_LOG(Verb3) << "Auth init : changed " << key;
    return true;
}

Outcome Init(AuthState& state, const Json& value) {
    const Json* setup = FindMember(value, "setup_account");
    if (!setup && !FindMember(value, "setup_is_admin") && !FindMember(value, "unlogged_access")) {
        return AuthOutcome{JsonObject()};
    }

    // Everything is read before anything is changed.
    auto account = setup ? ReadSetupAccount("init", *setup, state.realm) : std::nullopt;
    bool isAdmin = state.setupIsAdmin;
    std::string unloggedAccess = state.unloggedAccess;
    if ((setup && !account) || !ReadIfPresent("init", value, "setup_is_admin", isAdmin) ||
        !ReadIfPresent("init", value, "unlogged_access", unloggedAccess)) {
        return std::nullopt;
    }

    if (account) {
        state.setupAccount = std::move(*account);
        VANTIK_LOG(Verb3) << "Auth init : " << (setup->IsNull() ? "disabled" : "changed") << " setup_account";
    }
    bool changed = account.has_value();
    changed |= InitField("setup_is_admin", state.setupIsAdmin, isAdmin);
    changed |= InitField("unlogged_access", state.unloggedAccess, unloggedAccess);
    return AuthOutcome{Json(), changed};
}

AuthOutcome FieldAnswer(std::string_view key, const auto& field) {
    return {JsonObject("get", JsonObject(key, AsJSON(field)))};
}

Outcome GetUser(const AuthState& state, const Json& name) {
    if (!name.IsString()) return Refuse("Auth get needs a string as user");
    const auto account = std::ranges::find(state.users, StringOf(name), &AuthUser::user);
    if (account == state.users.end()) return Refuse("Auth get user not found");
    return AuthOutcome{JsonObject("get", AsJSON(*account))};
}

Outcome Get(const AuthState& state, const Json& value) {
    if (FindMember(value, "setup_account")) return FieldAnswer("setup_account", state.setupAccount);
    if (FindMember(value, "realm")) return FieldAnswer("realm", state.realm);
    if (FindMember(value, "api_version")) return FieldAnswer("api_version", state.apiVersion);
    if (FindMember(value, "setup_is_admin")) return FieldAnswer("setup_is_admin", state.setupIsAdmin);

    if (!CheckEnabled(state)) return std::nullopt;
    if (const Json* name = FindMember(value, "user")) return GetUser(state, *name);
    if (FindMember(value, "unlogged_access")) {
        return FieldAnswer("unlogged_access",
                           state.unloggedAccess == kNoAccess ? Json() : MakeJson(state.unloggedAccess));
    }
    if (FindMember(value, "storage")) return FieldAnswer("storage", state.storage);
    return Refuse("Auth get needs object with user, or general field");
}

Outcome List(const AuthState& state) {
    Json names = JsonArray();
    for (const AuthUser& account : state.users) PushBack(names, account.user);
    return AuthOutcome{JsonObject("list", std::move(names))};
}

Outcome Add(AuthState& state, const Json& value) {
    if (!value.IsObject()) return Refuse("Auth add needs object with user/...");
    AuthUser account;
    if (const JsonResult result = FromJSON(value, account); !result) {
        return Refuse("Auth add : failed to read JSON: " + LoggableMessage(result));
    }

    AuthOutcome outcome{JsonObject("add", AsJSON(account)), true};
    if (account.user == state.setupAccount.user) {
        VANTIK_LOG(Info) << "Auth changing password for setup user";
        state.setupAccount.secret = account.secret;
    } else {
        if (EraseUser(state, account.user) > 0) VANTIK_LOG(Verb) << "Auth add : user already exists, replacing";
        state.users.push_back(std::move(account));
    }
    return outcome;
}

Outcome Remove(AuthState& state, const Json& value) {
    const auto name = FindString(value, "user");
    if (!name) return Refuse("Auth remove needs object with user");
    if (EraseUser(state, *name) == 0) return Refuse("Auth remove user not found");
    return AuthOutcome{JsonObject("remove", CopyJson(value)), true};
}

bool SetField(AuthState& state, const Json& value) {
    if (const Json* access = FindMember(value, "unlogged_access")) {
        if (!access->IsNull()) return ReadIfPresent("set", value, "unlogged_access", state.unloggedAccess);
        state.unloggedAccess = kNoAccess;
    } else if (const Json* setup = FindMember(value, "setup_account")) {
        auto account = ReadSetupAccount("set", *setup, state.realm);
        if (!account) return false;
        state.setupAccount = std::move(*account);
    } else if (FindMember(value, "api_version")) {
        return ReadIfPresent("set", value, "api_version", state.apiVersion, {-kMaxApiVersion, kMaxApiVersion});
    } else if (const Json* storage = FindMember(value, "storage")) {
        state.storage = CopyJson(*storage);
    } else {
        VANTIK_LOG(Error) << "Auth set needs object with general field";
        return false;
    }
    return true;
}

/// The answer echoes the whole argument, except for a password.
Outcome Set(AuthState& state, const Json& argument) {
    Json echo = CopyJson(argument);
    Json& value = echo.MemberBegin()->value;
    if (!SetField(state, value)) return std::nullopt;
    if (Json* setup = FindMember(value, "setup_account")) {
        while (FindMember(*setup, kClearPasswordKey)) setup->EraseMember(kClearPasswordKey);
    }
    return AuthOutcome{std::move(echo), true};
}

}  // namespace

std::optional<AuthOutcome> RunAuthVerb(AuthState& state, const Json& argument) {
    if (!argument.IsObject() || argument.ObjectEmpty()) return Refuse("Auth No start or not object");
    const std::string_view verb = StringOf(argument.MemberBegin()->name);
    const Json& value = argument.MemberBegin()->value;

    if (verb == "init") return Init(state, value);
    if (verb == "get") return Get(state, value);

    if (!CheckEnabled(state)) return std::nullopt;
    if (verb == "list") return List(state);
    if (verb == "add") return Add(state, value);
    if (verb == "remove") return Remove(state, value);
    if (verb == "set") return Set(state, argument);
    return Refuse(Concat("Command not supported: ", verb));
}

}  // namespace vantik
