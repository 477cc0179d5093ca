#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/context.h"

namespace vantik::server {

/// The route table. The first route that fits a request takes it.
class CRouter {
public:
    using Handler = std::function<http::Response(Context&)>;

    static constexpr std::string_view kAnyMethod{};

    /// A path that ends in "*" takes everything that begins as it does.
    void Add(std::string_view method, std::string path, Handler handler);

    /// Runs the request's route. Without one the answer is 404, also when the path has a route for another method.
    http::Response Dispatch(Context& context) const;

    /// For a path without a route that would have one with a trailing slash added or removed, the way there.
    std::optional<http::Response> RedirectTrailingSlash(const Context& context) const;

private:
    struct Route {
        std::string method;
        std::string path;
        bool isPrefix;
        Handler handler;
    };

    const Route* Find(std::string_view method, std::string_view path) const;

    std::vector<Route> routes_;
};

}  // namespace vantik::server
