#include <new>
#include <optional>
#include <utility>

#include "base/text.h"
#include "server/answers.h"
#include "server/rights_filter.h"
#include "server/routes.h"
#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

using processconn::CConnError;
using processconn::Failure;

/// A socket may be held without end, so a visitor without a single right gets none, whether the account is inactive
/// or was given no right at all.
bool MayDoNothing(const perm::Access& access) {
    return access.inactive || access == perm::Access();
}

/// Sent in place of a refused line. The instance knows no such command, so the browser still gets one answer.
constexpr std::string_view kRefusedLine = R"({"FORBIDDEN":"Send"})";
/// The instance's answer to a line that is no command.
constexpr std::string_view kNoCommandAnswer = R"({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})";
/// Of a line that is logged.
constexpr size_t kLoggedLineBytes = 200;

/// One browser tab as one client of the instance. The rights are looked up anew for every line and every answer.
class CChannel {
public:
    CChannel(Backend& backend, const webutils::Session& session, std::string_view peer, http::CWebSocket& socket,
             processconn::CConnInstance& instance)
        : backend_(backend),
          login_(session.login),
          exports_(backend.exports, ShelfOf(backend, session)),
          socket_(socket),
          instance_(instance),
          browserLog_(Concat(backend.logHeader, "handle_ws ", peer)),
          instanceLog_(Concat(backend.logHeader, "handle_process ", peer)) {}

    void Run() {
        try {
            while (const auto message = socket_.Receive([&] { return instance_.IsOpen(); })) {
                if (!RelayLines(*message)) break;
            }
        } catch (const CConnError& error) {
            LogInstanceFailure(error);
        } catch (const std::runtime_error& error) {
            tlog::Level(Severity::Error, browserLog_, ": ", error.what());
        }
        socket_.Close(http::CloseCode::GoingAway);
    }

private:
    // The next three are false when the socket must end.

    /// Blank lines ask nothing, and get no answer. A message whose lines are refused is logged once.
    bool RelayLines(std::string_view message) {
        bool refusalLogged = false;
        while (!message.empty()) {
            const std::string_view line = message.substr(0, message.find('\n'));
            message.remove_prefix(std::min(line.size() + 1, message.size()));
            if (Trim(line).empty()) continue;
            if (!Relay(line, refusalLogged) || !MayGoOn()) return false;
        }
        return true;
    }

    bool Relay(std::string_view line, bool& refusalLogged) {
        // The answer to a `change`, which is most of the traffic, itself tells of changed accounts.
        if (!line.starts_with(R"({"change":)")) backend_.auth.CatchUp();
        const auto allowed =
            AllowedSend(backend_.process.Get()->moduleList, CurrentVisitor().access, line, &refusalLogged);
        const auto reply = IsCommand(allowed) ? Exchange(allowed) : AnswerNoCommand(line, refusalLogged);
        if (!reply) return false;
        try {
            socket_.Send(*reply);
            return true;
        } catch (const std::runtime_error& failure) {
            tlog::Level(Severity::Warn, instanceLog_, ": Failed to follow to websocket: ", failure.what());
            return false;
        }
    }

    /// The instance's answer to what the filter let through, or to the refusal; nothing when it is unreadable.
    std::optional<std::string> Exchange(const std::optional<std::string>& allowed) {
        try {
            const std::string text =
                instance_.Exchange(allowed ? *allowed : kRefusedLine, platform::After(processconn::kDefaultTimeout));
            JsonParseError error;
            auto answer = ParseJson(text, &error);
            if (!answer) {
                tlog::Level(Severity::Warn, instanceLog_, ": Failed decode JSON: ", error.Text());
                return std::nullopt;
            }
            FollowAuthChange(backend_, *answer, instanceLog_ + ": ");
            FilterAnswer(backend_, CurrentVisitor().access, *answer);
            ReplaceExportByKey(*answer);
            return PrintAnswer(*answer);
        } catch (const std::bad_alloc&) {
            // Only this answer is lost: its memory is free again, and the browser hears of it as of any failure.
            tlog::Level(Severity::Error, instanceLog_, ": Failed create answer: out of memory");
            return PrintJson(JsonObject("ERROR", JsonObject("command", CommandOf(allowed), "message", "")));
        }
    }

    /// The filter writes a command anew as an object that begins with its name. Anything else that it lets through,
    /// JSON that is no object with members or an administrator's text that is no JSON, the instance refuses.
    static bool IsCommand(const std::optional<std::string>& allowed) {
        return !allowed || allowed->starts_with(R"({")");
    }

    /// Answers as the instance would, but here, so that a message of many lines that are no command is logged once
    /// and not once a line.
    std::string AnswerNoCommand(std::string_view line, bool& refusalLogged) const {
        if (!std::exchange(refusalLogged, true)) {
            tlog::Level(Severity::Warn, browserLog_, ": no command: ", line.substr(0, kLoggedLineBytes));
        }
        return std::string(kNoCommandAnswer);
    }

    /// The name of the command that was sent, which the filter has written anew, starting {"name":
    static std::string CommandOf(const std::optional<std::string>& sent) {
        const std::string_view line = sent ? std::string_view(*sent) : kRefusedLine;
        for (size_t end = 2; end < line.size(); ++end) {
            if (line[end] == '\\') {
                ++end;
            } else if (line[end] == '"') {
                const auto key = ParseJson(line.substr(1, end));
                return key && key->IsString() ? std::string(StringOf(*key)) : "";
            }
        }
        return "";
    }

    bool MayGoOn() const {
        const Visitor visitor = CurrentVisitor();
        if (MayDoNothing(visitor.access)) {
            tlog::Level(Severity::Warn, "Web socket: inactive account");
            return false;
        }
        if (visitor.name != login_.user) {
            tlog::Level(Severity::Info, "Web socket, user '", login_.user, "' disconnected");
            return false;
        }
        return true;
    }

    Visitor CurrentVisitor() const { return backend_.auth.Identify(login_); }

    /// A browser saves only what it downloads, so it gets the key to a download.
    void ReplaceExportByKey(Json& answer) {
        for (const std::string_view command : {"export", "exportfactory"}) {
            if (const Json* bundle = FindValue(answer, command)) {
                answer = JsonObject(command, exports_.Add(*bundle));
                return;
            }
        }
    }

    void LogInstanceFailure(const CConnError& error) const {
        if (error.Kind() == Failure::ConnectionClosed) {
            tlog::Level(Severity::Warn, browserLog_, ": process write error: ", error.what());
        } else if (error.Kind() != Failure::EndOfStream) {
            tlog::Level(Severity::Error, instanceLog_, " scanner error: ", error.what());
        }
    }

    static std::string ShelfOf(const Backend& backend, const webutils::Session& session) {
        if (backend.auth.Identify(session.login).name.empty()) return std::string(CExportStore::kVisitors);
        return Concat(session.login.id, "/", session.csrfSalt);
    }

    Backend& backend_;
    const webutils::Login login_;
    /// Kept apart from the exports of other logins; those of visitors who are not logged in are kept together.
    CExportStore::CShelf exports_;
    http::CWebSocket& socket_;
    processconn::CConnInstance& instance_;
    const std::string browserLog_;
    const std::string instanceLog_;
};

void RunChannel(Backend& backend, const webutils::Session& session, std::string_view peer, http::CWebSocket& socket) {
    std::unique_ptr<processconn::CConnInstance> instance;
    try {
        instance = backend.conn.Connect(PartyOf(backend.auth.Identify(session.login)));
    } catch (const std::runtime_error& error) {
        tlog::Level(Severity::Warn, backend.logHeader, "websock: Connecting to process: ", error.what());
        socket.Close(http::CloseCode::Normal);
        return;
    }
    CChannel(backend, session, peer, socket, *instance).Run();
}

http::Response RefuseUpgrade(const Context& context, int status, std::string_view reason) {
    tlog::Level(Severity::Warn, context.backend.logHeader, "Websocket upgrade: ", reason);
    return http::PlainText(status, reason);
}

http::Response Upgrade(Context& context) {
    if (!context.request.isWebSocketHandshake) return RefuseUpgrade(context, 400, "not a WebSocket handshake");
    if (context.HasForeignOrigin()) return RefuseUpgrade(context, 403, "the Origin is not this host");
    // An idle socket has no deadline, so a visitor who may do nothing could hold every connection. Before the
    // accounts are known, nobody may do anything yet.
    if (!context.backend.auth.Current()->loaded) return {.status = 503};  // the instance has never been reached
    if (MayDoNothing(context.visitor.access)) return RefuseUpgrade(context, 401, "no rights");
    return {.webSocket = std::bind_front(RunChannel, std::ref(context.backend), context.session, context.request.peer)};
}

}  // namespace

void AddWebSocketRoute(CRouter& router) {
    router.Add(CRouter::kAnyMethod, "/wsskyvane", Upgrade);
}

}  // namespace vantik::server
