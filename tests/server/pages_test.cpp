/*
 * Checks what visitors get from the site: pages and scripts, redirects, tokens against forged
 * posts, caching, compression and the generated pages. The requests go through the browsers of the
 * fixture, Stranger for a visitor without a login and LoggedIn for one with an account, and the
 * site gets its data from the fake instance. The last two tests need no site and call the code for
 * template data and process options directly.
 */
#include "server/site_fixture.h"
#include "server/template_data.h"
#include "support/eventually.h"
#include "support/json_helpers.h"
#include "support/temp_directory.h"
#include "support/web_clients.h"

namespace vantik::server {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

using Pages = SiteTest;

TEST_F(Pages, EachPathHasItsAnswer) {
    // The title arrives as "A <title>" and has to be escaped in the page, while the script keeps
    // its {{Username}}, since it is no template. DELETE on /health fails for its missing token,
    // although GET on the same path works.
    const struct {
        const char *method, *target;
        int status;
        const char* body;
    } cases[] = {
        {"GET", "/", 200, "<h1>A &lt;title&gt;</h1>m1 2.0"},
        {"GET", "/index.html?a=1", 200, "<h1>A &lt;title&gt;</h1>m1 2.0"},
        {"GET", "/plain.html", 200, "<p>No tags</p>\n"},
        {"HEAD", "/lib/ws.js", 200, "// A script that is long enough for a tag. {{Username}}\n"},
        {"GET", "/health", 200, "OK"},
        {"HEAD", "/health", 404, "Not found"},
        {"GET", "/lib/../index.html", 404, "Not found"},
        {"GET", "/%zz", 400, ""},
        {"GET", "/wsskyvane", 400, "not a WebSocket handshake"},
        {"DELETE", "/health", 400, "CSRF token mismatch"},
        {"GET", "/generated/test_connection", 200, "Connection OK"},
        {"GET", "/generated/product.png", 200, "logo"},
        {"GET", "/generated/missing.html", 404, ""},
        {"GET", "/favicon.ico", 404, ""},
    };
    for (const auto& [method, target, status, body] : cases) {
        // A new visitor for each row, so no session carries over from one row to the next.
        const auto response = Stranger().Send({method, target});
        EXPECT_EQ(response.status, status) << target;
        EXPECT_EQ(response.body, body) << target;
    }
}

TEST_F(Pages, ATrailingSlashIsCorrected) {
    // The prefix that a proxy reports goes in front of the new location, and the query stays.
    const auto moved = Stranger().Get("/health/?a=1", {{"X-Forwarded-Prefix", "/proc1"}});
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.headers.Get("Location"), "/proc1/health?a=1");
    const auto posted = Stranger().Send({"POST", "/presetexport"});
    // A 307 makes the client repeat the POST with its body, whereas after a 301 many clients
    // switch to GET. Here the correction adds the slash instead of removing it.
    EXPECT_EQ(posted.status, 307);
    EXPECT_EQ(posted.headers.Get("Location"), "/presetexport/");
}

TEST_F(Pages, APostNeedsTheTokenOfItsOwnSession) {
    CBrowser browser = Stranger();
    const std::string foreign = Stranger().Token();
    // Tried before the browser has asked for a token of its own, and once more afterwards.
    EXPECT_EQ(browser.Send({"POST", "/x?_csrf=" + foreign}).status, 400);
    const std::string own = browser.Token();
    EXPECT_EQ(browser.Send({"POST", "/x?_csrf=" + foreign}).status, 400);
    // The path does not exist, so 404 shows that the request got past the token check.
    EXPECT_EQ(browser.Send({"POST", "/x?_csrf=" + own}).status, 404);
    EXPECT_EQ(browser.Send({"POST", "/x"}, {{"X-XSRF-TOKEN", own}}).status, 404);
}

TEST_F(Pages, AnswersAreTaggedAndCompressed) {
    const auto plain = Stranger().Get("/lib/ws.js");
    EXPECT_EQ(plain.headers.Get("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(plain.headers.Get("Cache-Control"), "public,no-cache");
    // A different visitor sends the tag back, so the tag must not depend on the session.
    EXPECT_EQ(Stranger().Get("/lib/ws.js", {{"If-None-Match", std::string(plain.headers.Get("Etag"))}}).status, 304);
    EXPECT_EQ(Stranger().Get("/lib/ws.js", {{"If-None-Match", "0"}}).status, 200);
    EXPECT_EQ(Stranger().Get("/health").headers.Get("Etag"), "");

    // Brotli is offered first, yet the site answers with gzip, which it has in common with the
    // client.
    const auto packed = Stranger().Get("/lib/ws.js", {{"Accept-Encoding", "br, gzip"}});
    EXPECT_EQ(packed.headers.Get("Content-Encoding"), "gzip");
    const CTempDirectory directory;
    directory.Write("body", packed.body);
    EXPECT_EQ(RunCommand("gunzip < " + (directory.Path() / "body").string()), plain.body);
    // An image is sent as it is, even to a client that accepts gzip.
    EXPECT_EQ(Stranger().Get("/images/a.png", {{"Accept-Encoding", "gzip"}}).headers.Get("Content-Encoding"), "");
}

TEST_F(Pages, TheGeneratedSetupIsOnlyForThoseWhoMayViewPresets) {
    StoreUsers("x");
    // Trimmed, because the check is for visible content and blank space may be left around it.
    EXPECT_EQ(Trim(LoggedIn("anna").Get("/generated/setup.html").body), "");
    EXPECT_NE(Trim(LoggedIn("boss").Get("/generated/setup.html").body), "");
}

TEST_F(Pages, AWaitingPageStandsInUntilTheGenerationSucceeds) {
    // Set before the site starts, so that the very first generation already meets the broken
    // image.
    instance_.Intercept("_image", R"({"_image":"not Base64"})");
    StartSite();
    // Waits for the failure in the log. Without that, the checks below could pass merely because
    // the generation had not got that far.
    ASSERT_TRUE(
        Eventually([&] { return log_.Has(Severity::Error, "[web] Can not decode Image from port direct_lib"); }));
    EXPECT_FALSE(Site().WaitForPages(0ms));
    EXPECT_EQ(Stranger().Get("/generated/test_connection").status, 504);
    EXPECT_THAT(Stranger().Get("/generated/vumeters.html").body, HasSubstr("./generated/test_connection"));
    EXPECT_EQ(Stranger().Get("/generated/work.html").body, "");

    // Takes the interceptor away. The site has to recover by itself, as nothing restarts it.
    instance_.Intercept({});
    ASSERT_TRUE(Site().WaitForPages(60s));
    EXPECT_THAT(Stranger().Get("/generated/work.html").body, HasSubstr("data-variable"));
}

// Each expected text lists the flags that are true, in the order of the loop below, and then the
// names of the users shown. A lone administrator sees the own name but has no CanAccessUser, which
// comes with a second account. Anna learns that an administrator exists, but gets no names.
TEST(TemplateData, TellsAPageWhatTheVisitorCanAdminister) {
    const User boss{"boss", "", perm::kAdministrator};
    const User anna{"anna", "", {.viewPreset = true}};
    const struct {
        const char* visitor;
        bool setupIsAdmin;
        std::vector<User> users;
        const char* expected;
    } cases[] = {
        {"root", false, {}, "IsSetupUser CanAddAdminAccount "},
        {"root", true, {anna}, "IsSetupUser CanAccessUser anna "},
        {"boss", false, {boss}, "HasAdminAccount boss "},
        {"boss", false, {boss, anna}, "HasAdminAccount CanAccessUser boss anna "},
        {"anna", false, {boss, anna}, "HasAdminAccount "},
    };
    for (const auto& [name, setupIsAdmin, users, expected] : cases) {
        const Accounts accounts{true, "", {"root", "", perm::kAdministrator}, setupIsAdmin, users};
        const Json data = GetWebDataForTemplate({}, accounts, {accounts.Identify(name, ""), "token"});
        std::string shown;
        for (const char* flag : {"IsSetupUser", "CanAddAdminAccount", "HasAdminAccount", "CanAccessUser"}) {
            if (At(data, flag).GetBool()) shown += Concat(flag, " ");
        }
        for (const Json& user : At(data, "Auth.Users").GetArray()) shown += Concat(StringOf(user["User"]), " ");
        EXPECT_EQ(shown, expected) << name;
    }
}

TEST(ProcessOptions, AreReadAsATreeOfTrimmedTexts) {
    // The prefix x: and the comment vanish, CDATA counts as plain text, and blanks at both ends
    // are cut, which leaves "a <b>". Of the two options named w, ByName keeps the first, while
    // InOrder keeps both.
    const auto options = CProcessOptions::FromVarsXML(
        "<p><options><x:w><intro>\n a<!-- c --> <![CDATA[<b>]]> </intro><library/></x:w><w>2</w></options></p>");
    EXPECT_EQ(PrintJson(options.ByName()), R"({"w":{"intro":"a <b>","library":""}})");
    EXPECT_EQ(PrintJson(options.InOrder()),
              R"({"Options":[{"Name":"w","Value":[{"Name":"intro","Value":"a <b>"},{"Name":"library","Value":""}]},)"
              R"({"Name":"w","Value":"2"}]})");
    // A document without options gives an empty object, whereas one that is not well formed
    // throws.
    EXPECT_EQ(PrintJson(CProcessOptions::FromVarsXML("<p/>").ByName()), "{}");
    EXPECT_THROW(CProcessOptions::FromVarsXML("<p>"), std::runtime_error);
}

}  // namespace
}  // namespace vantik::server
