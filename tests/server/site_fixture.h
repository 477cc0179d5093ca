#pragma once

#include <gmock/gmock.h>

#include <optional>

#include "server/fake_instance.h"
#include "server/site.h"
#include "support/log_capture.h"

namespace vantik::server {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// The browser's files of the sites under test: "token.html" shows the token against cross-site requests, and
/// "who.html" the visitor as "user:letters".
inline constexpr EmbeddedFile kClientFiles[] = {
    {"index.html", "<h1>{{ProcessTitle}}</h1>{{#ModuleInfo}}{{Name}} {{Version}}{{/ModuleInfo}}"},
    {"login.html", "{{#Flashes}}{{Name}}: {{Value}}{{/Flashes}}"},
    {"token.html", "{{CSRF_token}}"},
    {"who.html",
     "{{Username}}:{{#Access}}{{#Setup}}S{{/Setup}}{{#Admin}}A{{/Admin}}{{#LoadPreset}}x{{/LoadPreset}}"
     "{{#ViewPreset}}v{{/ViewPreset}}{{#WritePreset}}w{{/WritePreset}}{{#SavePreset}}s{{/SavePreset}}"
     "{{#SelfPassword}}p{{/SelfPassword}}{{#Inactive}}-{{/Inactive}}{{/Access}}"},
    {"plain.html", "<p>No tags</p>\n"},
    {"lib/ws.js", "// A script that is long enough for a tag. {{Username}}\n"},
    {"images/a.png", "A picture that is packed already."},
};

/// A line that a browser sends over its WebSocket, and what happens elsewhere just before.
struct Step {
    Step(const char* text) : line(text) {}
    Step(std::string text, std::function<void()> action = {}) : line(std::move(text)), before(std::move(action)) {}

    std::string line;
    std::function<void()> before;
};

/// Talks to a site without sockets, and keeps its cookie.
class CBrowser {
public:
    explicit CBrowser(CSite& site) : site_(site) {}

    http::Response Send(http::Request request, const Headers& headers = {});
    http::Response Get(std::string target, const Headers& headers = {}) { return Send({"GET", target}, headers); }
    /// With the session's token.
    http::Response PostForm(std::string target, std::string_view form, Headers headers = {});
    http::Response LogIn(std::string_view user, std::string_view password = "pw");
    std::string Token() { return Get("/token.html").body; }
    /// "user:letters"
    std::string WhoAmI() { return Get("/who.html").body; }

    /// Opens a WebSocket and returns its messages, which end early when the server ends the socket, and are none
    /// when it refuses it.
    std::vector<std::string> Talk(std::vector<Step> steps);

private:
    CSite& site_;
    std::string cookie_;
};

/// A site in front of an instance whose setup account is "root", with the password "pw".
class SiteTest : public testing::Test {
protected:
    explicit SiteTest(const CParameters& parameters = {{"SETUP_USER", "root"}, {"SETUP_SECRET", "pw"}})
        : instance_(parameters) {}

    /// Starts the site on first use.
    CSite& Site();
    /// Starts the site without waiting for its pages.
    void StartSite();
    CBrowser Stranger() { return CBrowser(Site()); }
    CBrowser LoggedIn(std::string_view user);
    /// The users "boss", an administrator, and "anna"; nothing without a login.
    void StoreUsers(std::string_view annasAccess);

    CLogCapture log_;
    CFakeInstance instance_;
    std::optional<CSite> site_;
};

}  // namespace vantik::server
