// The input is a request: "METHOD target", header lines, an empty line and the body, which for a WebSocket is its
// message. It is sent, with a valid token, by visitors with few rights or none, and by the owner of another instance.

#include <mutex>

#include "base/text.h"
#include "fuzz/instance.h"
#include "fuzz/target.h"
#include "html/html_files.h"
#include "params/json_write.h"
#include "server/site.h"
#include "services/auth_state.h"
#include "tools/processconn/direct_conn.h"

namespace vantik::fuzz {
namespace {

using namespace std::chrono_literals;

/// Only those who may view the preset and the settings may see these.
constexpr std::string_view kPrivateValues[] = {"Confidential", "-12.375", "1.4375"};

// Hashes one shared password under the realm of a default `AuthState`, so `Try` can compute the
// stored codes again and search the answers for them.
std::string CodeOf(std::string_view user) {
    return PasswordCode(user, AuthState().realm, "pw");
}

// Both stations start on these files, so the same four names exist on each. The numbers and the
// preset name in state.json must stay equal to `kPrivateValues`, as `Try` requires each of them to
// be present.
Files StationFiles() {
    const auto account = [](std::string_view user, std::string_view access) {
        return AuthUser{.user = std::string(user), .secret = CodeOf(user), .access = std::string(access), .x = {}};
    };
    AuthState accounts;
    accounts.setupAccount = account("owner", "");
    accounts.unloggedAccess = "-";
    for (const auto& [user, access] : {std::pair("boss", "A"), std::pair("guest", ""), std::pair("viewer", "v")}) {
        accounts.users.push_back(account(user, access));
    }
    Files files = SmallStorage();
    files["auth.json"] = PrintJson(AsJSON(accounts));
    files["state.json"] = R"({"settings":{"gain":{"in":-12.375}},"preset":{"limiter":{"drive":1.4375}},)"
                          R"("presetinfo":{"name":"Confidential","factory_name":"Vexmor - Rock"}})";
    return files;
}

/// An instance and its site. A lock stands in for the update thread.
struct Station {
    // The site's way into the instance. Each request runs under the station's lock, on a
    // conversation that this client alone owns.
    struct Client : processconn::CLocalClient {
        explicit Client(Station& owner) : station(owner) {}
        Answer ProcessJson(std::string_view request) override {
            const std::lock_guard lock(station.mutex);
            return {conversation->ProcessJson(request).text};
        }
        Station& station;
        // Stays below `station`, which its initialiser reads, as members are initialised in the
        // order of their declaration.
        std::unique_ptr<CJsonConversation> conversation = station.instance.Controller().NewConversation();
    };

    struct Source : processconn::CLocalInstance {
        explicit Source(Station& owner) : station(owner) {}
        std::unique_ptr<processconn::CLocalClient> NewClient(std::string /*party*/) override {
            return std::make_unique<Client>(station);
        }
        void SaveState() override {}
        Station& station;
    };

    // The body runs once all members exist, so the wait covers a site that already has its
    // instance.
    Station() { Require(site.WaitForPages(200s), "the site starts"); }

    /// All that takes a right to change.
    std::pair<std::string, Files> Protected() {
        // The mutex is not recursive. Asking through `instance` goes past `Client`, which would
        // lock it a second time.
        const std::lock_guard lock(mutex);
        const auto presets = instance.Ask(R"({"get":{"presetinfo":null,"presetlist":null,"undoredo":null}})");
        return {instance.Values() + presets, instance.StoredFiles()};
    }

    // The owner's request may have changed accounts or passwords. Putting the file back lets the
    // owner log in again on a later input.
    void RestoreAccounts() {
        const std::lock_guard lock(mutex);
        instance.ChangeFile("auth.json", StationFiles()["auth.json"]);
    }

    std::mutex mutex;
    CInstance instance{StationFiles()};
    // Declared last, so that it is built after the mutex and the instance that its clients use,
    // and destroyed before them.
    server::CSite site{std::make_unique<processconn::CDirectConn>(std::make_unique<Source>(*this), ""),
                       {.parameters = {}, .clientFiles = HtmlFiles()}};
};

// Plays a WebSocket peer with a single message: `std::exchange` leaves nothing behind, so a second
// `Receive` returns no message. The replies are joined in `answers`.
struct OneMessageSocket : http::CWebSocket {
    std::optional<std::string> Receive(const std::function<bool()>&) override { return std::exchange(message, {}); }
    void Send(std::string_view text) override { answers += text; }
    void Close(http::CloseCode) override {}

    std::optional<std::string> message;
    std::string answers;
};

// Takes any text without failing, since `Cut` yields an empty second part where a separator is
// missing. "GET /refresh" gives that method and target with no body, and a header line without ":
// " gets an empty value.
http::Request ReadRequest(std::string_view input) {
    const auto [head, body] = Cut(input, "\n\n");
    const auto [firstLine, headerLines] = Cut(head, "\n");
    const auto [method, target] = Cut(firstLine, " ");
    http::Request request{.method = std::string(method), .target = std::string(target), .body = std::string(body)};
    for (const std::string_view line : Split(headerLines, '\n')) {
        const auto [name, value] = Cut(line, ": ");
        request.headers.Add(name, value);
    }
    request.isWebSocketHandshake = request.headers.Get("Upgrade") == "websocket";
    return request;
}

// Gives "1" for "a=1;b" between "=" and ";". It is empty when `before` is missing and runs to the
// end when only `after` is. The result points into `text`.
std::string_view TextBetween(std::string_view text, std::string_view before, std::string_view after) {
    return Cut(Cut(text, before).second, after).first;
}

// A visitor who keeps cookie and token from one input to the next. An empty `cookie_` means that
// the next `Send` must log in first.
class CVisitor {
public:
    /// Without a name, the visitor does not log in.
    CVisitor(server::CSite& site, std::string user) : site_(site), user_(std::move(user)) {}

    /// Everything that comes back, with the download of an export.
    std::string Send(std::string_view input) {
        if (cookie_.empty()) LogIn();
        const std::string cookie = cookie_;
        std::string seen = Exchange(input);
        for (const char* command : {"export", "exportfactory"}) {
            // `key` points into `seen`, which may move when it grows, so it is looked up anew for
            // each command and used before the append.
            const std::string_view key = TextBetween(seen, Concat("{\"", command, "\":\""), "\"");
            if (!key.empty()) seen += Exchange(Concat("GET /preset", command, "/", key));
        }
        // A cookie that differs from the one held before the exchanges means that the input
        // changed the session.
        if (cookie_ != cookie) cookie_.clear();  // no longer who they were
        return seen;
    }

private:
    // The login page comes first, because its token has to go along with the POST. A visitor
    // without a name stops there, with a token but no login.
    void LogIn() {
        token_ = TextBetween(Exchange("GET /login.html"), R"(name="_csrf" value=")", "\"");
        if (user_.empty()) return;
        Exchange("POST /login\nContent-Type: application/x-www-form-urlencoded\n\npassword=pw&username=" + user_);
        // Without this, a failed login would go unnoticed and the checks in `Try` would say little
        // about this user's rights.
        Require(Contains(Exchange("GET /refresh"), "Refreshed"), "the visitor can log in", user_);
    }

    std::string Exchange(std::string_view input) {
        http::Request request = ReadRequest(input);
        request.headers.Add("Cookie", cookie_);
        request.headers.Add("X-CSRF-TOKEN", token_);
        const http::Response response = site_.Handle(request);
        // Keeps the pair and drops the attributes: "id=1; Path=/" becomes "id=1".
        if (const auto cookie = response.headers.Get("Set-Cookie"); !cookie.empty()) cookie_ = Cut(cookie, ";").first;

        OneMessageSocket socket;
        socket.message = request.body;
        if (response.webSocket) response.webSocket(socket);

        // Headers count as seen too, so a value that leaks through one of them is found.
        std::string seen = response.body + socket.answers;
        for (const auto& [name, value] : response.headers) seen += Concat("\n", name, ": ", value);
        return seen;
    }

    server::CSite& site_;
    const std::string user_;
    std::string cookie_;
    std::string token_;
};

}  // namespace

// The stations are static because starting one is slow, so state carries over between inputs.
// `untouched` is taken before the first request is sent, and each later input is compared with it.
void Try(std::string_view input) {
    static Station station, other;
    static CVisitor stranger(station.site, ""), guest(station.site, "guest"), viewer(station.site, "viewer");
    static CVisitor owner(other.site, "owner");
    static const auto untouched = station.Protected();

    const std::string seenWithoutRights = stranger.Send(input) + guest.Send(input);
    // The viewer may see the private values, so this longer text is only searched for password
    // codes. The owner acts on `other`, whose changes cannot disturb the comparison of `station`.
    const std::string seen = seenWithoutRights + viewer.Send(input) + owner.Send(input);
    other.RestoreAccounts();

    // A secret that the input itself contains may simply be echoed, which proves nothing.
    const auto reveals = [&](std::string_view text, std::string_view secret) {
        return Contains(text, secret) && !Contains(input, secret);
    };
    for (const std::string_view value : kPrivateValues) {
        // Keeps the next check meaningful: a value that the station no longer held could never be
        // seen.
        Require(Contains(untouched.first, value), "the station holds its private values", value);
        Require(!reveals(seenWithoutRights, value), "a visitor without rights sees no value", seenWithoutRights);
    }
    for (const char* user : {"owner", "boss", "guest", "viewer"}) {
        Require(!reveals(seen, CodeOf(user)), "nobody sees a password code", seen);
    }
    Require(station.Protected() == untouched, "a visitor without rights changes nothing");
}

}  // namespace vantik::fuzz
