/*
 * Keeps the running web servers of the process in one map under a mutex and names them by id. Both
 * ways to start build a connection, straight to an instance or over TCP, and pass it to Start,
 * which creates the server and files it. Stopping looks the server up, waits for it without
 * holding the lock and drops the entry only once the server has ended, so that a failed stop can
 * be repeated.
 */
#include "webserverdll/web_servers.h"

#include <map>

#include "html/html_files.h"
#include "server/web_server.h"
#include "tools/processconn/direct_conn.h"
#include "tools/processconn/tcp_conn.h"
#include "tools/tlog/tlog.h"

namespace vantik {
namespace {

using ServerPointer = std::shared_ptr<server::CWebServer>;

class CGatewayMap {
public:
    WebServerId Add(ServerPointer server, const void* owner) {
        const std::lock_guard lock(mutex_);
        servers_.emplace(nextId_, Entry{std::move(server), owner});
        return nextId_++;
    }

    // The returned pointer shares ownership, so the server stays alive for the caller even if
    // another thread removes the entry meanwhile.
    ServerPointer Find(WebServerId id) const {
        const std::lock_guard lock(mutex_);
        const auto found = servers_.find(id);
        return found == servers_.end() ? nullptr : found->second.server;
    }

    // Hands back a copy of the ids, because StopWebServer takes the same mutex again and erases
    // entries, which a walk over the map itself would not survive.
    std::vector<WebServerId> IdsOf(const void* owner) const {
        const std::lock_guard lock(mutex_);
        std::vector<WebServerId> ids;
        for (const auto& [id, entry] : servers_) {
            if (entry.owner == owner) ids.push_back(id);
        }
        return ids;
    }

    void Remove(WebServerId id) {
        const std::lock_guard lock(mutex_);
        servers_.erase(id);
    }

private:
    struct Entry {
        ServerPointer server;
        // Only compared, never dereferenced; null for a server that reaches its instance over TCP.
        const void* owner;
    };

    mutable std::mutex mutex_;
    std::map<WebServerId, Entry> servers_;
    WebServerId nextId_ = 0;
};

/// Never destroyed: a host that exits with a server running must not wait for it among its exit handlers.
CGatewayMap& Servers() {
    static auto* const servers = new CGatewayMap;
    return *servers;
}

http::Response ReportHealth(AppHealth health) {
    // A status under 200 is interim in HTTP and would not end the exchange, so 100, like 0 or
    // 1000, goes out as 500, still with the host's body.
    const bool isFinalStatus = health.status >= 200 && health.status <= 999;
    http::Response response = http::Content(
        isFinalStatus ? health.status : 500,
        health.contentType.empty() ? "text/plain; charset=utf-8" : health.contentType, std::move(health.body));
    response.headers.Add("X-Content-Type-Options", "nosniff");
    return response;
}

WebServerId Start(unsigned httpPort, unsigned httpsPort, std::unique_ptr<processconn::CConn> conn,
                  const server::SiteConfig& config, const void* owner = nullptr) {
    const auto wanted = [](unsigned port) { return port == 0 ? std::nullopt : std::optional(port); };
    const server::Ports ports{wanted(httpPort), wanted(httpsPort)};
    return Servers().Add(std::make_shared<server::CWebServer>(ports, std::move(conn), config), owner);
}

}  // namespace

WebServerId StartWebServer(unsigned httpPort, unsigned httpsPort, LocalWebSource source,
                           const CParameters& parameters) {
    const auto addHealthRoute = [&](server::CRouter& router) {
        router.Add("GET", "/apphealth", [health = source.health](server::Context&) { return ReportHealth(health()); });
    };
    // Moves out only the instance and the log header; health and owner are still read after this.
    auto conn = std::make_unique<processconn::CDirectConn>(std::move(source.instance), std::move(source.logHeader));
    return Start(httpPort, httpsPort, std::move(conn), {parameters, HtmlFiles(), addHealthRoute}, source.owner);
}

WebServerId StartWebServer(unsigned httpPort, unsigned httpsPort, std::string host, unsigned jsonPort,
                           const CParameters& parameters) {
    auto conn = std::make_unique<processconn::CTcpConn>(std::move(host), jsonPort);
    return Start(httpPort, httpsPort, std::move(conn), {parameters, HtmlFiles()});
}

bool StopWebServer(WebServerId id, std::chrono::milliseconds timeout) {
    const ServerPointer server = Servers().Find(id);
    if (!server) {
        tlog::Level(Severity::Warn, "Stop webserver with unknown server id");
        return false;
    }
    if (!server->Stop(timeout)) {
        tlog::Level(Severity::Error, server->LogHeader(), "Failed to stop webserver: requests are still running");
        return false;
    }
    Servers().Remove(id);
    return true;
}

bool StopWebServersOf(const void* owner, std::chrono::milliseconds timeout) {
    bool stopped = true;
    // The &= does not short-circuit, so the rest are stopped even after one failure. Each gets the
    // whole timeout: three servers at 1000 ms may take 3 s.
    for (const WebServerId id : Servers().IdsOf(owner)) stopped &= StopWebServer(id, timeout);
    return stopped;
}

WebServerStatus GetWebServerStatus(WebServerId id) {
    const ServerPointer server = Servers().Find(id);
    const server::Ports ports = server ? server->Listening() : server::Ports();
    return {ports.http.has_value(), ports.https.has_value()};
}

}  // namespace vantik
