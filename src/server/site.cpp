/*
 * Builds the route table, ties it to the connection and the backend, and passes requests on to the
 * stages.
 */
#include "server/site.h"

#include "server/routes.h"
#include "server/stages.h"

namespace vantik::server {
namespace {

CRouter MakeRouter(const SiteConfig& config, std::string_view logHeader) {
    CRouter router;
    AddLoginRoutes(router);
    AddUserAdminRoute(router);
    AddWebSocketRoute(router);
    AddPresetDownloadRoutes(router);
    AddJsonRoutes(router);
    router.Add("GET", "/health", [](Context&) { return http::PlainText(200, "OK"); });
    AddGeneratedRoutes(router);
    AddClientRoutes(router, config.clientFiles, logHeader);
    // Added last, and the first fitting route wins, so these cannot take over a path of the site's
    // own.
    if (config.additionalRoutes) config.additionalRoutes(router);
    return router;
}

}  // namespace

// Members are built in the order of declaration: regeneration_ comes last because its thread uses
// backend_ at once. It is destroyed first, which joins that thread while backend_ and conn_ still
// exist.
CSite::CSite(std::unique_ptr<processconn::CConn> conn, const SiteConfig& config)
    : conn_(std::move(conn)),
      backend_(*conn_, config.parameters),
      router_(MakeRouter(config, conn_->LogHeader())),
      regeneration_(backend_, config.retryDelay) {}

http::Response CSite::Handle(const http::Request& request) {
    return RunStages(backend_, router_, request);
}

}  // namespace vantik::server
