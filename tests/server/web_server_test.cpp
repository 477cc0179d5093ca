/*
 * Runs the web server on ports of this machine and checks it from outside with curl and a
 * WebSocket client, while the fixture's fake instance answers behind it. A typical test starts the
 * server, waits until the accounts are loaded, logs in with a cookie jar in a temporary directory
 * and fetches the token that its posts must carry. It then compares status codes, redirects or
 * messages, and in places what reached the instance or the log.
 */
#include "server/web_server.h"

#include "base/text.h"
#include "server/site_fixture.h"
#include "support/json_helpers.h"
#include "support/web_clients.h"

namespace vantik::server {
namespace {

using namespace std::chrono_literals;

struct WebServer : SiteTest {
    // The caller owns this server, which has no client files. It may not have loaded its accounts
    // yet, so a test that depends on them has to wait first.
    CWebServer Start(Ports ports, const CParameters& parameters = {}) {
        return {ports, instance_.NewConn(), {parameters, {}}};
    }

    /// Starts a server whose accounts are loaded, and returns its port.
    unsigned StartWithAccounts() {
        // Port 0 lets the system pick a free port, and Listening() tells which one it was. The
        // member keeps the server running after this method returns.
        server_.emplace(Ports{.http = 0}, instance_.NewConn(), SiteConfig{{}, kClientFiles});
        const unsigned port = *server_->Listening().http;
        EXPECT_EQ(Curl(Url(port, "/logincancel")), "");  // the accounts are loaded after this
        return port;
    }

    // As a member of the derived fixture it is destroyed before instance_ and log_ of the base, so
    // the server ends while both still exist.
    std::optional<CWebServer> server_;
};

// The body is thrown away and curl prints just the code, such as "302"; without -L it does not
// follow a redirect.
std::string StatusOf(std::string_view arguments) {
    return Curl(Concat("-o /dev/null -w %{http_code} ", arguments));
}

/// The options that keep a cookie in the file "jar" of the directory.
std::string Jar(const CTempDirectory& directory) {
    // Reading and writing the same file makes a cookie set by one call go out with the next. The
    // space at the end lets callers append further arguments directly.
    const std::string jar = (directory.Path() / "jar").string();
    return Concat("-b '", jar, "' -c '", jar, "' ");
}

/// The Location header as the server wrote it.
std::string LocationOf(std::string_view arguments) {
    // The headers go to standard output. Curl's own redirect_url would turn a relative "./" into a
    // full address and hide what was really sent.
    const std::string head = Curl(Concat("-o /dev/null -D - ", arguments));
    for (const std::string_view line : Split(head, '\n')) {
        // "Location: " has 10 characters. Trim() also drops the carriage return that splitting at
        // the line feed leaves behind.
        if (line.starts_with("Location: ")) return std::string(Trim(line.substr(10)));
    }
    return "";
}

TEST_F(WebServer, StartsWhatItCanAndLogsTheRest) {
    const CTempDirectory directory;
    directory.Write("junk.pem", "junk");
    const std::string junk = directory.Path() / "junk.pem";

    // One listener that cannot start must not take the other with it: the key is missing, so HTTPS
    // stays off while HTTP still answers.
    const CWebServer withoutKey = Start({0, 0}, {{"SSL_PRIVATE_PATH", "/no/such.key"}});
    EXPECT_EQ(withoutKey.Listening().https, std::nullopt);
    EXPECT_TRUE(log_.Has(Severity::Warn, "[web] privatekey.pem not found, not starting HTTPS server on port 0: "));
    const unsigned port = withoutKey.Listening().http.value();
    EXPECT_EQ(Curl(Url(port, "/health")), "OK");

    // The first server still holds the port and the junk file is no key, so neither listener
    // starts. The object must nevertheless exist and stop normally.
    CWebServer withNothing = Start({port, 0}, {{"SSL_PRIVATE_PATH", junk}, {"SSL_CERTIFICATE_PATH", junk}});
    EXPECT_FALSE(withNothing.Listening().http || withNothing.Listening().https);
    EXPECT_TRUE(log_.Has(Severity::Warn, "junk.pem"));
    EXPECT_TRUE(log_.Has(Severity::Warn, "HTTP server listening to " + std::to_string(port) + " failed"));
    EXPECT_TRUE(withNothing.Stop(10s));
}

TEST_F(WebServer, AStopThatRunsOutOfTimeFailsAndCanBeRepeated) {
    CWebServer server = Start({.http = 0});
    ASSERT_EQ(Curl(Url(*server.Listening().http, "/logincancel")), "");  // the accounts are loaded after this
    // One promise reports that the request has reached the instance, the other holds it there.
    // Each can be set only once, so the request may come through just once.
    std::promise<void> entered, release;
    // Returning nullopt lets other requests pass to the instance; only the undo is held until the
    // test releases it.
    instance_.Intercept([&](std::string_view request) -> std::optional<std::string> {
        if (request != R"({"undo":1})") return std::nullopt;
        entered.set_value();
        release.get_future().wait();
        return R"({"OK":1})";
    });
    // The call needs a thread of its own, because it blocks until the test lets the undo finish.
    auto answer = std::async(std::launch::async, Curl, Url(*server.Listening().http, "/json/undo"));
    entered.get_future().wait();

    // With a request still held and no time to wait, the stop has to fail, yet the port is already
    // closed to new visitors.
    EXPECT_FALSE(server.Stop(0ms));
    EXPECT_EQ(server.Listening().http, std::nullopt);
    // The release must come before the second stop, which would otherwise wait its 10 seconds in
    // vain.
    release.set_value();
    EXPECT_TRUE(server.Stop(10s));
    // The failed stop has not cut off the held request; its caller still gets the full answer.
    EXPECT_EQ(answer.get(), R"({"OK":1})");
    EXPECT_TRUE(log_.Has(Severity::Info, "[web] Stopped Server running at http://127.0.0.1:"));
}

TEST_F(WebServer, AVisitorWhoMayDoNothingGetsNoSocketToHold) {
    // The users are stored before the server starts, so that they are among the accounts it loads.
    // This also closes the site to visitors without a login.
    StoreUsers("v");
    instance_.StoreUser("idle", "");
    const unsigned port = StartWithAccounts();
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "401");
    EXPECT_EQ(CWebSocketClient(port).Status(), 401);

    // An account with no right may still ask, as an inactive one may not, but neither holds a socket.
    const CTempDirectory idleJar;
    const std::string idle = CurlLogIn(port, idleJar, "idle", "pw", "/token.html");
    // The jar is only read here, with -b alone. The same session gets 200 for a plain request and
    // 401 for a socket.
    EXPECT_EQ(StatusOf(Concat("-b '", idleJar.Path().string(), "/jar' ", Url(port, "/json/get"))), "200");
    EXPECT_EQ(CWebSocketClient(port, idle).Status(), 401);

    const CTempDirectory jar;
    CWebSocketClient anna(port, CurlLogIn(port, jar, "anna", "pw", "/token.html"));
    // 101 is the status of an accepted WebSocket handshake; the view right "v" is enough for it.
    EXPECT_EQ(anna.Status(), 101);
    anna.Send(R"({"get":null})");
    EXPECT_THAT(anna.Receive().payload, testing::StartsWith(R"({"get":)"));
}

TEST_F(WebServer, NoSocketIsOpenedBeforeTheAccountsAreLoaded) {
    // The question for the setup account gets a failure as its answer, which keeps the accounts
    // from being loaded.
    instance_.Intercept("setup_account", R"({"ERROR":{"command":"_auth"},"message":""})");
    // Built here directly, since StartWithAccounts() counts on accounts that do get loaded. The
    // retry delay is 10ms.
    server_.emplace(Ports{.http = 0}, instance_.NewConn(), SiteConfig{{}, kClientFiles, {}, 10ms});
    const unsigned port = *server_->Listening().http;
    // Until the accounts are known nobody can be judged, so the answer is 503 and not the 401 of a
    // refused visitor.
    EXPECT_EQ(StatusOf(Url(port, "/json/get")), "503");
    EXPECT_EQ(CWebSocketClient(port).Status(), 503);
}

TEST_F(WebServer, LogoutLeadsOnlyToAPageOfThisSite) {
    const unsigned port = StartWithAccounts();
    const std::string site = Concat("http://127.0.0.1:", std::to_string(port));
    const auto locationAfter = [&](std::string_view referer) {
        // redirect_url is the address curl would go to next, already made absolute, so the cases
        // can compare full addresses.
        return Curl(Concat("-o /dev/null -w %{redirect_url} -H 'Referer: ", referer, "' ", Url(port, "/logout")));
    };
    // A referer of this site keeps its directory: /sub/index.html leads to /sub/login.html. The
    // others fall back to the login page at the root. The case with port + 1 shows that the same
    // host on another port counts as another site.
    const std::pair<std::string, std::string> cases[] = {
        {site + "/sub/index.html", site + "/sub/login.html"},
        {"http://evil.example/phish/", site + "/login.html"},
        {Concat("http://127.0.0.1:", std::to_string(port + 1), "/phish/"), site + "/login.html"},
        {"//evil.example/phish/", site + "/login.html"},
        {"javascript:alert(1)", site + "/login.html"},
    };
    for (const auto& [referer, location] : cases) EXPECT_EQ(locationAfter(referer), location) << referer;
}

TEST_F(WebServer, ALoginTakesAFreshTokenAndNoPageOfAnotherSiteMayPost) {
    const unsigned port = StartWithAccounts();
    const std::string site = Concat("http://127.0.0.1:", std::to_string(port));
    const CTempDirectory browser;
    // A stranger's session, planted in the operator's browser before the login: the stranger knows its token.
    const std::string planted = Curl(Jar(browser) + Url(port, "/token.html"));
    // The login uses the jar that already holds the planted session, so the token can differ
    // afterwards only if the login replaced it.
    CurlLogIn(port, browser, "root", "pw", "/token.html");
    const std::string fresh = Curl(Jar(browser) + Url(port, "/token.html"));
    EXPECT_NE(fresh, planted);

    const auto post = [&](std::string_view path, std::string_view origin, std::string_view arguments) {
        // An empty origin sends no header at all, as a program would, which is not the same as the
        // text "null".
        const std::string originHeader = origin.empty() ? "" : Concat("-H 'Origin: ", origin, "' ");
        return StatusOf(Concat(Jar(browser), originHeader, arguments, " ", Url(port, path)));
    };
    const auto addUser = [&](std::string_view name, std::string_view token, std::string_view origin) {
        return post("/auth.html", origin, Concat("-d 'action=add_user&user=", name, "&pwd_new=1&_csrf=", token, "'"));
    };
    // The origin is right and only the token is old, which gives 400; a wrong origin gives 403
    // even with the valid token.
    EXPECT_EQ(addUser("planted", planted, site), "400");
    EXPECT_EQ(addUser("foreign", fresh, "http://evil.example"), "403");
    EXPECT_EQ(addUser("other_port", fresh, Concat("http://127.0.0.1:", std::to_string(port + 1))), "403");
    // Browsers send "null" as the origin of a sandboxed frame, so it must not pass for a missing
    // header.
    EXPECT_EQ(addUser("sandboxed", fresh, "null"), "403");
    // PUT and DELETE carry the token in a header instead of the form, and the origin is checked
    // for them as well. Without an origin the same PUT succeeds.
    EXPECT_EQ(post("/json", "http://evil.example", Concat("-X PUT -H 'X-CSRF-TOKEN: ", fresh, "' -d save=a")), "403");
    EXPECT_EQ(post("/json", "http://evil.example", Concat("-X DELETE -H 'X-CSRF-TOKEN: ", fresh, "'")), "403");
    EXPECT_EQ(post("/json", "", Concat("-X PUT -H 'X-CSRF-TOKEN: ", fresh, "' -d save=a")), "200");
    EXPECT_EQ(addUser("same_site", fresh, site), "302");
    EXPECT_EQ(addUser("program", fresh, ""), "302");
    // Only the names from the two accepted posts are stored, so the refused ones failed before
    // they changed anything.
    EXPECT_EQ(instance_.Auth(R"({"list":null})"), R"({"_auth":{"list":["same_site","program"]}})");

    // Logging out leaves no token behind either.
    Curl(Jar(browser) + Url(port, "/logout"));
    // The token that was accepted a moment ago is now refused with 400, and the page shows a
    // different one.
    EXPECT_EQ(post("/logout", "", Concat("-d _csrf=", fresh)), "400");
    EXPECT_NE(Curl(Jar(browser) + Url(port, "/token.html")), fresh);
}

/// A copy of a cookie, caught before its owner logged out, while the logins of others end by the hundred after.
TEST_F(WebServer, ACopyOfACookieStaysLoggedOutHoweverManyLogOutAfterIt) {
    StoreUsers("v");
    const unsigned port = StartWithAccounts();
    const auto statusWith = [&](std::string_view cookie) {
        // The cookie goes out as a plain header line and not from a jar, so nothing the server
        // sets later can replace the copy.
        return StatusOf(Concat("-H '", Trim(cookie), "' ", Url(port, "/json/get/processorname")));
    };
    const CTempDirectory anna;
    const std::string caught = CurlLogIn(port, anna, "anna", "pw", "/token.html");
    // Shows that the copy works before the logout; otherwise the 401 below would prove nothing.
    EXPECT_EQ(statusWith(caught), "200");
    Curl(Jar(anna) + Url(port, "/logout"));
    EXPECT_EQ(statusWith(caught), "401");

    // A server that remembered only a limited number of ended logins, fewer than these 260, would
    // have forgotten anna's by now and let her copy in again.
    for (int time = 0; time < 260; ++time) {
        // A new directory in each round starts without a cookie, so each login has a session of
        // its own.
        const CTempDirectory boss;
        CurlLogIn(port, boss, "boss", "pw", "/token.html");
        Curl(Jar(boss) + Url(port, "/logout"));
    }
    EXPECT_EQ(statusWith(caught), "401");
}

/// The users page of a second administrator, opened while the visitors could still get in, changes their rights
/// after the first has switched them off.
TEST_F(WebServer, ChangingTheRightsOfSwitchedOffVisitorsLetsNoStrangerIn) {
    const unsigned port = StartWithAccounts();
    const CTempDirectory root;
    CurlLogIn(port, root, "root", "pw", "/token.html");
    const std::string token = Curl(Jar(root) + Url(port, "/token.html"));
    const auto act = [&](std::string_view action) {
        // The action is pasted into the form as it is, so it can bring further fields, as in
        // "changerights_unlogged&viewpreset=on".
        return StatusOf(Concat(Jar(root), "-d 'action=", action, "&_csrf=", token, "' ", Url(port, "/auth.html")));
    };
    // No jar is given, so this request never carries the administrator's login.
    const auto stranger = [&] { return StatusOf(Url(port, "/json/get/processorname")); };
    EXPECT_EQ(stranger(), "200");
    EXPECT_EQ(act("disable_unlogged"), "302");
    EXPECT_EQ(stranger(), "401");
    // The form is accepted with 302, but new rights alone must not open the site again; only
    // enable_unlogged does.
    EXPECT_EQ(act("changerights_unlogged&viewpreset=on&loadpreset=on"), "302");
    EXPECT_EQ(stranger(), "401");
    EXPECT_EQ(act("enable_unlogged"), "302");
    EXPECT_EQ(stranger(), "200");
}

TEST_F(WebServer, EveryRedirectStaysOnThisSite) {
    const unsigned port = StartWithAccounts();
    const std::string site = Concat("http://127.0.0.1:", std::to_string(port));
    const CTempDirectory browser;
    CurlLogIn(port, browser, "root", "pw", "/token.html");
    const std::string token = Curl(Jar(browser) + Url(port, "/token.html"));

    const auto prefixed = [&](std::string_view prefix, std::string_view path) {
        // Compares the header as written, because "./" and "/health" would look alike in form once
        // made absolute.
        return LocationOf(Concat("-H 'X-Forwarded-Prefix: ", prefix, "' ", Url(port, path)));
    };
    const auto postedFrom = [&](std::string_view referer) {
        return LocationOf(Concat(Jar(browser), "-H 'Referer: ", referer, "' -d 'action=none&_csrf=", token, "' ",
                                 Url(port, "/auth.html")));
    };
    // The requests are all made while this array is built; the loop only compares. In the first
    // case /health/?a=1 loses its last slash, keeps its query and gets the prefix:
    // /proc1/health?a=1. A prefix or referer that leads elsewhere is dropped. Browsers read a
    // backslash as a slash, so "/\\evil.example" has to be treated like "//evil.example".
    const struct {
        std::string location, expected;
    } cases[] = {
        {prefixed("/proc1", "/health/?a=1"), "/proc1/health?a=1"},
        {prefixed(site + "/proc1", "/health/"), site + "/proc1/health"},
        {prefixed("//evil.example", "/health/?a=1"), "/health?a=1"},
        {prefixed("/\\evil.example", "/health/"), "/health"},
        {prefixed("\\\\evil.example/", "/health/"), "/health"},
        {prefixed("http://evil.example", "/health/"), "/health"},
        {prefixed("javascript:alert(1)//", "/health/"), "/health"},
        {prefixed("/\\evil.example", "/logincancel"), "./"},
        {postedFrom(site + "/sub/auth.html"), site + "/sub/auth.html"},
        {postedFrom("http://evil.example/auth.html"), "./"},
        {postedFrom("//evil.example/auth.html"), "./"},
        {postedFrom("/\\evil.example/auth.html"), "./"},
        {postedFrom(Concat("http://127.0.0.1:", std::to_string(port + 1), "/auth.html")), "./"},
        {postedFrom("/auth.html"), "/auth.html"},
    };
    for (const auto& [location, expected] : cases) EXPECT_EQ(location, expected);
}

TEST_F(WebServer, BlankLinesAskNothingAndARefusedMessageIsLoggedOnce) {
    const unsigned port = StartWithAccounts();
    CWebSocketClient stranger(port);
    // Cleared once the socket is open, so that the size checked below covers only what the
    // messages cause.
    log_.Clear();
    // A single message with 300000 empty lines, two more blank ones and one real request in
    // between.
    stranger.Send(Concat(std::string(300000, '\n'), "\r\n \t\r\n", R"({"get":{"processorname":null}})", "\n\n"));
    EXPECT_THAT(stranger.Receive().payload, testing::StartsWith(R"({"get":)"));
    // One command has reached the instance, so the blank lines were dropped before it.
    EXPECT_EQ(instance_.TakeCommands(), std::vector<std::string>{R"({"get":{"processorname":null}})"});
    // Even one logged character for each blank line would go far beyond this limit.
    EXPECT_LT(log_.Text().size(), 1000u) << log_.Text().substr(0, 1000);

    std::string refused;
    for (int line = 0; line < 100; ++line) refused += "not json\n\n";
    stranger.Send(refused);
    for (int line = 0; line < 100; ++line) {
        // Stops at the first wrong answer instead of waiting for further ones that may not come.
        ASSERT_EQ(stranger.Receive().payload, R"({"ERROR":{"command":"_unknown_"}})") << line;
    }
    const auto lines = log_.Lines();
    // The 100 bad lines came in one message: each gets its own answer, but the log gets one entry
    // for the message.
    EXPECT_EQ(std::ranges::count_if(lines, [](const auto& line) { return line.text.starts_with("Allowed_Send"); }), 1);
}

TEST_F(WebServer, EachLoginKeepsItsExportsApartAndVisitorsWhoAreNotLoggedInShareOneShelf) {
    const unsigned port = StartWithAccounts();
    // Reads the answer before returning, so that exports and answers stay in step, and gives back
    // the key under which the export can be downloaded.
    const auto exportOver = [](CWebSocketClient& socket) {
        socket.Send(R"({"export":"a"})");
        return std::string(StringOf(At(Parsed(socket.Receive().payload), "export")));
    };
    const auto statusOfDownload = [&](std::string_view key) {
        // Sent without a cookie, so the key alone decides which export is found.
        return StatusOf(Url(port, Concat("/presetexport/", key)));
    };
    const CTempDirectory rootJar, visitorJar;
    CWebSocketClient root(port, CurlLogIn(port, rootJar, "root", "pw", "/token.html"));
    const std::string kept = exportOver(root);
    // A failed login leaves a session of its own in the cookie, but no login.
    CWebSocketClient visitor(port, CurlLogIn(port, visitorJar, "root", "wrong", "/token.html"));
    const std::string firstOfVisitor = exportOver(visitor);

    CWebSocketClient stranger(port);
    const std::string firstOfStranger = exportOver(stranger);
    // With its first export the stranger makes kCapacity + 1, one more than the shelf holds, so
    // its first one is pushed out. The visitor's export is older and lies on the same shelf, so it
    // is gone too, while root's is untouched.
    for (size_t i = 0; i < CExportStore::kCapacity; ++i) exportOver(stranger);
    EXPECT_EQ(statusOfDownload(kept), "200");
    EXPECT_EQ(statusOfDownload(firstOfVisitor), "404");
    EXPECT_EQ(statusOfDownload(firstOfStranger), "404");  // each shelf still keeps only its last ones
}

}  // namespace
}  // namespace vantik::server
