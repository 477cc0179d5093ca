#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/parameters.h"
#include "tools/webutils/crypto.h"

namespace vantik::webutils {

/// What a browser proved when it logged in. It counts only while the code is still the user's.
struct Login {
    std::string user;
    std::string passwordCode;
    std::string id;     ///< tells this login from the same user's others
    int64_t since = 0;  ///< when it was made, in microseconds since the epoch

    bool operator==(const Login&) const = default;
};

/// All that the server remembers of a browser. It lives in the browser's cookie.
struct Session {
    Login login;
    std::string csrfSalt;
    std::vector<std::string> flashes;  ///< error messages that wait for the login page

    bool operator==(const Session&) const = default;
};

/// The cookie's name for a Host header. Browsers share cookies between the ports of a host, so each port has its own.
std::string SessionNameFromPort(std::string_view host);

/// Turns sessions into encrypted and signed cookies and back, and makes the tokens against cross-site requests.
class CCookieStore {
public:
    using Time = std::chrono::system_clock::time_point;

    /// A cookie counts for this long after it was last written.
    static constexpr std::chrono::seconds kLifetime = std::chrono::days(1);

    /// Reads COOKIE_SIGNING_KEY, COOKIE_ENCRYPTION_KEY and CSRF_SECRET, which are random when unset, and the
    /// attributes COOKIE_PATH, COOKIE_DOMAIN, COOKIE_SECURE and COOKIE_SAMESITE.
    CCookieStore(const CParameters& parameters, std::string_view logHeader);

    /// The session in a Cookie header; an empty one when it is missing, altered or older than a day.
    Session Open(std::string_view name, std::string_view cookieHeader, Time now) const;
    /// The value of a Set-Cookie header.
    std::string Save(std::string_view name, const Session& session, Time now) const;

    /// Gives the session a salt when it has none yet.
    std::string CsrfToken(Session& session) const;
    /// Gives the session a new salt, so that no token from before is valid any more.
    void RenewCsrfToken(Session& session) const;
    bool IsCsrfToken(const Session& session, std::string_view token) const;

private:
    std::string Signature(std::string_view name, std::string_view encrypted) const;

    CKey signingKey_;
    CKey encryptionKey_;
    CKey csrfKey_;
    std::string attributes_;
};

}  // namespace vantik::webutils
