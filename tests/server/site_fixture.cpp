/*
 * Plays a browser against a site in memory: requests go straight to the site's handler, and the
 * cookie of one answer is sent with the next request, so a login lasts across calls. A form post
 * first fetches the token page, and a WebSocket talk is run from a script whose socket records
 * what the site sends. The fixture builds its site on first use and browsers keep a reference to
 * it, so a browser must not outlive the fixture.
 */
#include "server/site_fixture.h"

#include "base/text.h"

namespace vantik::server {

using namespace std::chrono_literals;

namespace {

class CScriptedSocket : public http::CWebSocket {
public:
    explicit CScriptedSocket(std::vector<Step> steps) : steps_(std::move(steps)) {}

    std::optional<std::string> Receive(const std::function<bool()>&) override {
        // With two steps the third call finds the script used up and returns nullopt, as does each
        // later call.
        if (next_ == steps_.size()) return std::nullopt;
        const Step& step = steps_[next_++];
        // The action runs only once the site asks for this line, so it falls between two messages.
        if (step.before) step.before();
        return step.line;
    }
    void Send(std::string_view text) override { sent.emplace_back(text); }
    void Close(http::CloseCode) override {}

    std::vector<std::string> sent;

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
};

}  // namespace

http::Response CBrowser::Send(http::Request request, const Headers& headers) {
    for (const auto& [name, value] : headers) request.headers.Add(name, value);
    request.headers.Add("Host", "studio:8080");
    request.headers.Add("Cookie", cookie_);
    http::Response response = site_.Handle(request);
    // "a=b; Path=/" is kept as "a=b"; an answer without Set-Cookie leaves the old cookie in place.
    if (const auto cookie = response.headers.Get("Set-Cookie"); !cookie.empty()) cookie_ = Split(cookie, ';').front();
    return response;
}

http::Response CBrowser::PostForm(std::string target, std::string_view form, Headers headers) {
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Token() is a request of its own and ends before Send() adds the cookie, so token and cookie
    // belong to the same session.
    return Send({.method = "POST", .target = target, .body = Concat("_csrf=", Token(), "&", form)}, headers);
}

http::Response CBrowser::LogIn(std::string_view user, std::string_view password) {
    return PostForm("/login", Concat("username=", user, "&password=", password));
}

std::vector<std::string> CBrowser::Talk(std::vector<Step> steps) {
    CScriptedSocket socket(std::move(steps));
    const http::Response response = Send({.method = "GET", .target = "/wsskyvane", .isWebSocketHandshake = true});
    // A refused handshake carries no handler, and the list of messages stays empty.
    if (response.webSocket) response.webSocket(socket);
    return socket.sent;
}

void SiteTest::StartSite() {
    site_.emplace(instance_.NewConn(), SiteConfig{.parameters = {}, .clientFiles = kClientFiles, .retryDelay = 10ms});
}

CSite& SiteTest::Site() {
    if (!site_) {
        StartSite();
        EXPECT_TRUE(site_->WaitForPages(60s)) << log_.Text();
    }
    return *site_;
}

CBrowser SiteTest::LoggedIn(std::string_view user) {
    CBrowser browser(Site());
    browser.LogIn(user);
    return browser;
}

void SiteTest::StoreUsers(std::string_view annasAccess) {
    instance_.StoreUser("boss", "A");
    instance_.StoreUser("anna", annasAccess);
    instance_.Auth(R"({"set":{"unlogged_access":"-"}})");
}

}  // namespace vantik::server
