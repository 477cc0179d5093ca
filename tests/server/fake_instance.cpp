/*
 * Plays the instance behind the server under test, within the same process. A connection from
 * NewConn makes its clients through CSource, and each client hands its requests to Answer, which
 * tries the interceptor, then the account store, then the table of canned answers. Tests act on
 * the same object from outside, to change accounts, replace answers or collect the commands that
 * arrived, so all of this shares one mutex.
 */
#include "server/fake_instance.h"

#include <map>

#include "support/json_helpers.h"
#include "tools/processconn/direct_conn.h"
#include "vars/vars/product.h"

namespace vantik::server {
namespace {

// The value of both get and change. Its leaves are plain ones, so after the server has filtered an
// answer, the keys that are left show what the receiver may see.
constexpr std::string_view kModel =
    R"({"preset":1,"saved":1,"factory":1,"undoredo":1,"settings":{"general":1,"gain":1},"factorylist":1,)"
    R"("presetinfo":1,"presetlist":1,"vu":1,"m1":{"preset":1,"vu":1}})";

// Maps a command to the JSON text that Answer puts under the command's name. The title holds
// markup so that a page has something to escape.
const std::map<std::string_view, std::string_view> kResults = {
    {"_info", R"({"product":"Fake","version":"1.0","title":"A <title>","preset_extension":"zarvo",)"
              R"("_modules_":["","m1"],"_modules_infos_":{"m1":{"version":"2.0"}}})"},
    {"_image", R"("bG9nbw==")"},
    {"_ico", R"("")"},
    {"get", kModel},
    {"change", kModel},
    {"export", R"({"presets":{"a":{"presetinfo":{"name":"AM/FM"}}}})"},
    {"exportfactory", R"({"presets":{"a":{"name":"Rock"}}})"},
};

}  // namespace

class CFakeInstance::CClient : public processconn::CLocalClient {
public:
    explicit CClient(CFakeInstance& instance) : instance_(instance) {}
    Answer ProcessJson(std::string_view request) override { return {instance_.Answer(request, authChangesSeen_)}; }

private:
    CFakeInstance& instance_;
    // Kept per client, so that each one learns of an account change through its own next change
    // request.
    int authChangesSeen_ = 0;
};

class CFakeInstance::CSource : public processconn::CLocalInstance {
public:
    explicit CSource(CFakeInstance& instance) : instance_(instance) {}
    std::unique_ptr<processconn::CLocalClient> NewClient(std::string /*party*/) override {
        return std::make_unique<CClient>(instance_);
    }
    void SaveState() override {}

private:
    CFakeInstance& instance_;
};

// The provider is declared before the store and so exists when the store takes it. Both share it,
// which lets FailToStore break the storage of a running store.
CFakeInstance::CFakeInstance(const CParameters& parameters) : store_(parameters, storage_) {
    store_.LoadAuth();
}

std::unique_ptr<processconn::CConn> CFakeInstance::NewConn() {
    // The source and its clients refer to this object, so it must outlive the connection. The
    // prefix shows up in the log lines that tests look for.
    return std::make_unique<processconn::CDirectConn>(std::make_unique<CSource>(*this), "[web] ");
}

std::string CFakeInstance::Auth(std::string_view argument) {
    // Answer calls this with the lock already held, which is why the mutex is recursive.
    const std::lock_guard lock(mutex_);
    const AuthAnswer answer = store_.Command(Parsed(argument));
    authChanges_ += answer.changed;
    return answer.text;
}

// Also serves to change an existing account: the tests store a known name again with other rights.
// Unless a password is given, that sets it back to the default one.
void CFakeInstance::StoreUser(std::string_view name, std::string_view access, std::string_view password) {
    Auth(PrintJson(JsonObject("add", JsonObject("user", name, "secret", Code(name, password), "access", access))));
}

void CFakeInstance::FailToStore() {
    const std::lock_guard lock(mutex_);
    storage_->Fail(CFaultyProvider::Fault::Open);
}

void CFakeInstance::Intercept(Interceptor interceptor) {
    const std::lock_guard lock(mutex_);
    // There is one interceptor at a time, and an empty one brings the canned answers back.
    interceptor_ = std::move(interceptor);
}

void CFakeInstance::Intercept(std::string text, std::string answer) {
    // Text and answer are captured by copy, because the function outlives this call.
    Intercept([=](std::string_view request) {
        return request.find(text) == std::string_view::npos ? std::nullopt : std::optional(answer);
    });
}

std::vector<std::string> CFakeInstance::TakeCommands() {
    const std::lock_guard lock(mutex_);
    return std::exchange(commands_, {});
}

std::string CFakeInstance::Answer(std::string_view request, int& authChangesSeen) {
    const std::lock_guard lock(mutex_);
    // Comes first, so an intercepted request is neither recorded nor run against the accounts.
    if (const auto answer = interceptor_ ? interceptor_(request) : std::nullopt) return *answer;
    // Recorded before it is parsed, so that tests also see text that is refused below, such as
    // "?".
    if (!request.starts_with(R"({"_)") && request != R"({"change":{}})") commands_.emplace_back(request);

    const auto document = ParseJson(request);
    if (!document || FindMember(*document, "FORBIDDEN")) return R"({"ERROR":{"command":"_unknown_"}})";
    const std::string_view command = StringOf(document->MemberBegin()->name);
    if (command == "_auth") return Auth(PrintJson(document->MemberBegin()->value));
    if (command == "_vars_xml") return PrintJson(JsonObject(command, vars::ProductDescription()));
    // For example, {"save":null} is answered with {"OK":{"command":"save"}}.
    if (!kResults.contains(command)) return PrintJson(JsonObject("OK", JsonObject("command", command)));

    Json answer = JsonObject(command, Parsed(kResults.at(command)));
    // Stores the current count and compares the one from before. With 0 seen and 2 counted, this
    // answer carries the flag and the next one does not. Other commands leave the seen count
    // alone, so they can not swallow the news.
    if (command == "change" && std::exchange(authChangesSeen, authChanges_) != authChanges_) {
        AddMember(answer, "_auth_changed_", true);
    }
    return PrintJson(answer);
}

std::string Code(std::string_view user, std::string_view password) {
    return PasswordCode(user, AuthState().realm, password);
}

}  // namespace vantik::server
