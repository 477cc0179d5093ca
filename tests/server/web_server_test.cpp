#include "server/web_server.h"

#include "server/site_fixture.h"
#include "support/web_clients.h"

namespace vantik::server {
namespace {

using namespace std::chrono_literals;

struct WebServer : SiteTest {
    CWebServer Start(Ports ports, const CParameters& parameters = {}) {
        return {ports, instance_.NewConn(), {parameters, {}}};
    }
};

TEST_F(WebServer, StartsWhatItCanAndLogsTheRest) {
    const CTempDirectory directory;
    directory.Write("junk.pem", "junk");
    const std::string junk = directory.Path() / "junk.pem";

    const CWebServer withoutKey = Start({0, 0}, {{"SSL_PRIVATE_PATH", "/no/such.key"}});
    EXPECT_EQ(withoutKey.Listening().https, std::nullopt);
    EXPECT_TRUE(log_.Has(Severity::Warn, "[web] privatekey.pem not found, not starting HTTPS server on port 0: "));
    const unsigned port = withoutKey.Listening().http.value();
    EXPECT_EQ(Curl(Url(port, "/health")), "OK");

    CWebServer withNothing = Start({port, 0}, {{"SSL_PRIVATE_PATH", junk}, {"SSL_CERTIFICATE_PATH", junk}});
    EXPECT_FALSE(withNothing.Listening().http || withNothing.Listening().https);
    EXPECT_TRUE(log_.Has(Severity::Warn, "junk.pem"));
    EXPECT_TRUE(log_.Has(Severity::Warn, "HTTP server listening to " + std::to_string(port) + " failed"));
    EXPECT_TRUE(withNothing.Stop(10s));
}

TEST_F(WebServer, AStopThatRunsOutOfTimeFailsAndCanBeRepeated) {
    CWebServer server = Start({.http = 0});
    ASSERT_EQ(Curl(Url(*server.Listening().http, "/logincancel")), "");  // the accounts are loaded after this
    std::promise<void> entered, release;
    instance_.Intercept([&](std::string_view request) -> std::optional<std::string> {
        if (request != R"({"undo":1})") return std::nullopt;
        entered.set_value();
        release.get_future().wait();
        return R"({"OK":1})";
    });
    auto answer = std::async(std::launch::async, Curl, Url(*server.Listening().http, "/json/undo"));
    entered.get_future().wait();

    EXPECT_FALSE(server.Stop(0ms));
    EXPECT_EQ(server.Listening().http, std::nullopt);
    release.set_value();
    EXPECT_TRUE(server.Stop(10s));
    EXPECT_EQ(answer.get(), R"({"OK":1})");
    EXPECT_TRUE(log_.Has(Severity::Info, "[web] Stopped Server running at http://127.0.0.1:"));
}

}  // namespace
}  // namespace vantik::server
