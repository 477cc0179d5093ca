#include <algorithm>

#include "base/text.h"
#include "control/commands.h"

namespace vantik::commands {
namespace {

/// Adds the plug-ins' answers to the instance's own, which is null when it has nothing to say.
void Append(Json& answer, Json& pluginAnswers) {
    for (auto& [name, value] : pluginAnswers.GetObject()) {
        if (answer.IsNull()) answer.SetObject();
        AddMember(answer, StringOf(name), std::move(value));
    }
}

/// For an object: the members that bear a plug-in's name go to that plug-in, then the rest to the instance.
JsonResult RelayMembers(Request& request, std::string_view command, Handler runOwnCommand) {
    auto& clients = request.client.plugins;
    Json own = JsonObject();
    Json pluginAnswers = JsonObject();
    for (auto& [name, value] : request.argument.GetObject()) {
        const auto client = std::ranges::find(clients, StringOf(name), &CPluginClient::GetName);
        if (client == clients.end()) {
            AddMember(own, StringOf(name), std::move(value));
            continue;
        }
        PluginAnswer answer = client->PluginRequest(command, std::move(value));
        if (!answer.result) return answer.result.PushPath(client->GetName());
        if (answer.value) AddMember(pluginAnswers, client->GetName(), std::move(*answer.value));
        if (command == "set") request.changed = true;
    }

    // An empty `set` would have the instance warn that there is nothing to undo, at each turn of a plug-in's knob.
    const bool setsPluginsOnly = request.changed && own.ObjectEmpty();
    request.argument = own;
    JsonResult result = setsPluginsOnly ? JsonResult{} : runOwnCommand(request);
    request.hasPluginData = !pluginAnswers.ObjectEmpty();
    if (result) Append(request.argument, pluginAnswers);
    return result;
}

/// For null, which asks for everything: the instance answers, then every plug-in.
JsonResult RelayToAll(Request& request, std::string_view command, Handler runOwnCommand) {
    if (JsonResult result = runOwnCommand(request); !result) return result;

    Json pluginAnswers = JsonObject();
    for (CPluginClient& client : request.client.plugins) {
        PluginAnswer answer = client.PluginRequest(command, Json());
        if (answer.result && !answer.value) {
            const JsonParseError empty{rapidjson::kParseErrorDocumentEmpty};
            answer.result.SetError(Concat("answer parse error: ", empty.Text()));
        }
        if (!answer.result) return answer.result.PushPath(client.GetName());
        if (!answer.value->IsNull()) AddMember(pluginAnswers, client.GetName(), std::move(*answer.value));
    }
    Append(request.argument, pluginAnswers);
    return {};
}

}  // namespace

JsonResult RelayToPlugins(Request& request, std::string_view command, Handler runOwnCommand) {
    const bool namesMembers = request.argument.IsObject();
    const bool asksForAll = request.argument.IsNull() && command != "set";
    if (request.client.plugins.empty() || !(namesMembers || asksForAll)) return runOwnCommand(request);

    JsonResult result = (namesMembers ? RelayMembers : RelayToAll)(request, command, runOwnCommand);
    if (!result && command == "change") request.client.StartOver();
    return result;
}

}  // namespace vantik::commands
