/*
 * Fills a GlobalData from an instance's answers to two requests, the first for its information and
 * the second for the description of its parameters. One reader serves the instance and its
 * plug-ins alike, with other defaults for their features. Everything is written into the data
 * passed by value, which is returned only once both requests and the parsing have succeeded.
 */
#include "server/global_data.h"

#include "tools/tlog/tlog.h"

namespace vantik::server {
namespace {

// A flag that is absent or not a boolean takes its fallback, so the number 1 does not switch one
// on.
ProcessInfo ReadInfo(const Json& info, bool featuresByDefault) {
    const auto text = [&](std::string_view key) { return std::string(FindString(info, key).value_or("")); };
    const auto flag = [&](std::string_view key, bool fallback) {
        const Json* member = FindMember(info, key);
        return member && member->IsBool() ? member->GetBool() : fallback;
    };
    return {.product = text("product"),
            .version = text("version"),
            .title = text("title"),
            .defaultName = text("default_name"),
            .presetExtension = text("preset_extension"),
            .usePresets = flag("use_presets", featuresByDefault),
            .useUndoRedo = flag("use_undoredo", featuresByDefault),
            .devMode = flag("devmode", false)};
}

// Names ["a", "", "b"] give the list {"", "a", "b"}: the instance keeps the first place and no
// other entry is empty.
void ReadModules(const Json& info, GlobalData& data) {
    data.moduleList = {""};
    if (const Json* names = FindMember(info, "_modules_"); names && names->IsArray()) {
        for (const Json& name : names->GetArray()) {
            if (!StringOf(name).empty()) data.moduleList.emplace_back(StringOf(name));
        }
    }
    // Without a filled object here, the infos already in the data stay, whereas the list above
    // starts afresh each time.
    if (const Json* infos = FindMember(info, "_modules_infos_"); infos && infos->IsObject() && !infos->ObjectEmpty()) {
        data.moduleInfo.clear();
        for (const auto& module : infos->GetObject()) {
            data.moduleInfo.emplace(StringOf(module.name), ReadInfo(module.value, false));
        }
    }
}

}  // namespace

GlobalData LoadProcessInfo(processconn::CJsonManager& manager, GlobalData data) {
    // Names the step under way for the log line below.
    const char* wanted = "information";
    try {
        const Json answer = manager.ProcessRequest(JsonObject("_info", JsonObject()));
        data.info = ReadInfo(answer["_info"], true);
        ReadModules(answer["_info"], data);

        wanted = "description";
        const Json description = manager.ProcessRequest(JsonObject("_vars_xml", ""));

        wanted = "options";
        data.options = CProcessOptions::FromVarsXML(StringOf(description["_vars_xml"]));
        return data;
    } catch (const std::exception& error) {
        tlog::Level(Severity::Error, manager.LogHeader(), "Info: Can not get Process ", wanted, ": ", error.what());
        throw;
    }
}

}  // namespace vantik::server
