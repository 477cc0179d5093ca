/*
 * Carries a JSON request to a plug-in and sorts its reply into a value, a plain success or a
 * refusal. The plug-in is held weakly and locked for each call, so one that is gone yields an
 * empty text, which then fails to parse and becomes a refusal.
 */
#include "control/plugins/plugin_client.h"

#include "base/log.h"
#include "base/text.h"

namespace vantik {
namespace {

PluginAnswer Refusal(std::string_view message) {
    return {JsonResult::Failure(std::string(message)), std::nullopt};
}

/// An error is a text, or an object with a "message".
std::string_view MessageOf(const Json& error) {
    return error.IsString() ? StringOf(error) : FindString(error, "message").value_or("");
}

}  // namespace

PluginAnswer CPluginClient::PluginRequest(std::string_view command, Json argument) {
    const std::string text = ProcessJson(PrintJson(JsonObject(command, std::move(argument))));

    JsonParseError error;
    auto answer = ParseJson(text, &error);
    if (!answer || !answer->IsObject()) {
        VANTIK_LOG(Verb3) << "  message was: " << text;
        return Refusal(Concat("ProcessJson parse error: ", error.Text()));
    }
    if (!answer->ObjectEmpty()) {
        // Only the first member counts. For the command "get", {"get":5} yields the value 5,
        // {"OK":null} a success without value, and {"other":5} a refusal.
        auto& [name, value] = *answer->MemberBegin();
        if (StringOf(name) == "ERROR") return Refusal(MessageOf(value));
        if (StringOf(name) == "OK") return {};
        if (StringOf(name) == command) return {{}, std::move(value)};
    }
    return Refusal("bad plugin answer: " + text);
}

void CPluginClient::Close() {
    if (const auto plugin = plugin_.lock(); plugin && handle_) plugin->DeleteClient(handle_);
    // Without a plug-in there is nobody to give the handle back to, so it is just dropped.
    handle_ = nullptr;
}

std::string CPluginClient::ProcessJson(const std::string& request) {
    const auto plugin = plugin_.lock();
    if (!plugin) return {};
    if (!handle_) handle_ = plugin->NewClient();
    return handle_ ? plugin->ProcessJson(handle_, request) : "";
}

}  // namespace vantik
