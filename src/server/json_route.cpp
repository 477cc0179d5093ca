/*
 * Answers "/json" by passing one command to the instance and its reply back to the client.
 * HandleJson builds the command, checks it against the visitor's rights and the cross-site rule,
 * and gives the resulting line to Forward. Forward opens a connection for this one exchange, and
 * Deliver parses the reply, filters it by the visitor's access and picks the status. Refusals on
 * the way mostly go through Fail, which logs the reason and returns a bare status, so the client
 * does not see the reason.
 */
#include "base/text.h"
#include "server/answers.h"
#include "server/json_command.h"
#include "server/rights_filter.h"
#include "server/routes.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using http::Response;

template <class... Pieces>
Response Fail(const Context& context, int status, const Pieces&... message) {
    tlog::Level(Severity::Warn, context.backend.logHeader, message...);
    return {.status = status};
}

/// From the first parameter, else from the body, else from the path.
std::string BuildCommand(const Context& context) {
    // The query goes before the form, and only the first field that is not the CSRF token counts;
    // further ones are ignored.
    for (const webutils::Form* parameters : {&context.query, &context.form}) {
        for (const auto& [name, value] : parameters->fields) {
            if (name != "_csrf") return CommandFromParameter(name, value);
        }
    }
    // A body that was read as form fields is not a command itself. A form holding nothing but
    // "_csrf" therefore falls through to the path.
    if (!context.request.body.empty() && context.form.fields.empty()) return context.request.body;
    return CommandFromPath(context.rest, context.backend.logHeader);
}

bool OnlyReads(std::string_view line) {
    const auto command = ParseJson(line);
    // A line that does not parse, is no object or is an empty one counts as not reading, so a
    // cross-site GET with it is refused.
    if (!command || !command->IsObject() || command->ObjectEmpty()) return false;
    return IsOneOf(StringOf(command->MemberBegin()->name), {"get", "change", "export", "exportfactory"});
}

/// A GET needs no token, so a page of another site could send one with the visitor's cookie.
bool IsGetFromAnotherSite(const Context& context) {
    return context.request.method == "GET" && context.IsFromAnotherSite();
}

Response Deliver(const Context& context, std::string_view text) {
    Backend& backend = context.backend;
    JsonParseError error;
    auto answer = ParseJson(text, &error);
    if (!answer) return Fail(context, 502, "Failed decode direct JSON: ", error.Text());
    if (!answer->IsObject()) return Fail(context, 500, "Failed decode direct JSON: not an object");

    // This precedes Identify, so that the reply is filtered with the access that holds after any
    // change taken up here. The access found before sending may be out of date by now.
    FollowAuthChange(backend, *answer, backend.logHeader);
    FilterAnswer(backend, backend.auth.Identify(context.session.login).access, *answer);
    int status = 200;
    if (FindValue(*answer, "ERROR")) {
        // Only the status is taken from Fail; the filtered reply is still sent as the body. A
        // reply with both members gives 400, since "ERROR" is looked for first.
        status = Fail(context, 400, "Process JSON: Error").status;
    } else if (FindValue(*answer, "FORBIDDEN")) {
        status = Fail(context, 401, "Process JSON:  Forbidden").status;
    }
    return http::Content(status, "application/json; charset=utf-8", PrintAnswer(*answer));
}

/// Every request is a new client of the instance, so its `change` answers with the whole model.
Response Forward(const Context& context, std::string_view line) {
    const std::string& header = context.backend.logHeader;
    std::unique_ptr<processconn::CConnInstance> instance;
    try {
        instance = context.backend.conn.Connect(PartyOf(context.visitor));
    } catch (const std::runtime_error& error) {
        tlog::Verbose5(header, "Connecting to process for JSON: ", error.what());
        // Failing to connect is logged at the verbose level only, unlike the failures after it,
        // which are warnings.
        return {.status = 503};
    }

    tlog::Verbose5(header, "Connected to process for JSON");
    Response response;
    try {
        response = Deliver(context, instance->Exchange(line, platform::After(processconn::kDefaultTimeout)));
    } catch (const processconn::CConnError& error) {
        // A connection that closed gives 503, and any other failure of the exchange 502.
        response = error.Kind() == processconn::Failure::ConnectionClosed
                       ? Fail(context, 503, "process write JSON: ", error.what())
                       : Fail(context, 502, "Failed decode direct JSON: ", error.what());
    }
    tlog::Verbose5(header, "Disconnected From process for JSON");
    return response;
}

Response HandleJson(Context& context) {
    Backend& backend = context.backend;
    if (!IsOneOf(context.request.method, {"GET", "PUT", "POST"})) {
        return Fail(context, 405, "JSON: only POST supported");
    }
    if (context.query.malformed || context.form.malformed) {
        tlog::Verbose5(backend.logHeader, "invalid URL escape, or too many fields");
        return {.status = 400};
    }
    const std::string command = BuildCommand(context);
    // The command is empty when there are no parameters and no body and the path does not begin
    // with a known command.
    if (command.empty()) return Fail(context, 400, "process JSON bad command");
    if (!backend.auth.Current()->loaded) return {.status = 503};  // the instance has never been reached

    // Catching up comes before Identify, so that the rights are judged on current accounts.
    backend.auth.CatchUp();
    const perm::Access access = backend.auth.Identify(context.session.login).access;
    // From here on `line` replaces `command`: the cross-site check and the instance both get what
    // AllowedSend returned, so what is checked is what is sent.
    const auto line = AllowedSend(backend.process.Get()->moduleList, access, command);
    if (!line) return Fail(context, 401, "Command refused (rights)");
    if (IsGetFromAnotherSite(context) && !OnlyReads(*line)) return Fail(context, 403, "Command refused (cross-site)");
    return Forward(context, *line);
}

}  // namespace

void AddJsonRoutes(CRouter& router) {
    // Any method is routed here, so that HandleJson itself refuses and logs the unsupported ones.
    router.Add(CRouter::kAnyMethod, "/json", HandleJson);
    router.Add(CRouter::kAnyMethod, "/json/*", HandleJson);
}

}  // namespace vantik::server
