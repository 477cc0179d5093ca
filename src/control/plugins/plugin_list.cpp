/*
 * Keeps an instance's plug-ins in the order they were added and combines their descriptions,
 * delays and exit results. `AddPlugin` keeps names unique and apart from the model's keys, on
 * which `Find` relies. `MergePluginVars` may shorten the list, so clients made before it could
 * belong to plug-ins that it drops.
 */
#include "control/plugins/plugin_list.h"

#include <algorithm>

#include "base/log.h"
#include "params/model.h"
#include "vars/vars/mux_vars.h"

namespace vantik {
namespace {

/// Plug-ins stand beside the model's members in requests and answers.
bool IsReserved(std::string_view name) {
    return !AllFields<ParameterModel>([&](const auto& field) { return name != field.key; });
}

}  // namespace

bool CPluginList::AddPlugin(std::shared_ptr<CPlugin> plugin) {
    const std::string& name = plugin->GetName();
    if (IsReserved(name)) {
        VANTIK_LOG(Error) << "Adding plugin " << name << ": this name is reserved";
        return false;
    }
    if (Find(name)) {
        VANTIK_LOG(Error) << "Adding plugin " << name << ": there is already a plugin with this name";
        return false;
    }
    // `name` refers into the plug-in, so it is used only before the pointer is moved.
    plugins_.push_back(std::move(plugin));
    return true;
}

CPlugin* CPluginList::Find(std::string_view name) const {
    const auto found = std::ranges::find(plugins_, name, &CPlugin::GetName);
    return found == plugins_.end() ? nullptr : found->get();
}

std::optional<std::string> CPluginList::MergePluginVars(std::string_view ownDescription) {
    // Without plug-ins the description is returned as it is, with no check of its content.
    if (plugins_.empty()) return std::string(ownDescription);

    auto mux = vars::CMuxVars::Create(ownDescription);
    if (!mux) return std::nullopt;
    std::erase_if(plugins_, [&](const std::shared_ptr<CPlugin>& plugin) {
        // Adding to `mux` is the test itself, so a plug-in must be tried once only. Those kept
        // stay in order.
        if (mux->Add(plugin->GetName(), plugin->GetVarsXml(), plugin->Table().insert_points)) return false;
        VANTIK_LOG(Error) << "Inserting plugin " << plugin->GetName() << ": " << mux->Error();
        return true;
    });
    return mux->Get();
}

uint32_t CPluginList::GetLatency() const {
    uint32_t frames = 0;
    for (const auto& plugin : plugins_) frames += plugin->GetLatency();
    return frames;
}

int CPluginList::Exit() const {
    int firstFailure = 0;
    for (const auto& plugin : plugins_) {
        const int result = plugin->Exit();
        // A failure does not end the loop: results 0, -3, -1 call all three and return -3.
        if (result < 0 && firstFailure == 0) firstFailure = result;
    }
    return firstFailure;
}

}  // namespace vantik
