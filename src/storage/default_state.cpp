#include "storage/default_state.h"

#include <algorithm>

#include "storage/stored_json.h"

namespace vantik {
namespace {

using Stamp = CPresetCommands::Stamp;

/// The library whose factory presets a new storage gets copies of.
constexpr std::string_view kDefaultLibrary = "Vexmor";
constexpr std::string_view kTrace = "Initializing default state: ";

void CreateDefaultPresets(const CPresetFiles& files, CPresetCommands& commands) {
    for (const FactoryPreset& factory : GetFactoryPresets()) {
        if (std::ranges::count(factory.library, kDefaultLibrary) == 0 || files.Exists(factory.displayname)) continue;
        if (commands.Load(factory.displayname, factory.name, Stamp::No)) commands.Save(factory.displayname, Stamp::No);
    }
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
            return request;
        }
        context.Debug(kTrace, "requested onair '", request, "' NOT found in storage's presets");
    }
    if (isStored(DefaultFactoryPreset().name)) {
        context.Debug(kTrace, "found default factory in storage's presets, using it");
        return DefaultFactoryPreset().name;
    }
    const auto newest = std::ranges::max_element(presets, {}, [](const auto& info) { return info.modify.ToTime(); });
    context.Debug(kTrace, "did not find default factory in storage's presets, using newest '", newest->name, "'");
    return newest->name;
}

}  // namespace

void InitDefaultState(StorageContext& context, CPresetFiles& files, CPresetCommands& commands,
                      CStateFiles& stateFiles) {
    VANTIK_LOG(Info) << "Initializing default state";
    ParameterModel& model = context.model;
    model.presetlist = files.ScanPresets();

    std::string chosen = DefaultFactoryPreset().displayname;
    if (model.presetlist.empty()) {
        context.Debug(kTrace, "creating default presets...");
        CreateDefaultPresets(files, commands);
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
