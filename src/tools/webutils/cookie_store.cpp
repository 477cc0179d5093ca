/*
 * Keeps a browser's session in its cookie. Save prints the session as JSON, encrypts it and signs
 * the result together with the cookie's name; Open checks the signature, decrypts and tests the
 * expiry. Tokens against cross-site requests are signatures of a random salt in the session, made
 * with a third key. CsrfToken and RenewCsrfToken can change the session, which must then be saved
 * for the new token to be recognised on a later request. The store itself holds only the keys and
 * the attribute text, all set at construction.
 */
#include "tools/webutils/cookie_store.h"

#include "base/json.h"
#include "base/text.h"
#include "tools/tlog/tlog.h"

namespace vantik::webutils {
namespace {

constexpr size_t kSaltBytes = 16;

std::string_view SecureAttribute(const CParameters& parameters, std::string_view logHeader) {
    const std::string value = ToLower(parameters.Get("COOKIE_SECURE", "false"));
    if (value == "1" || value == "on" || value == "true") return "; Secure";
    if (value != "0" && value != "off" && value != "false") {
        // An unknown value is only logged and then has the effect of "false".
        tlog::Level(Severity::Error, logHeader, "COOKIE_SECURE invalid value [true,false]");
    }
    return "";
}

std::string_view SameSiteAttribute(const CParameters& parameters, std::string_view logHeader) {
    const std::string value = ToLower(parameters.Get("COOKIE_SAMESITE", "default"));
    if (value == "lax") return "; SameSite=Lax";
    if (value == "strict") return "; SameSite=Strict";
    if (value == "none") return "; SameSite=None";
    if (value != "default") {
        tlog::Level(Severity::Error, logHeader, "COOKIE_SAMESITE invalid value [default,strict,lax,none]");
    }
    // Without the attribute, the browser applies its own default.
    return "";
}

std::string Attributes(const CParameters& parameters, std::string_view logHeader) {
    const std::string path = parameters.Get("COOKIE_PATH", "/");
    const std::string domain = parameters.Get("COOKIE_DOMAIN");
    // An empty path or domain leaves its attribute out. With the defaults and no domain the text
    // is "; Path=/; Max-Age=86400; HttpOnly".
    return Concat(path.empty() ? "" : "; Path=" + path, domain.empty() ? "" : "; Domain=" + domain,
                  "; Max-Age=", std::to_string(CCookieStore::kLifetime.count()), "; HttpOnly",
                  SecureAttribute(parameters, logHeader), SameSiteAttribute(parameters, logHeader));
}

int64_t Seconds(CCookieStore::Time time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// The expiry goes into the encrypted content as well, so Open can enforce it even when a browser
// keeps the cookie past its Max-Age.
Json ToJson(const Session& session, CCookieStore::Time now) {
    Json flashes = JsonArray();
    for (const std::string& flash : session.flashes) PushBack(flashes, flash);
    return JsonObject("session_user", session.login.user, "session_pwdcode", session.login.passwordCode,  //
                      "id", session.login.id, "since", session.login.since,                               //
                      "salt", session.csrfSalt, "flashes", std::move(flashes),                            //
                      "expires", Seconds(now + CCookieStore::kLifetime));
}

Session FromJson(const Json& content) {
    const auto text = [&](const char* key) { return std::string(StringOf(content[key])); };
    // Expects the members that ToJson writes; only `since` may be missing, and then counts as 0.
    const Json* since = FindMember(content, "since");
    Session session{
        {text("session_user"), text("session_pwdcode"), text("id"), since ? since->GetInt64() : 0}, text("salt"), {}};
    for (const Json& flash : content["flashes"].GetArray()) session.flashes.emplace_back(StringOf(flash));
    return session;
}

}  // namespace

std::string SessionNameFromPort(std::string_view host) {
    // "localhost:8080" gives "login_session_8080". A host that does not split into exactly two
    // parts gives the bare prefix.
    const auto parts = Split(host, ':');
    return Concat("login_session_", parts.size() == 2 ? parts[1] : "");
}

CCookieStore::CCookieStore(const CParameters& parameters, std::string_view logHeader)
    : signingKey_(parameters.Get("COOKIE_SIGNING_KEY")),
      encryptionKey_(parameters.Get("COOKIE_ENCRYPTION_KEY")),
      csrfKey_(parameters.Get("CSRF_SECRET")),
      attributes_(Attributes(parameters, logHeader)) {}

Session CCookieStore::Open(std::string_view name, std::string_view cookieHeader, Time now) const {
    for (const std::string_view cookie : Split(cookieHeader, ';')) {
        // The equals sign belongs to the comparison, as "login_session_80" would otherwise match
        // the cookie "login_session_8080". A cookie that fails a check is passed over, and a later
        // one of the same name can still count.
        if (!Trim(cookie).starts_with(Concat(name, "="))) continue;
        const auto parts = Split(Trim(cookie).substr(name.size() + 1), '.');
        // Only a value with a matching signature is decrypted and parsed.
        if (parts.size() != 2 || !SecretsEqual(parts[1], Signature(name, parts[0]))) continue;

        const auto content = ParseJson(encryptionKey_.Decrypt(parts[0]));  // fails when only that key has changed
        const Json* expires = content ? FindMember(*content, "expires") : nullptr;
        // A cookie whose expiry equals the current second no longer counts.
        if (expires && expires->GetInt64() > Seconds(now)) return FromJson(*content);
    }
    return {};
}

std::string CCookieStore::Save(std::string_view name, const Session& session, Time now) const {
    const std::string encrypted = encryptionKey_.Encrypt(PrintJson(ToJson(session, now)));
    return Concat(name, "=", encrypted, ".", Signature(name, encrypted), attributes_);
}

std::string CCookieStore::CsrfToken(Session& session) const {
    // A salt once drawn is kept, so repeated calls give the same token and forms already handed
    // out stay valid.
    if (session.csrfSalt.empty()) session.csrfSalt = ToHex(RandomBytes(kSaltBytes));
    return csrfKey_.Sign(session.csrfSalt);
}

void CCookieStore::RenewCsrfToken(Session& session) const {
    session.csrfSalt.clear();
    // Draws the new salt, which happens only because the old one was cleared; the returned token
    // is not needed here.
    CsrfToken(session);
}

bool CCookieStore::IsCsrfToken(const Session& session, std::string_view token) const {
    // The check for a salt makes a session that was never given a token refuse them all, rather
    // than accept the signature of an empty salt.
    return !session.csrfSalt.empty() && SecretsEqual(token, csrfKey_.Sign(session.csrfSalt));
}

std::string CCookieStore::Signature(std::string_view name, std::string_view encrypted) const {
    // With the name signed too, a cookie copied to the name of another port does not pass.
    return signingKey_.Sign(Concat(name, "=", encrypted));
}

}  // namespace vantik::webutils
