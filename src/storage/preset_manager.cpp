/*
 * Sets up the parts of the preset manager and runs the two operations that need several of them,
 * loading and saving the state. The parts share one context by reference, and with it the model,
 * the host and the provider.
 */
#include "storage/preset_manager.h"

#include "services/memory_preset_provider.h"
#include "storage/factory_presets.h"
#include "storage/state_loader.h"

namespace vantik {

CPreset::CPreset(const CParameters& parameters, ParameterModel& model, CPresetHost& host)
    : context_{.model = model,
               .host = host,
               .provider = std::make_shared<CMemoryPresetProvider>(),
               .debugPresetLoad = parameters.Find("DEBUG_PRESETLOAD").has_value()},
      stateFiles_(context_, parameters) {}

void CPreset::SetProvider(std::shared_ptr<CPresetProvider> provider, LoadEnvironment environment) {
    // The parts look the provider up in the context at each use, so replacing it here redirects
    // them all.
    context_.provider = std::move(provider);
    context_.environment = std::move(environment);
}

std::vector<FactoryListEntry> CPreset::GetFactoryList() {
    const auto presets = GetFactoryPresets();
    return {presets.begin(), presets.end()};
}

bool CPreset::LoadState() {
    context_.Debug("Loading state from storage");
    context_.model.factorylist = GetFactoryList();
    std::erase_if(context_.model.factorylist, [](const auto& entry) { return entry.displayname.empty(); });

    const bool restored = CStateLoader(context_, files_, commands_, stateFiles_).Load();
    context_.host.UpdateSettings();
    return restored;
}

bool CPreset::SaveState() {
    if (files_.IsListStale()) {
        // The present list goes in as the known one, so that presets whose files cannot be read
        // just now keep their entries.
        if (auto presets = files_.ScanPresets(context_.model.presetlist))
            context_.model.presetlist = std::move(*presets);
    }
    const bool saved = stateFiles_.SaveState();
    return saved && !files_.IsListStale();
}

}  // namespace vantik
