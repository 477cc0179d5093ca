#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantik {

/// One account of the web interface.
struct AuthUser {
    std::string user;
    std::string secret;  ///< the `PasswordCode`, never the password
    std::string access;  ///< rights letters
    Json x;              ///< free data of the web server
};

/// The content of the accounts file.
struct AuthState {
    std::vector<AuthUser> users;
    std::string unloggedAccess;  ///< rights without a login; "-" for none
    std::string realm = "Authentification is required";
    AuthUser setupAccount;  ///< without a name, authentication is off
    bool setupIsAdmin = false;
    int apiVersion = 0;
    Json storage;  ///< free data of the web server
};

/// The MD5 digest of "user:realm:password" in lower-case hexadecimal, as HTTP Digest authentication stores it.
std::string PasswordCode(std::string_view user, std::string_view realm, std::string_view password);

}  // namespace vantik
