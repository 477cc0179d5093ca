#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "params/field.h"
#include "params/json_result.h"

namespace vantik {

/// One account of the web interface.
struct AuthUser {
    std::string user;
    std::string secret;  ///< the `PasswordCode`, never the password
    std::string access;  ///< rights letters
    Json x;              ///< free data of the web server

    static constexpr auto Fields() {
        return FieldTable{
            Field{"user", &AuthUser::user},
            Field{"secret", &AuthUser::secret},
            Field{"access", &AuthUser::access},
            Field{"x", &AuthUser::x},
        };
    }
};

inline constexpr int kMaxApiVersion = INT_MAX;

/// The content of the accounts file.
struct AuthState {
    std::vector<AuthUser> users;
    std::string unloggedAccess;  ///< rights without a login; "-" for none
    std::string realm = "Authentification is required";
    AuthUser setupAccount;  ///< without a name, authentication is off
    bool setupIsAdmin = false;
    int apiVersion = 0;
    Json storage;  ///< free data of the web server

    static constexpr auto Fields() {
        return FieldTable{
            Field{"list", &AuthState::users},
            Field{"unlogged_access", &AuthState::unloggedAccess},
            Field{"realm", &AuthState::realm},
            Field{"setup_account", &AuthState::setupAccount},
            Field{"setup_is_admin", &AuthState::setupIsAdmin},
            Field{"api_version", &AuthState::apiVersion}.Range(-kMaxApiVersion, kMaxApiVersion),
            Field{"storage", &AuthState::storage},
        };
    }
};

/// Whether `json` is an accounts file as the store writes it: every member of the state and of each account there, and
/// none null but the web server's free data. The content of a file that lacks one is not what its owner stored, and
/// the defaults in its place would let anyone in.
JsonResult CheckWholeAccounts(const Json& json);

/// The MD5 digest of "user:realm:password" in lower-case hexadecimal, as HTTP Digest authentication stores it.
std::string PasswordCode(std::string_view user, std::string_view realm, std::string_view password);

/// The message of a failed read, for the log: without the quoted value if that may be or hold a secret.
std::string LoggableMessage(JsonResult failure);

}  // namespace vantik
