/*
 * Takes a request from its raw target to the finished response. The target is split and decoded
 * into a Context, which later steps fill with the session and the visitor before the route gets
 * it. Refusals and redirects return early, before a route runs. After the route the response gets
 * its entity tag, then a cookie if the session changed; compression comes last, so the tag is
 * taken from the plain body.
 */
#include "server/stages.h"

#include <algorithm>

#include "base/text.h"
#include "tools/tlog/tlog.h"
#include "tools/webutils/content.h"

namespace vantik::server {
namespace {

using http::Response;

/// Up to this size a body is cheaper to send again than to revalidate.
constexpr size_t kUntaggedBytes = 20;

std::optional<Context> MakeContext(Backend& backend, const http::Request& request) {
    const std::string_view target = request.target;
    // Split before decoding, so an encoded question mark stays in the path. "/a?x=1" gives pathEnd
    // 2, the path "/a" and the query "x=1"; without a question mark both minimums stop at the
    // size, as substr throws beyond it.
    const size_t pathEnd = std::min(target.find('?'), target.size());
    auto path = webutils::PercentDecode(target.substr(0, pathEnd));
    if (!path) return std::nullopt;

    // A body of another type yields an empty form, so its CSRF token has to come in the query or a
    // header.
    const bool isForm = ToLower(request.headers.Get("Content-Type")).starts_with("application/x-www-form-urlencoded");
    return Context{.backend = backend,
                   .request = request,
                   .path = std::move(*path),
                   .query = webutils::Form::Parse(target.substr(std::min(pathEnd + 1, target.size()))),
                   .form = webutils::Form::Parse(isForm ? std::string_view(request.body) : "")};
}

void LogVisitor(const Context& context, std::string_view claimedName) {
    if (!IsOneOf(context.path, {"/", "/auth.html", "/logout", "/refresh", "/wsskyvane"})) return;
    const std::string& header = context.backend.logHeader;
    const auto& [name, access] = context.visitor;
    if (!name.empty()) {
        tlog::Verbose5(header, "Adding session rights for user ", name, ":'", access.MarshalText(), "'");
    } else {
        if (!claimedName.empty()) tlog::Verbose5(header, "auth session cookie not a valid user ", claimedName);
        tlog::Verbose5(header, access.inactive ? "No username, and need it" : "No username, and can it");
        if (access.inactive && IsOneOf(context.path, {"/", "/auth.html"})) {
            tlog::Verbose5(header, "No username, and no unlogged access -> login.html");
        }
    }
    tlog::Verbose5(header, "Request ", context.path, " as ", name);
}

/// A login that no longer holds leaves the session; one that cannot be checked yet stays, and grants nothing.
void IdentifyVisitor(Context& context) {
    // Fetched before Identify. Were it fetched after, accounts that finish loading between the two
    // calls would make a login that was never checked look refuted, and it would be cleared.
    const auto accounts = context.backend.auth.Current();
    context.visitor = context.backend.auth.Identify(context.session.login);
    // Has to come before the login is cleared below, since the claimed name is read from it.
    if (!accounts->IsDisabled()) LogVisitor(context, context.session.login.user);
    if (context.visitor.name.empty() && accounts->loaded) context.session.login = {};
}

bool IsSafeMethod(const Context& context) {
    return IsOneOf(context.request.method, {"GET", "HEAD", "OPTIONS"});
}

bool PassesCsrfCheck(const Context& context) {
    if (IsSafeMethod(context)) return true;
    // The first source that is not empty decides: a wrong token in the form is not made good by a
    // right one in a header.
    std::string token = context.form.First("_csrf").value_or("");
    if (token.empty()) token = context.query.First("_csrf").value_or("");
    if (token.empty()) token = context.Header("X-CSRF-TOKEN");
    if (token.empty()) token = context.Header("X-XSRF-TOKEN");
    return context.backend.cookies.IsCsrfToken(context.session, token);
}

void ApplyEntityTag(const Context& context, Response& response) {
    if (response.status != 200 || response.body.size() <= kUntaggedBytes) return;
    const std::string tag = webutils::EntityTag(response.body);
    if (context.Header("If-None-Match") == tag) {
        // Drops the body and the route's headers with it; the session cookie is added later and so
        // still goes out.
        response = {.status = 304};
    } else {
        response.headers.Add("Etag", tag);
        response.headers.Add("Cache-Control", "public,no-cache");
    }
}

void Compress(const Context& context, Response& response) {
    // Judged by the path, not by the response: these formats are compressed already.
    const bool isPacked = IsOneOf(webutils::MediaType(context.path), {"image/png", "image/gif", "image/jpeg"});
    const bool isWanted = context.Header("Accept-Encoding").find("gzip") != std::string_view::npos &&
                          context.Header("Connection").find("Upgrade") == std::string_view::npos;
    if (response.body.empty() || isPacked || !isWanted) return;
    response.body = webutils::Gzip(response.body);
    response.headers.Add("Content-Encoding", "gzip");
    response.headers.Add("Vary", "Accept-Encoding");
}

Response RunInSession(const CRouter& router, Context& context) {
    const webutils::CCookieStore& cookies = context.backend.cookies;
    const auto now = std::chrono::system_clock::now();
    // Browsers do not keep cookies apart by port, so the name does it for servers that share a
    // host.
    const std::string name = webutils::SessionNameFromPort(context.Header("Host"));
    const webutils::Session opened = cookies.Open(name, context.Header("Cookie"), now);
    context.session = opened;
    if (!PassesCsrfCheck(context)) return http::PlainText(400, "CSRF token mismatch");
    // A token may have been planted or caught; what a page of another site sends never counts.
    if (!IsSafeMethod(context) && context.IsFromAnotherSite()) {
        return http::PlainText(403, "Cross-site request refused");
    }

    IdentifyVisitor(context);
    Response response = router.Dispatch(context);
    ApplyEntityTag(context, response);
    // `opened` is the state before the visitor was identified, so a login cleared there also
    // reaches the browser, as does what the route changed.
    if (context.session != opened) response.headers.Add("Set-Cookie", cookies.Save(name, context.session, now));
    return response;
}

}  // namespace

Response RunStages(Backend& backend, const CRouter& router, const http::Request& request) {
    try {
        auto context = MakeContext(backend, request);
        if (!context) return {.status = 400};
        // Comes before the session is opened, so a redirect needs no token and sets no cookie.
        if (auto redirect = router.RedirectTrailingSlash(*context)) return std::move(*redirect);
        Response response = RunInSession(router, *context);
        Compress(*context, response);
        return response;
    } catch (const std::exception& error) {
        tlog::Level(Severity::Error, backend.logHeader, "Request failed: ", error.what());
        return {.status = 500};
    }
}

}  // namespace vantik::server
