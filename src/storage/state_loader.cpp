/*
 * Brings the model back from the storage at start: first the settings and the preset list, then
 * the preset on air with its unsaved edits. The state file is copied into `state_`, from which the
 * later steps read, so `ReadStateFile` must come first. The on-air preset is named by the on-air
 * file if the host has chosen one, else by the state, else by an old separate file that is merged
 * into the state. When no on-air information can be found, the default state takes over.
 */
#include "storage/state_loader.h"

#include "storage/default_state.h"
#include "storage/stored_json.h"

namespace vantik {
namespace {

constexpr char kOldOnAirFileName[] = "onair.json";

/// Logs when the document has none.
const Json* RequirePresetInfo(const Json& document, std::string_view fileName) {
    const Json* info = FindMember(document, "presetinfo");
    if (!info) VANTIK_LOG(Error) << "Loading " << fileName << ": no presetinfo or preset";
    return info;
}

}  // namespace

// False both for a missing member and for one that does not convert, but only the second is logged
// as an error.
template <class Value>
bool CStateLoader::ReadMember(std::string_view key, Value& value, std::string_view what) {
    const Json* member = FindMember(state_, key);
    if (!member) return false;
    const JsonResult read = ReadStored(*member, value);
    if (!read) VANTIK_LOG(Error) << "LoadState: failed to reload " << what << read.FormatMessage();
    return static_cast<bool>(read);
}

template <class Value>
void CStateLoader::ReadMemberTraced(std::string_view key, Value& value, std::string_view what) {
    if (!FindMember(state_, key)) context_.Debug("no ", key, " data found in state");
    if (ReadMember(key, value, what)) context_.Debug(key, " reloaded from state");
}

bool CStateLoader::Load() {
    if (!context_.provider->IsOK()) {
        commands_.PutDefaultOnAir();
        VANTIK_LOG(Warn) << "LoadState: no good provider";
        return true;
    }
    RemoveLeftovers();
    if (!Restore()) {
        // A first start is one without a state file. A file that exists but is damaged or lacks
        // its settings does not count as one.
        InitDefaultState(context_, files_, commands_, stateFiles_, {.firstStart = isStateMissing_});
        return false;
    }
    // Comes after the restore because saving writes what the model holds; earlier, the merged
    // preset would not be in it yet.
    if (converted_) FinishConversion();
    return true;
}

bool CStateLoader::Restore() {
    if (!ReadStateFile()) {
        SetStateFileAside();
        return false;
    }
    // A listing that failed leaves the list empty for now; `SaveState` of the manager scans again
    // while the list is stale.
    model_.presetlist = files_.ScanPresets().value_or(std::vector<PresetInfoRecord>{});
    context_.Debug("presetlist has ", std::to_string(model_.presetlist.size()), " presets");
    RestoreSettings();

    const Json* onAirInfo = FindOnAirInfo();
    if (!onAirInfo) return false;

    const bool editsApply = RestorePresetInfo(*onAirInfo);
    // Say the state holds edits of "Rock" but the on-air file names "Jazz": the edits do not apply
    // and "Jazz" is loaded as a stored preset. If that fails, `RestorePreset` goes on with plain
    // factory values, so that something is on air.
    if (editsApply || !commands_.Load(model_.presetinfo.name)) RestorePreset(editsApply);
    return true;
}

bool CStateLoader::ReadStateFile() {
    CTrackedFile& file = stateFiles_.State();
    if (file.Read() == CTrackedFile::ReadResult::Failed) {
        isStateMissing_ = context_.provider->WasFileMissing();
        return false;
    }
    context_.Debug("Loaded state file '", file.Name(), "'");
    // A copy, because `MergeOldOnAirFile` adds members to it. The tracked document must stay as
    // the storage holds it, or `SaveIfChanged` would compare with the wrong content.
    state_ = CopyJson(file.Document());

    // Read before anything else, so that the times are in the context when `ScanPresets` and
    // `RestorePresetInfo` call `RecallOnAirTime`. They are taken over even from a state that is
    // then refused for want of settings.
    ReadMember("presetonairtime", context_.onAirTimes, "presetonairtime:");
    if (FindMember(state_, "settings")) return true;
    VANTIK_LOG(Error) << "Loading " << file.Name() << ": no settings";
    return false;
}

/// A crash while a file was written leaves its temporary file; no write of this instance's is under way yet. An
/// instance that leaves the state alone may share the storage with one that writes, and removes none.
void CStateLoader::RemoveLeftovers() {
    if (stateFiles_.IsReadOnly()) return;
    CPresetProvider& provider = *context_.provider;
    const auto isOwn = [&](std::string_view target) {
        const CTrackedFile* onAir = stateFiles_.OnAir();
        return PresetFileStem(target) || target == stateFiles_.State().Name() || (onAir && target == onAir->Name()) ||
               target == kAuthFileName;
    };
    for (const std::string& name : provider.List().value_or(std::vector<std::string>{})) {
        if (!name.ends_with(kTemporaryExtension)) continue;
        // Cuts off the temporary extension, which leaves the name of the file that was being
        // written. Only targets that an instance writes itself qualify; other temporary files are
        // left alone.
        const std::string_view target(name.data(), name.size() - std::string_view(kTemporaryExtension).size());
        if (!isOwn(target)) continue;
        if (provider.Remove(name)) VANTIK_LOG(Info) << "Removed " << name << ", left by a write that was cut short";
    }
}

/// The default state is about to take its place.
void CStateLoader::SetStateFileAside() {
    const std::string& name = stateFiles_.State().Name();
    if (stateFiles_.IsReadOnly() || !context_.provider->Exists(name)) return;

    const std::string newName = Concat(name, kSetAsideExtension);
    if (context_.provider->Rename(name, newName)) VANTIK_LOG(Warn) << "Kept unusable " << name << " as " << newName;
}

/// All that does not depend on the preset.
void CStateLoader::RestoreSettings() {
    ReadMember("settings", model_.settings, "settings:");
    ReadMember("history", model_.history, "history");
    if (!FindMember(state_, "processorname")) context_.Debug("state has no processorname");
    if (ReadMember("processorname", model_.processorname, "processorname:")) {
        context_.Debug("processorname is '", model_.processorname, "'");
    }
    ReadMemberTraced("presetfilters", model_.presetfilters, "presetfilters:");
}

// Which preset is on air

const Json* CStateLoader::FindOnAirInfo() {
    if (CTrackedFile* file = stateFiles_.OnAir()) {
        // A chosen on-air file that cannot be read does not fall back to the state's information:
        // `Restore` fails and the default state is set up.
        if (file->Read() == CTrackedFile::ReadResult::Failed) return nullptr;
        const Json* info = RequirePresetInfo(file->Document(), file->Name());
        if (info) context_.Debug("Used onair path '", file->Name(), "' to load onair configuration");
        return info;
    }
    context_.Debug("No onair path, getting onair from state");
    if (!FindMember(state_, "presetinfo")) {
        context_.Debug("No onair path, and state has no presetinfo");
        converted_ = MergeOldOnAirFile();
    }
    // Looked up afresh, since the merge may just have added the member. The pointer leads into
    // `state_`, by which `RestorePresetInfo` recognises that there is nothing to merge.
    return FindMember(state_, "presetinfo");
}

bool CStateLoader::MergeOldOnAirFile() {
    // The labels can stay empty: they are used for saving, and this file is only read.
    CTrackedFile file(context_, kOldOnAirFileName, {});
    if (file.Read() == CTrackedFile::ReadResult::Failed) return false;
    context_.Debug("presetinfo loaded old onair file '", file.Name(), "'");

    const Json* info = RequirePresetInfo(file.Document(), file.Name());
    if (!info) return false;
    const Json* values = FindMember(file.Document(), "preset");
    SetMember(state_, "presetinfo", CopyJson(*info));
    SetMember(state_, "preset", values ? CopyJson(*values) : Json());
    return true;
}

void CStateLoader::FinishConversion() {
    if (stateFiles_.IsReadOnly()) return;
    VANTIK_LOG(Warn) << "Converted old (2 files) state to new (1 file) state !";
    // The old file goes only after the new state is written. If the write fails, it is still there
    // to be converted at the next start.
    if (stateFiles_.SaveState()) context_.provider->Remove(kOldOnAirFileName);
}

// That preset

bool CStateLoader::RestorePresetInfo(const Json& onAirInfo) {
    PresetInfoRecord info;
    if (const auto read = ReadStored(onAirInfo, info); !read) {
        VANTIK_LOG(Error) << "LoadState: failed to reload presetinfo:" << read.FormatMessage();
    }

    bool editsApply = true;
    if (const Json* stateInfo = FindMember(state_, "presetinfo"); stateInfo && stateInfo != &onAirInfo) {
        // Whoever wrote the on-air file may have given no more than the name; the state then knows the rest.
        PresetInfoRecord edited;
        ReadStored(*stateInfo, edited);
        // Starts from the state's information and lays that of the on-air file over it. If name
        // and factory preset come out unchanged, both mean the same preset, and the state's edits
        // belong to it. If either differs, `info` stays as the on-air file gave it.
        PresetInfoRecord merged = edited;
        ReadStored(onAirInfo, merged);
        editsApply = merged.name == edited.name && merged.factory_name == edited.factory_name;
        if (editsApply) info = merged;
    }

    if (info.name.empty()) {
        if (const FactoryPreset* factory = FindFactoryPreset(info.factory_name)) info.name = factory->displayname;
        context_.Debug("presetinfo was empty, using factory '", info.name, "'");
    } else {
        context_.Debug("presetinfo gave onair '", info.name, "'");
    }
    if (!info.create.IsSet()) info.create = Date::Now();
    // Must follow the line above, so that a preset without dates gets the same moment for both.
    if (!info.modify.IsSet()) info.modify = info.create;
    context_.RecallOnAirTime(info);
    model_.presetinfo = info;
    return editsApply;
}

void CStateLoader::RestorePreset(bool withEdits) {
    PresetInfoRecord& info = model_.presetinfo;
    const FactoryPreset* factory = FindFactoryPreset(info.factory_name);
    if (!factory) {
        // Differences from an unknown factory preset mean nothing.
        VANTIK_LOG(Error) << "Loading preset " << info.name << ": failed to load factory " << info.factory_name;
        info.factory_name = DefaultFactoryPreset().name;
        model_.factory = DefaultFactoryPreset().preset;
        context_.host.SetPreset(model_.factory);
        SetSaved(model_.factory);  // so that the next edit is the first to count
        return;
    }
    context_.Debug("onair is using factory '", info.factory_name, "'");
    model_.factory = factory->preset;

    // The stored values may be mere differences, so reading starts from the full factory values: a
    // member that the state leaves out keeps its factory value.
    PresetRecord values = factory->preset;
    if (withEdits) {
        ReadMemberTraced("preset", values, Concat("preset ", info.name, ":"));
        ReadMemberTraced("undoredo", model_.undoredo, "undoredo:");
    }
    // Must come before `RestoreSavedPreset`, whose comparison needs the restored values as the
    // model's live preset.
    context_.host.SetPreset(values);
    RestoreSavedPreset();
}

void CStateLoader::RestoreSavedPreset() {
    const std::string& name = model_.presetinfo.name;
    const auto [stored, loaded] = files_.LoadPresetFile(name);
    if (loaded) {
        model_.factory = stored.factory->preset;
        SetSaved(stored.preset);
    } else {
        VANTIK_LOG(Error) << "Error loading saved preset " << name
                          << " keeping factory as saved:" << loaded.FormatMessage();
        // A preset that was never stored has no file and ends up here: it counts as changed as
        // soon as its live values differ from the factory preset.
        SetSaved(model_.factory);
    }
}

void CStateLoader::SetSaved(const PresetRecord& saved) {
    model_.saved = context_.host.FittedToMode(saved);
    // Compares two presets in the same form: the host has fitted the live one to its mode in
    // `SetPreset`, and the line above does so for the saved one.
    model_.status.preset_changed = PresetDiffers(model_.saved, model_.preset);
}

}  // namespace vantik
