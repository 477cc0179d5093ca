#pragma once

#include "base/embedded_file.h"
#include "server/router.h"

// The routes, in groups that each have their own file. No stage in front of them refuses a visitor: each route
// decides from `Context::visitor`.

namespace vantik::server {

/// "/login", "/logincancel", "/logout" and "/refresh".
void AddLoginRoutes(CRouter& router);

/// POST "/auth.html", the target of every form of the user administration page.
void AddUserAdminRoute(CRouter& router);

/// "/wsskyvane": the browser's lines to a client of the instance, and the answers back.
void AddWebSocketRoute(CRouter& router);

/// "/presetexport/KEY" and "/presetexportfactory/KEY". The key is all the right that a download needs.
void AddPresetDownloadRoutes(CRouter& router);

/// "/json": one command for each request.
void AddJsonRoutes(CRouter& router);

/// "/generated/NAME" and "/favicon.ico".
void AddGeneratedRoutes(CRouter& router);

/// Every file of the browser client under its own name, and "/" for "index.html".
void AddClientRoutes(CRouter& router, EmbeddedFiles files, std::string_view logHeader);

}  // namespace vantik::server
