/*
 * Keeps a table of routes and searches it in the order of registration, so an earlier prefix route
 * hides later ones beneath it. Dispatching and the redirect for trailing slashes share that
 * search, so they agree on which paths have a route.
 */
#include "server/router.h"

#include <algorithm>

#include "base/text.h"

namespace vantik::server {
namespace {

std::string ToggleTrailingSlash(std::string_view path) {
    return path.ends_with('/') ? std::string(path.substr(0, path.size() - 1)) : Concat(path, "/");
}

}  // namespace

void CRouter::Add(std::string_view method, std::string path, Handler handler) {
    const bool isPrefix = path.ends_with('*');
    if (isPrefix) path.pop_back();
    routes_.push_back({std::string(method), std::move(path), isPrefix, std::move(handler)});
}

http::Response CRouter::Dispatch(Context& context) const {
    const Route* route = Find(context.request.method, context.path);
    if (!route) return http::PlainText(404, "Not found");
    // For the prefix "/generated/" and the path "/generated/a.js" this leaves "a.js"; an exact
    // route leaves nothing.
    context.rest = context.path.substr(route->path.size());
    return route->handler(context);
}

std::optional<http::Response> CRouter::RedirectTrailingSlash(const Context& context) const {
    const std::string& method = context.request.method;
    const std::string other = ToggleTrailingSlash(context.path);
    // A path with a route of its own is never redirected, so "/a" and "/a/" may both be
    // registered.
    if (Find(method, context.path) || !Find(method, other)) return std::nullopt;

    const std::string_view target = context.request.target;
    const std::string_view query = target.substr(std::min(target.find('?'), target.size()));
    std::string_view prefix = context.Header("X-Forwarded-Prefix");
    if (prefix.ends_with('/')) prefix.remove_suffix(1);
    const std::string here = Concat(other, query);
    // 307 makes the client repeat method and body, which a 301 does not promise for a POST.
    return context.Redirect(method == "GET" ? 301 : 307, Concat(prefix, here), here);
}

const CRouter::Route* CRouter::Find(std::string_view method, std::string_view path) const {
    const auto found = std::ranges::find_if(routes_, [&](const Route& route) {
        return (route.method == kAnyMethod || route.method == method) &&
               (route.isPrefix ? path.starts_with(route.path) : path == route.path);
    });
    return found == routes_.end() ? nullptr : &*found;
}

}  // namespace vantik::server
