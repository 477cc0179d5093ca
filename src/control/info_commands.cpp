#include <openssl/evp.h>

#include "base/embedded_file.h"
#include "base/log.h"
#include "base/product.h"
#include "control/commands.h"
#include "params/json_write.h"

namespace vantik {

EmbeddedFiles ControlResources();

namespace commands {
namespace {

std::string ResourceAsBase64(std::string_view name) {
    const std::string_view bytes = FindEmbeddedFile(ControlResources(), name).value();
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return text;
}

template <class Value>
JsonResult AnswerWith(Request& request, Value&& value) {
    request.argument = MakeJson(std::forward<Value>(value));
    return {};
}

/// Null when the plug-in gives none.
Json PluginInfo(CPluginClient client) {
    PluginAnswer answer = client.PluginRequest("_info", Json());
    if (answer.value) return std::move(*answer.value);
    VANTIK_LOG(Warn) << "Plugin " << client.GetName()
                     << (answer.result ? " can not parse _info" : " did not answer to _info");
    return {};
}

}  // namespace

JsonResult Auth(Request& request) {
    return AnswerWith(request, request.controller.AuthCommand(request.argument));
}

JsonResult Info(Request& request) {
    Json modules = JsonArray("");  // the instance itself has no name
    Json moduleInfos = JsonObject();
    for (const auto& plugin : request.controller.Plugins()) {
        PushBack(modules, plugin->GetName());
        AddMember(moduleInfos, plugin->GetName(), PluginInfo(CPluginClient(plugin)));
    }

    Json info = JsonObject("product", kProductName, "version", VANTIK_VERSION, "title", kProductTitle);
    AddMembers(info, "preset_extension", "zarvo", "use_presets", true, "use_undoredo", true);
    AddMembers(info, "_modules_", std::move(modules), "_modules_infos_", std::move(moduleInfos));
    return AnswerWith(request, std::move(info));
}

JsonResult VarsXml(Request& request) {
    return AnswerWith(request, request.controller.GetVarsXml());
}

JsonResult Image(Request& request) {
    return AnswerWith(request, ResourceAsBase64("logo.png"));
}

JsonResult Icon(Request& request) {
    return AnswerWith(request, ResourceAsBase64("icon.ico"));
}

JsonResult FactoryList(Request& request) {
    return AnswerWith(request, AsJSON(CPreset::GetFactoryList()));
}

}  // namespace commands
}  // namespace vantik
