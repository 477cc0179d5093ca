#pragma once

#include "server/auth_mux.h"
#include "server/export_store.h"
#include "server/global_data.h"
#include "server/http/message.h"
#include "server/snapshot.h"
#include "tools/webutils/cookie_store.h"
#include "tools/webutils/url.h"
#include "vars/webhtml/pages.h"

namespace vantik::server {

/// What all requests to one server share. Every member is thread-safe.
struct Backend {
    Backend(processconn::CConn& connection, const CParameters& parameters)
        : conn(connection), logHeader(connection.LogHeader()), cookies(parameters, logHeader) {}

    processconn::CConn& conn;
    const std::string& logHeader;
    const webutils::CCookieStore cookies;
    processconn::CJsonManager manager{conn};
    CAuthMux auth{manager};
    CSnapshot<GlobalData> process;
    CSnapshot<webhtml::GeneratedPages> generated;  ///< no files before the first generation and during another
    CExportStore exports;
};

/// One request on its way through the stages to its route.
struct Context {
    Backend& backend;
    const http::Request& request;
    std::string path;  ///< decoded
    webutils::Form query;
    webutils::Form form;    ///< the body, when it is a form
    std::string rest = {};  ///< the path behind the prefix of a route that has one
    /// What a route changes here goes back to the browser.
    webutils::Session session = {};
    Visitor visitor = {};

    std::string_view Header(std::string_view name) const { return request.headers.Get(name); }

    /// A browser has sent this on behalf of a page from another host or port.
    bool HasForeignOrigin() const {
        return !Header("Origin").empty() && !webutils::IsOriginOfHost(Header("Origin"), Header("Host"));
    }

    /// The browser marks this as sent by a page of another site, which browsers tell only over HTTPS and to
    /// localhost, or it names that page's host. Programs send neither header.
    bool IsFromAnotherSite() const {
        const std::string_view site = Header("Sec-Fetch-Site");
        return HasForeignOrigin() || site == "cross-site" || site == "same-site";
    }

    /// Every redirect of the server: to the location, or to the fallback, a path of this site, when the location
    /// would lead the browser to another host or port.
    http::Response Redirect(int status, std::string_view location, std::string_view fallback) const {
        return http::Redirect(status, webutils::IsSameSiteLocation(location, Header("Host")) ? location : fallback);
    }
};

}  // namespace vantik::server
