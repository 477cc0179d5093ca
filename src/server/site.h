#pragma once

#include "base/embedded_file.h"
#include "server/regeneration_task.h"
#include "server/router.h"

namespace vantik::server {

struct SiteConfig {
    CParameters parameters;
    EmbeddedFiles clientFiles;
    /// Adds routes behind the site's own.
    std::function<void(CRouter&)> additionalRoutes = {};
    /// The pause between two looks at the connection, and between two attempts to make it.
    std::chrono::milliseconds retryDelay = std::chrono::seconds(1);
};

/// The web server without its sockets: the function from request to response, and what keeps it up to date.
class CSite {
public:
    CSite(std::unique_ptr<processconn::CConn> conn, const SiteConfig& config);
    /// No request may be running.
    ~CSite() { Disconnect(); }

    /// Thread-safe.
    http::Response Handle(const http::Request& request);

    bool WaitForPages(std::chrono::milliseconds limit) { return regeneration_.WaitForPages(limit); }
    /// Ends all traffic with the instance for good, so that the requests under way come to an end.
    void Disconnect() { conn_->Shutdown(); }

private:
    const std::unique_ptr<processconn::CConn> conn_;
    Backend backend_;
    const CRouter router_;
    CRegenerationTask regeneration_;
};

}  // namespace vantik::server
