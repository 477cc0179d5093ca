#include "storage/default_state.h"

#include <algorithm>

#include "storage/stored_json.h"

namespace vantik {
namespace {

using Stamp = CPresetCommands::Stamp;

/// The library whose factory presets a new storage gets copies of.
constexpr std::string_view kDefaultLibrary = "Vexmor";
constexpr std::string_view kTrace = "Initializing default state: ";

bool IsDefaultPreset(const FactoryPreset& factory) {
    return std::ranges::count(factory.library, kDefaultLibrary) > 0;
}

/// Stores those that the storage lacks.
void CreateDefaultPresets(const CPresetFiles& files, CPresetCommands& commands) {
    for (const FactoryPreset& factory : GetFactoryPresets()) {
        if (!IsDefaultPreset(factory) || files.Exists(factory.displayname)) continue;
        if (commands.Load(factory.displayname, factory.name, Stamp::No)) commands.Save(factory.displayname, Stamp::No);
    }
}

/// As a first start leaves them, or a part of them: each named by its factory preset's display name, and made from it.
bool HoldsDefaultPresetsOnly(const std::vector<PresetInfoRecord>& presets) {
    return std::ranges::all_of(presets, [](const PresetInfoRecord& info) {
        const FactoryPreset* factory = FindFactoryPreset(info.factory_name);
        return factory && IsDefaultPreset(*factory) && factory->displayname == info.name;
    });
}

void LogChoice(std::string_view name, std::string_view reason) {
    VANTIK_LOG(Info) << kTrace << "putting '" << name << "' on air, " << reason;
}

/// Empty when the file asks for nothing that can be understood.
std::string OnAirRequest(const StorageContext& context, const std::string& fileName) {
    Json document;
    const Json* member = context.ReadFile(fileName, document) ? FindMember(document, "presetinfo") : nullptr;
    PresetInfoRecord info;
    return member && ReadStored(*member, info) ? info.name : std::string();
}

/// The one that the on-air file asks for, else the one named like the default factory preset, else the newest.
std::string ChooseStoredPreset(const StorageContext& context, const CTrackedFile* onAirFile) {
    const auto& presets = context.model.presetlist;
    const auto isStored = [&](const std::string& name) {
        return std::ranges::count(presets, name, &PresetInfoRecord::name) > 0;
    };

    if (std::string request = onAirFile ? OnAirRequest(context, onAirFile->Name()) : ""; !request.empty()) {
        context.Debug(kTrace, "custom onair request '", request, "' from file '", onAirFile->Name(), "'");
        if (isStored(request)) {
            context.Debug(kTrace, "found onair '", request, "' in storage's presets, using it");
            LogChoice(request, "as the on-air file asks");
            return request;
        }
        context.Debug(kTrace, "requested onair '", request, "' NOT found in storage's presets");
    }
    // A first start stores the default factory preset under its display name.
    for (const std::string& name : {DefaultFactoryPreset().name, DefaultFactoryPreset().displayname}) {
        if (!isStored(name)) continue;
        context.Debug(kTrace, "found default factory in storage's presets, using it");
        LogChoice(name, "as on a first start");
        return name;
    }
    const auto newest = std::ranges::max_element(presets, {}, [](const auto& info) { return info.modify.ToTime(); });
    context.Debug(kTrace, "did not find default factory in storage's presets, using newest '", newest->name, "'");
    LogChoice(newest->name, "the newest stored");
    return newest->name;
}

}  // namespace

void InitDefaultState(StorageContext& context, CPresetFiles& files, CPresetCommands& commands, CStateFiles& stateFiles,
                      const DefaultStateStart& start) {
    VANTIK_LOG(Info) << "Initializing default state";
    ParameterModel& model = context.model;
    model.presetlist = files.ScanPresets().value_or(std::vector<PresetInfoRecord>{});

    std::string chosen = DefaultFactoryPreset().displayname;
    const bool completes = start.firstStart && !model.presetlist.empty() && HoldsDefaultPresetsOnly(model.presetlist);
    if (model.presetlist.empty() || completes) {
        if (completes) VANTIK_LOG(Info) << kTrace << "completing the presets of a first start that was cut short";
        context.Debug(kTrace, "creating default presets...");
        CreateDefaultPresets(files, commands);
        LogChoice(chosen, "as on a first start");
    } else {
        context.Debug(kTrace, "found presets in storage");
        chosen = ChooseStoredPreset(context, stateFiles.OnAir());
    }
    if (!commands.Load(chosen)) {
        commands.PutDefaultOnAir();
        model.saved = model.preset;
    }
    stateFiles.SaveState();
    context.Debug(kTrace, "done");
}

}  // namespace vantik
