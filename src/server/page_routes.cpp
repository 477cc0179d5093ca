/*
 * Serves the web pages from two sources. Client files are fixed at set-up: AddClientRoutes
 * registers a handler for each, and those with template tags are rendered anew per request with
 * the visitor's data. Generated files are looked up on each request, since they may not exist yet,
 * and their HTML is adapted to the visitor's preset view and CSRF token. Both kinds end in
 * ServeFile, which derives the media type from the name.
 */
#include <utility>

#include "base/text.h"
#include "server/routes.h"
#include "server/template_data.h"
#include "tools/tlog/tlog.h"
#include "tools/webutils/content.h"
#include "tools/webutils/page_template.h"

namespace vantik {
// ServeGenerated takes the first file without checking, so this must not be empty.
EmbeddedFiles WaitingPage();
}

namespace vantik::server {
namespace {

using http::Response;

Response ServeFile(std::string_view name, std::string_view content) {
    return http::Content(200, webutils::MediaType(name), std::string(content));
}

Response RenderPage(std::string_view name, const webutils::CPageTemplate& page, Context& context) {
    const Backend& backend = context.backend;
    Visit visit{.visitor = context.visitor,
                .csrfToken = backend.cookies.CsrfToken(context.session),
                .hasAdvertise = backend.generated.Get()->hasAdvertise};
    // Taking the messages out of the session shows them once. Other pages leave them there for the
    // login page.
    if (name == "login.html") visit.flashes = std::exchange(context.session.flashes, {});
    return ServeFile(name, page.Render(GetWebDataForTemplate(*backend.process.Get(), *backend.auth.Current(), visit)));
}

/// Until the pages exist, the meters are replaced by a page that waits for them and then reloads the browser.
Response ServeGenerated(std::string_view name, Context& context) {
    // Readiness and the lookup below use this one result, so they agree even if the files are
    // replaced meanwhile.
    const auto generated = context.backend.generated.Get();
    const bool ready = !generated->files.empty();
    if (name == "test_connection") {
        return ready ? http::PlainText(200, "Connection OK") : http::PlainText(504, "Internal Connection problem");
    }
    // For other names the default Response means status 200 with an empty body, not an error. A
    // 404 is given only once files exist.
    if (!ready) return name == "vumeters.html" ? ServeFile(name, WaitingPage().front().content) : Response();

    const auto file = generated->files.find(name);
    if (file == generated->files.end()) return {.status = 404};
    if (!name.ends_with(".html")) return ServeFile(name, file->second);
    const std::string csrfField = CsrfField(context.backend.cookies.CsrfToken(context.session));
    return ServeFile(name, webhtml::PersonalizePage(file->second, context.visitor.access.viewPreset, csrfField));
}

/// Throws std::runtime_error for a page that does not parse.
CRouter::Handler ClientFileHandler(const EmbeddedFile& file) {
    if (!file.name.ends_with(".html") || !webutils::CPageTemplate::HasTags(file.content)) {
        return [file](Context&) { return ServeFile(file.name, file.content); };
    }
    // The page is parsed once, at set-up, so a syntax error shows there and not on a request.
    // Copies of the handler share it, and as it is const they can render it on several threads.
    const auto page = std::make_shared<const webutils::CPageTemplate>(file.name, file.content);
    return [name = file.name, page](Context& context) { return RenderPage(name, *page, context); };
}

}  // namespace

void AddGeneratedRoutes(CRouter& router) {
    router.Add("GET", "/generated/*", [](Context& context) { return ServeGenerated(context.rest, context); });
    // The name is bound in advance, so the icon follows the same rules as
    // "/generated/product.ico", including the empty answer before the files exist.
    router.Add("GET", "/favicon.ico", std::bind_front(ServeGenerated, "product.ico"));
}

void AddClientRoutes(CRouter& router, EmbeddedFiles files, std::string_view logHeader) {
    for (const EmbeddedFile& file : files) {
        // The try stands inside the loop, so a page that does not parse loses only its own routes
        // and the remaining files are still added.
        try {
            const CRouter::Handler handler = ClientFileHandler(file);
            router.Add("GET", Concat("/", file.name), handler);
            if (!file.name.ends_with(".html")) router.Add("HEAD", Concat("/", file.name), handler);
            // The same handler also serves the root path, so "/" and "/index.html" give the same
            // page.
            if (file.name == "index.html") router.Add("GET", "/", handler);
        } catch (const std::runtime_error& error) {
            tlog::Level(Severity::Error, logHeader, "Failed to setup HTML files: ", error.what());
        }
    }
}

}  // namespace vantik::server
