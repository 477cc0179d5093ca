#include "server/routes.h"
#include "services/auth_state.h"
#include "tools/webutils/crypto.h"

namespace vantik::server {
namespace {

/// Within this site only: a Referer of another would lead the browser wherever a page that links here wants.
http::Response RedirectTo(const Context& context, std::string_view page) {
    const std::string_view prefix = context.request.method == "GET" ? context.Header("X-Forwarded-Prefix") : "";
    const std::string_view referer = context.Header("Referer");
    const bool isOurs = webutils::IsOriginOfHost(referer, context.Header("Host"));
    return context.Redirect(302, webutils::GetRelativePage(page, prefix, isOurs ? referer : ""), page);
}

http::Response LogIn(Context& context) {
    CAuthMux& auth = context.backend.auth;
    auth.Reload();
    const std::string name = context.form.First("username").value_or("");
    const std::string password = context.form.First("password").value_or("");
    const auto now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    webutils::Login login{name, PasswordCode(name, auth.Current()->realm, password), webutils::RandomUuid(),
                          now.count()};

    if (auth.Identify(login).name.empty()) {
        context.session.flashes = {"Login failed."};
        return RedirectTo(context, "./login.html");
    }
    if (context.visitor.name == name) {  // one logout still ends all their tabs
        login.id = context.session.login.id;
        login.since = context.session.login.since;
    }
    context.session.login = std::move(login);
    context.session.flashes.clear();
    // Whoever gave the browser its session before may know its token.
    context.backend.cookies.RenewCsrfToken(context.session);
    return RedirectTo(context, ".");
}

http::Response CancelLogin(Context& context) {
    context.backend.auth.Reload();
    return RedirectTo(context, "./");
}

http::Response LogOut(Context& context) {
    context.backend.auth.LogOut(context.session.login);
    context.session = {};
    context.backend.cookies.RenewCsrfToken(context.session);
    return RedirectTo(context, "./login.html");
}

/// A page that is refused here tells its user that they were logged out, which only loaded accounts can say.
http::Response Refresh(Context& context) {
    const bool refused = context.visitor.access.inactive && context.backend.auth.Current()->loaded;
    return refused ? http::PlainText(403, "Forbidden") : http::PlainText(200, "Refreshed");
}

}  // namespace

void AddLoginRoutes(CRouter& router) {
    router.Add("GET", "/logincancel", CancelLogin);
    router.Add("POST", "/login", LogIn);
    router.Add("GET", "/logout", LogOut);
    router.Add("GET", "/refresh", Refresh);
}

}  // namespace vantik::server
